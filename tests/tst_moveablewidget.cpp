#include <QtTest>

class tst_moveablewidget : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_moveablewidget)
#include "tst_moveablewidget.moc"
