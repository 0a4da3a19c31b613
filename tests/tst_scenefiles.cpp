#include <QtTest>

class tst_scenefiles : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_scenefiles)
#include "tst_scenefiles.moc"
