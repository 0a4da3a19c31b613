#include <QtTest>

class tst_singleinstance : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_singleinstance)
#include "tst_singleinstance.moc"
