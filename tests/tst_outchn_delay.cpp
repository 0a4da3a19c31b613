#include <QtTest>

class tst_outchn_delay : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_outchn_delay)
#include "tst_outchn_delay.moc"
