#include <QtTest>

class tst_outchn_router : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_outchn_router)
#include "tst_outchn_router.moc"
