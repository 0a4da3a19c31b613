#include <QtTest>

class tst_mscenesmanager : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_mscenesmanager)
#include "tst_mscenesmanager.moc"
