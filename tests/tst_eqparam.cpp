#include <QtTest>

class tst_eqparam : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_eqparam)
#include "tst_eqparam.moc"
