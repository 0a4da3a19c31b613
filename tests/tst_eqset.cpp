#include <QtTest>

class tst_eqset : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_eqset)
#include "tst_eqset.moc"
