#include <QtTest>

class tst_mhlpf : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_mhlpf)
#include "tst_mhlpf.moc"
