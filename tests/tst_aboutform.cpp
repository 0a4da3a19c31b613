#include <QtTest>

class tst_aboutform : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_aboutform)
#include "tst_aboutform.moc"
