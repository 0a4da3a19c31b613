#include <QtTest>

class tst_outchn_main : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_outchn_main)
#include "tst_outchn_main.moc"
