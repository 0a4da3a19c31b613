#include <QtTest>

class tst_menuindex : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_menuindex)
#include "tst_menuindex.moc"
