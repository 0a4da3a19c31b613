#include <QtTest>

class tst_filterinput_lineedit : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_filterinput_lineedit)
#include "tst_filterinput_lineedit.moc"
