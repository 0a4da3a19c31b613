#include <QtTest>

class tst_images : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_images)
#include "tst_images.moc"
