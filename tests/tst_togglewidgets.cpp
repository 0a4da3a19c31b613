#include <QtTest>

class tst_togglewidgets : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_togglewidgets)
#include "tst_togglewidgets.moc"
