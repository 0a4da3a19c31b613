#include <QtTest>

class tst_upgrade_firmware : public QObject {
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_MAIN(tst_upgrade_firmware)
#include "tst_upgrade_firmware.moc"
