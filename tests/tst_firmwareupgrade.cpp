// The firmware upgrade procedure on its own, with no window and no widget in the process: which step
// an upgrade ends at, what it leaves of the top bar's polling, and the progress it reports.

#include "servicerig.h"
#include "testfixture.h"
#include "testimages.h"
#include "upgrade/firmwareupgrade.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using sim::Fault;

namespace {

// A reset virtual amplifier is back almost at once: the procedure's own fixed waits are real time.
constexpr int kRestartDelayMs = 50;
// Longer than the procedure looks for the device after a reset (1 s, then 30 tries 100 ms apart).
constexpr int kNeverBackMs = 600000;

enum Trouble { NoTrouble, Unplugged, ResetLost, NeverBack, ChunkCorrupt, HandoverLost };

} // namespace

class tst_firmwareupgrade : public sorvantiTestCase {
    Q_OBJECT

private slots:
    void stepOutcomes_data();
    void stepOutcomes();
    void fileOutcomes_data();
    void fileOutcomes();
    void progressFollowsTheChunks();

private:
    QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("fw.bin"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }
};

void tst_firmwareupgrade::stepOutcomes_data()
{
    QTest::addColumn<int>("trouble");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<uint32_t>("lastCode"); // the last kind of request that went out, 0 for none
    const IapCodes &c = kIapAmplifier;
    QTest::addRow("upgraded") << int(NoTrouble) << int(firmwareupgrade::Upgraded)
                              << c.CmdCode_Iap_SendAppinfo;
    QTest::addRow("no device") << int(Unplugged) << int(firmwareupgrade::NotConnected) << 0u;
    QTest::addRow("reset unanswered")
        << int(ResetLost) << int(firmwareupgrade::ResetFailed) << c.CmdCode_Iap_Reset;
    QTest::addRow("device not back after the reset")
        << int(NeverBack) << int(firmwareupgrade::NotReconnected) << c.CmdCode_Iap_Reset;
    QTest::addRow("chunk reply corrupt")
        << int(ChunkCorrupt) << int(firmwareupgrade::WriteFailed) << c.CmdCode_Iap_WriteApp;
    QTest::addRow("hand-over unanswered")
        << int(HandoverLost) << int(firmwareupgrade::HandoverFailed) << c.CmdCode_Iap_SendAppinfo;
}

void tst_firmwareupgrade::stepOutcomes()
{
    QFETCH(int, trouble);
    QFETCH(int, outcome);
    QFETCH(uint32_t, lastCode);
    serviceRig rig;
    sim::VirtualAmp &amp = *rig.amp;
    amp.setRestartDelayMs(trouble == NeverBack ? kNeverBackMs : kRestartDelayMs);
    QTemporaryDir dir;
    const QByteArray image = imageOf(200, 21);
    const QString path = writeFile(dir, image);
    const IapCodes &c = kIapAmplifier;
    switch (Trouble(trouble)) {
    case NoTrouble:
    case NeverBack:
        break;
    case Unplugged:
        amp.unplug();
        break;
    case ResetLost:
        amp.injectFault(Fault::NoReply, 0, c.CmdCode_Iap_Reset, 1);
        break;
    case ChunkCorrupt:
        amp.injectFault(Fault::BadChecksum, 2, c.CmdCode_Iap_WriteApp, 1);
        break;
    case HandoverLost:
        amp.injectFault(Fault::NoReply, 0, c.CmdCode_Iap_SendAppinfo, -1);
        break;
    }
    firmwareupgrade procedure;

    QVERIFY(procedure.begin());
    QVERIFY(!rig.svc->pollEnabled);
    QCOMPARE(int(procedure.run(path, IapAmplifier)), outcome);

    const bool ok = outcome == firmwareupgrade::Upgraded;
    // Only a finished upgrade gives the polling back; after any other end the device may be half-way
    // through its programming mode.
    QCOMPARE(rig.svc->pollEnabled, ok);
    QCOMPARE(amp.installedFirmware(IapAmplifier), ok ? image : QByteArray());
    const std::vector<sim::WireRecord> wire = amp.wireLog();
    uint32_t last = 0;
    for (const sim::WireRecord &r : wire) {
        if (r.fromConsole && r.bytes.size() == kPacketBytes)
            last = reinterpret_cast<const CommPacket *>(r.bytes.constData())->CmdCode;
    }
    QCOMPARE(last, lastCode);
}

void tst_firmwareupgrade::fileOutcomes_data()
{
    QTest::addColumn<qint64>("size"); // -1: the file is not there
    QTest::addColumn<int>("outcome");
    const qint64 buffer = firmwareupgrade::kImageBufferBytes;
    QTest::addRow("missing") << qint64(-1) << int(firmwareupgrade::FileUnreadable);
    QTest::addRow("empty") << qint64(0) << int(firmwareupgrade::FileEmpty);
    QTest::addRow("one byte past the buffer") << buffer + 1 << int(firmwareupgrade::FileTooLarge);
}

void tst_firmwareupgrade::fileOutcomes()
{
    QFETCH(qint64, size);
    QFETCH(int, outcome);
    serviceRig rig;
    QTemporaryDir dir;
    const QString path =
        size < 0 ? dir.filePath(QStringLiteral("none.bin")) : writeFile(dir, QByteArray(int(size), '\x11'));
    firmwareupgrade procedure;
    QVERIFY(procedure.begin());

    QCOMPARE(int(procedure.run(path, IapRemote)), outcome);

    // The window words its refusal with the size the file system gave.
    QCOMPARE(procedure.fileSize(), std::max<qint64>(size, 0));
    QCOMPARE(rig.amp->requestCount(), 0);
    QVERIFY(!rig.svc->pollEnabled);
}

void tst_firmwareupgrade::progressFollowsTheChunks()
{
    // 100 bytes: chunks ending at bytes 32, 64, 96 and 100 fill 96 % between them; the second chunk's
    // offset echo is wrong once, so its share is reported again when it is resent.
    serviceRig rig;
    rig.amp->setRestartDelayMs(kRestartDelayMs);
    rig.amp->injectFault(Fault::WrongOffset, 1, kIapRemote.CmdCode_Iap_WriteApp, 1);
    QTemporaryDir dir;
    const QString path = writeFile(dir, imageOf(100, 4));
    firmwareupgrade procedure;
    QSignalSpy progress(&procedure, &firmwareupgrade::progressChanged);
    QVERIFY(procedure.begin());

    QCOMPARE(int(procedure.run(path, IapRemote)), int(firmwareupgrade::Upgraded));

    QList<int> values;
    for (const QList<QVariant> &args : progress)
        values << args.at(0).toInt();
    QCOMPARE(values, (QList<int>{30, 61, 61, 92, 96, 96, 98, 100}));
}

SORVANTI_TEST_GUILESS_MAIN(tst_firmwareupgrade)
#include "tst_firmwareupgrade.moc"
