#include <QtTest>

class tst_mvolume : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_mvolume)
#include "tst_mvolume.moc"
