// The firmware upgrade window end to end: the user's road (Browse, Upgrade) against the virtual
// amplifier, checked at the wire and in what the amplifier installs.

#include "consoleresources.h"
#include "dialogs.h"
#include "eq/eqset.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "testfixture.h"
#include "upgraderig.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/mlabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <set>

using sim::Fault;

namespace {

constexpr double kPauseScale = 0.1;

constexpr int kConsoleWidth = 1366;
constexpr int kConsoleHeight = 768;

// Selects the disturbance a test sets up before it starts the upgrade. The tables carry these
// values as int. In retryChecksAmplifierOnCable, ChecksumRefused stands for a damaged reply to a
// chunk, not to the checksum request.
enum Trouble {
    NotConnected,
    ResetLost,
    NeverReady,
    ReadyLate,
    ChecksumRefused,
    ChecksumLate,
    DeviceReportsOtherSum,
    HandoverLost,
};

} // namespace

// The tests act through upgradeRig: choose() takes a file by way of Browse, upgrade() runs the
// whole procedure and returns whether it succeeded. Faults must be injected before upgrade().
// Afterwards the tests read what the virtual amplifier installed, how many requests of each code
// it received, and whether the window and the polling were left in the right state.
class tst_upgrade_firmware : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;

private slots:
    void initTestCase();

    void wholeUpgrade_data();
    void wholeUpgrade();
    void chunkFaults_data();
    void chunkFaults();
    void procedureSteps_data();
    void procedureSteps();
    void imageCheckedBeforeTraffic_data();
    void imageCheckedBeforeTraffic();
    void imageOpenedReadOnly();
    void closingAfterFailureRestoresPolling_data();
    void closingAfterFailureRestoresPolling();
    void fileNameCheck_data();
    void fileNameCheck();
    void upgradeChecksNameAgainstAmplifierNow_data();
    void upgradeChecksNameAgainstAmplifierNow();
    void retryChecksAmplifierOnCable_data();
    void retryChecksAmplifierOnCable();
    void rememberedFolderPerMode();
    void modeSwitchClearsAndRetitles();
    void statusText_data();
    void statusText();
    void closeRefusedWhileUpgrading();
};

void tst_upgrade_firmware::initTestCase()
{
    // The amplifier here is the virtual one, which needs no time to store, recall or restart: its pauses
    // are a tenth of a real one's, still longer than its own restart, so every step meets the device in
    // the state a real pause would.
    dspctrlservice::setPauseScale(kPauseScale);
    initConsoleResources();
    setLayoutSize(kConsoleWidth, kConsoleHeight);
}

void tst_upgrade_firmware::initTest()
{
    // The folders live in QSettings and outlast a window. fileNameCheck takes the presence of a
    // key as the sign that a file was accepted, so a key left by an accepted row would make the
    // next refused row of the same mode fail.
    QSettings settings;
    settings.remove(QLatin1String(kAmpFolderKey));
    settings.remove(QLatin1String(kRemoteFolderKey));
}

void tst_upgrade_firmware::wholeUpgrade_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("earlierSize"); // an image upgraded before by the same window, or 0
    // The sizes cover the ways an image can end: 100 is a multiple of 4 but not of the 32-byte
    // chunk, 102 leaves 2 bytes after the last whole word, and 4001 leaves a last chunk of 1 byte,
    // which counts as 0 words.
    QTest::addRow("amplifier, 100 bytes") << 0 << 100 << "PRC-QE8_APP_V1.2.bin" << 0;
    QTest::addRow("remote, 102 bytes (tail of 2)") << 1 << 102 << "Remote_V1.bin" << 0;
    QTest::addRow("amplifier, 4001 bytes (tail of 1)") << 0 << 4001 << "new PRC-QE8_APP_V1.2 build.bin" << 0;
    // The last chunk of 70 bytes starts at 64 and holds 6, so its other 26 bytes would show bytes
    // 70 to 95 of the 300-byte image if the buffer were not cleared.
    QTest::addRow("remote, 70 bytes after a larger image") << 1 << 70 << "Remote_unit.bin" << 300;
}

void tst_upgrade_firmware::wholeUpgrade()
{
    QFETCH(int, mode);
    QFETCH(int, size);
    QFETCH(QString, name);
    QFETCH(int, earlierSize);
    upgradeRig r;
    // As in the console: synchronised first, so the name is checked against the real model.
    QVERIFY(r.rig.connectAndSync());
    r.window.setMode(mode);
    if (earlierSize > 0) {
        // The window keeps its image buffer: the earlier image's bytes must not travel with this one.
        r.choose(r.writeImage(QStringLiteral("Remote_earlier.bin"), imageOf(earlierSize, 99)));
        QVERIFY(r.upgrade());
    }
    const QByteArray image = imageOf(size, quint32(size));
    const QString path = r.writeImage(name, image);
    r.choose(path);
    QCOMPARE(r.window.pathEdit()->text(), path);
    // Removes the traffic of the synchronisation and of an earlier upgrade, since the checks below
    // take the first record and the number of chunks as belonging to this run.
    r.rig.amp->clearWireLog();
    // Attached after the earlier upgrade, so only this run's changes are recorded. The loop below
    // compares neighbouring entries, so the drop from an earlier 100 is not taken for progress
    // running backwards.
    QSignalSpy progress(r.window.progressBar(), &QProgressBar::valueChanged);

    QVERIFY(r.upgrade());

    const int unit = mode == 1 ? IapRemote : IapAmplifier;
    const IapCodes &codes = codesOf(mode);
    QCOMPARE(r.rig.amp->installedFirmware(unit), image);
    // The other unit must stay untouched. 1 - unit picks it only as long as the two unit constants
    // are 0 and 1.
    QVERIFY(r.rig.amp->installedFirmware(1 - unit).isEmpty());
    QCOMPARE(r.window.progressBar()->value(), 100);
    QCOMPARE(r.window.statusLabel()->text(), QStringLiteral("Update Ok!!!"));
    // Polling is back on without the window being closed; after a failure it returns only on
    // closing, as closingAfterFailureRestoresPolling shows.
    QVERIFY(r.rig.svc->pollEnabled);
    QVERIFY(r.buttonsEnabled());
    QVERIFY(!r.deviceOpen());
    for (int i = 1; i < progress.count(); ++i)
        QVERIFY(progress.at(i).at(0).toInt() >= progress.at(i - 1).at(0).toInt());

    // Only the codes of the mode's unit went out, starting with the reset; before it, for the
    // amplifier, only the reading of its presets for the backup.
    const std::vector<sim::WireRecord> wire = r.rig.amp->wireLog();
    QVERIFY(!wire.empty());
    CommPacket first;
    // Copied rather than cast, because the byte array gives no promise of the alignment a packet
    // needs.
    std::memcpy(&first, wire.front().bytes.constData(), kPacketBytes);
    QCOMPARE(first.CmdCode, mode == 1 ? codes.CmdCode_Iap_Reset : CmdCode_SceneIndex_Trans);
    QCOMPARE(r.window.procedure()->backupMade(), mode == 0);
    const IapCodes &other = codesOf(1 - mode);
    for (uint32_t code : {other.CmdCode_Iap_WriteApp, other.CmdCode_Iap_SendAppinfo, other.CmdCode_Iap_GetCrc,
                          other.CmdCode_Iap_Reset, other.CmdCode_Iap_GetStatus})
        QCOMPARE(r.rig.amp->requestCount(code), 0);

    // The chunks: 8 words each, whatever is left in the last; trailing bytes travel but do not count.
    const std::vector<CommPacket> chunks = requestsOf(*r.rig.amp, codes.CmdCode_Iap_WriteApp);
    // Rounds up, so a partial chunk counts: 102 bytes give (102 + 31) / 32 = 4, and 4001 bytes
    // give 126.
    const int chunkCount = (size + kChunkBytes - 1) / kChunkBytes;
    QCOMPARE(int(chunks.size()), chunkCount);
    std::set<uint32_t> tags;
    for (int k = 0; k < chunkCount; ++k) {
        const CommPacket &p = chunks[size_t(k)];
        const int start = k * kChunkBytes;
        const int length = std::min(kChunkBytes, size - start);
        QCOMPARE(p.Magic, kMagic);
        QCOMPARE(p.Crc, packetChecksum(p));
        // The position is counted in words, not bytes. For the 102-byte image the last chunk, k =
        // 3, has position 24, start 96 and length 6; Data[1] is then 1 and Data[10] is 25,
        // although 2 more bytes travel in the chunk.
        QCOMPARE(p.Data[0], uint32_t(k * kChunkWords));
        QCOMPARE(p.Data[1], uint32_t(length / 4));
        QCOMPARE(p.Data[10], uint32_t(size / 4));
        QCOMPARE(p.Data[11], 0u);
        const QByteArray data(reinterpret_cast<const char *>(&p.Data[2]), kChunkBytes);
        // Bytes after the end of the image must be zero, which also catches leftovers of an
        // earlier image.
        QCOMPARE(data, image.mid(start, length) + QByteArray(kChunkBytes - length, '\0'));
        tags.insert(p.DevAddr);
    }
    // DevAddr serves as a tag here: each chunk has a different one, and none uses the ordinary
    // kDevAddr.
    QCOMPARE(int(tags.size()), chunkCount);
    QVERIFY(!tags.count(kDevAddr));

    // The record: asked for with no sum, handed over with the sum of the whole words only.
    const std::vector<CommPacket> ask = requestsOf(*r.rig.amp, codes.CmdCode_Iap_GetCrc);
    const std::vector<CommPacket> hand = requestsOf(*r.rig.amp, codes.CmdCode_Iap_SendAppinfo);
    QCOMPARE(int(ask.size()), 1);
    QCOMPARE(int(hand.size()), 1);
    const uint32_t kind = mode == 1 ? kIapKindRemote : kIapKindAmplifier;
    QCOMPARE(recordOf(ask[0]).kind, kind);
    QCOMPARE(recordOf(ask[0]).size, uint32_t(size));
    QCOMPARE(recordOf(ask[0]).crc, 0u);
    QCOMPARE(recordOf(hand[0]).kind, kind);
    QCOMPARE(recordOf(hand[0]).size, uint32_t(size));
    // Integer division drops the tail: 102 / 4 * 4 = 100, so the sum handed over leaves out the
    // last 2 bytes. The window's own codeCrc is compared with the sum taken over the complete
    // image.
    QCOMPARE(recordOf(hand[0]).crc, wordSumOf(image.left(size / 4 * 4)));
    QCOMPARE(r.window.codeCrc(), wordSumOf(image));
}

void tst_upgrade_firmware::chunkFaults_data()
{
    // A 100-byte image: chunks at words 0, 8, 16 and 24.
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("packet");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("chunksSent");
    const int bound = upgrade_firmware::kMaxChunkResends;
    // An answer with a wrong offset or code makes the window send the chunk again, so the count is
    // the 4 chunks plus the resends: 4 + 1 here, 4 + 2 in the next row.
    QTest::addRow("offset echo wrong once") << int(Fault::WrongOffset) << 1 << 1 << true << 5;
    QTest::addRow("code wrong twice") << int(Fault::WrongCode) << 2 << 2 << true << 6;
    QTest::addRow("offset echo wrong up to the bound")
        << int(Fault::WrongOffset) << 0 << bound << true << 4 + bound;
    // The first chunk goes out once and is resent up to the bound, then the upgrade fails: 1 +
    // bound. In the next row the three good chunks before it come on top.
    QTest::addRow("offset echo wrong forever") << int(Fault::WrongOffset) << 0 << -1 << false << 1 + bound;
    QTest::addRow("code wrong forever on the last chunk")
        << int(Fault::WrongCode) << 3 << -1 << false << 4 + bound;
    // A damaged, empty, short or absent reply is not answered with a resend; the transfer ends
    // there. A fault at packet 1 therefore leaves 2 chunks sent, and one at packet 2 leaves 3.
    QTest::addRow("bad checksum") << int(Fault::BadChecksum) << 1 << 1 << false << 2;
    QTest::addRow("zero reply") << int(Fault::ZeroReply) << 1 << 1 << false << 2;
    QTest::addRow("short reply") << int(Fault::ShortReply) << 2 << 1 << false << 3;
    QTest::addRow("no reply") << int(Fault::NoReply) << 2 << 1 << false << 3;
    QTest::addRow("unplugged mid-transfer") << int(Fault::Unplug) << 2 << 1 << false << 3;
}

void tst_upgrade_firmware::chunkFaults()
{
    QFETCH(int, fault);
    QFETCH(int, packet);
    QFETCH(int, times);
    QFETCH(bool, ok);
    QFETCH(int, chunksSent);
    upgradeRig r;
    const QByteArray image = imageOf(100, 7);
    r.choose(r.writeImage(QStringLiteral("fw.bin"), image));
    // Connected but not synchronised, so the live image has no model that would demand a certain
    // file name, and the plain "fw.bin" passes.
    QVERIFY(r.rig.svc->SetUsbConnection(true));
    const uint32_t code = kIapAmplifier.CmdCode_Iap_WriteApp;
    // The fault starts at the request numbered packet, counted from 0 among those with this code,
    // and hits times requests in a row; -1 has no end. With packet 2 and times 2, the third chunk
    // and its first resend fail and the second resend gets through.
    r.rig.amp->injectFault(Fault(fault), packet, code, times);

    QCOMPARE(r.upgrade(), ok);

    const std::vector<CommPacket> chunks = requestsOf(*r.rig.amp, code);
    QCOMPARE(int(chunks.size()), chunksSent);
    // A resent chunk is the same chunk under a new tag.
    std::set<uint32_t> tags;
    for (const CommPacket &p : chunks) {
        QCOMPARE(p.Crc, packetChecksum(p));
        tags.insert(p.DevAddr);
    }
    QCOMPARE(int(tags.size()), chunksSent);
    if (ok) {
        QCOMPARE(r.rig.amp->installedFirmware(IapAmplifier), image);
        QCOMPARE(r.window.codeCrc(), wordSumOf(image));
        QVERIFY(!r.deviceOpen());
        QVERIFY(r.buttonsEnabled());
    } else {
        verifyCleanFailure(r, IapAmplifier);
        // A broken transfer must stop before the record: an amplifier that has not received all
        // chunks is neither asked for a sum nor handed the image.
        QCOMPARE(r.rig.amp->requestCount(kIapAmplifier.CmdCode_Iap_GetCrc), 0);
        QCOMPARE(r.rig.amp->requestCount(kIapAmplifier.CmdCode_Iap_SendAppinfo), 0);
    }
}

void tst_upgrade_firmware::procedureSteps_data()
{
    QTest::addColumn<int>("trouble");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<int>("sent");
    const IapCodes &c = kIapAmplifier;
    QTest::addRow("no device") << int(NotConnected) << false << 0u << 0;
    // The reset goes out once and is not repeated when its answer is missing, unlike the steps
    // after it.
    QTest::addRow("reset unanswered") << int(ResetLost) << false << c.CmdCode_Iap_Reset << 1;
    // The window asks for readiness 31 times before it gives up; the checksum request and the
    // hand-over each get 12 tries. A late success costs one request more than the faults before
    // it: 3 + 1 = 4 for readiness, 2 + 1 = 3 for the checksum.
    QTest::addRow("never ready") << int(NeverReady) << false << c.CmdCode_Iap_GetStatus << 31;
    QTest::addRow("ready on the fourth ask") << int(ReadyLate) << true << c.CmdCode_Iap_GetStatus << 4;
    QTest::addRow("checksum request refused") << int(ChecksumRefused) << false << c.CmdCode_Iap_GetCrc << 12;
    QTest::addRow("checksum on the third ask") << int(ChecksumLate) << true << c.CmdCode_Iap_GetCrc << 3;
    QTest::addRow("device reports another sum")
        << int(DeviceReportsOtherSum) << true << c.CmdCode_Iap_GetCrc << 1;
    QTest::addRow("hand-over unanswered") << int(HandoverLost) << false << c.CmdCode_Iap_SendAppinfo << 12;
}

void tst_upgrade_firmware::procedureSteps()
{
    QFETCH(int, trouble);
    QFETCH(bool, ok);
    QFETCH(uint32_t, code);
    QFETCH(int, sent);
    upgradeRig r;
    const QByteArray image = imageOf(200, 11);
    r.choose(r.writeImage(QStringLiteral("fw.bin"), image));
    sim::VirtualAmp &amp = *r.rig.amp;
    switch (Trouble(trouble)) {
    case NotConnected:
        amp.unplug();
        break;
    case ResetLost:
        amp.injectFault(Fault::NoReply, 0, code, 1);
        break;
    case NeverReady:
        // A status reply with the wrong code counts as "not ready yet", so the procedure asks
        // again instead of failing at once.
        amp.injectFault(Fault::WrongCode, 0, code, -1);
        break;
    case ReadyLate:
        amp.injectFault(Fault::WrongCode, 0, code, 3);
        break;
    case ChecksumRefused:
        // On this request a damaged reply leads to another try, while the same fault on a chunk
        // ends the transfer, as chunkFaults shows.
        amp.injectFault(Fault::BadChecksum, 0, code, -1);
        break;
    case ChecksumLate:
        amp.injectFault(Fault::BadChecksum, 0, code, 2);
        break;
    case DeviceReportsOtherSum:
        // The device's sum is its own business: reported, never compared.
        amp.setReplyTamper([code](const CommPacket &req, QByteArray &reply) {
            if (req.CmdCode != code)
                return;
            CommPacket p;
            std::memcpy(&p, reply.constData(), kPacketBytes);
            p.Data[2] ^= 0x5A5A5A5Au;
            // The packet checksum is computed after the sum was altered. With the old one the
            // reply would look damaged and be asked for again, and the row would not test a
            // well-formed answer with a different sum.
            p.Crc = packetChecksum(p);
            reply = QByteArray(reinterpret_cast<const char *>(&p), kPacketBytes);
        });
        break;
    case HandoverLost:
        amp.injectFault(Fault::NoReply, 0, code, -1);
        break;
    }

    QCOMPARE(r.upgrade(), ok);

    QCOMPARE(amp.requestCount(code), sent);
    if (ok) {
        QCOMPARE(amp.installedFirmware(IapAmplifier), image);
        QVERIFY(r.rig.svc->pollEnabled);
        QVERIFY(!r.deviceOpen());
        // Success has already given polling back, so the closing steps below concern failures
        // only.
        return;
    }
    verifyCleanFailure(r, IapAmplifier);
    // Closing the window gives the top bar its polling back.
    r.window.show();
    QTest::mouseClick(r.window.closeButton(), Qt::LeftButton);
    QVERIFY(!r.window.isVisible());
    QVERIFY(r.rig.svc->pollEnabled);
}

void tst_upgrade_firmware::imageCheckedBeforeTraffic_data()
{
    QTest::addColumn<qint64>("size"); // -1: the file is not there
    QTest::addColumn<bool>("refusedWithMessage");
    QTest::addColumn<bool>("reachesDevice");
    const qint64 buffer = upgrade_firmware::kImageBufferBytes;
    QTest::addRow("empty") << qint64(0) << true << false;
    // Together with the last row this fixes the limit: an image that fills the buffer exactly is
    // accepted, one byte more is refused.
    QTest::addRow("one byte beyond the buffer") << buffer + 1 << true << false;
    QTest::addRow("far beyond the buffer") << 3 * buffer << true << false;
    // A file that cannot be opened fails without a message and without traffic, unlike an empty or
    // oversized one.
    QTest::addRow("missing") << qint64(-1) << false << false;
    QTest::addRow("exactly the buffer") << buffer << false << true;
}

void tst_upgrade_firmware::imageCheckedBeforeTraffic()
{
    QFETCH(qint64, size);
    QFETCH(bool, refusedWithMessage);
    QFETCH(bool, reachesDevice);
    upgradeRig r;
    QString path = r.dir.filePath(QStringLiteral("fw.bin"));
    // For -1 no file is written. Choosing still succeeds, as the path check below shows, because
    // the name is checked at that point and not the content; the missing file comes to light when
    // the upgrade starts.
    if (size >= 0)
        path = r.writeImage(QStringLiteral("fw.bin"), QByteArray(int(size), '\x3c'));
    r.choose(path);
    QCOMPARE(r.window.pathEdit()->text(), path);
    QVERIFY(r.rig.svc->SetUsbConnection(true));
    // An image that passes goes no further than the reset: the whole megabyte need not travel.
    r.rig.amp->injectFault(Fault::NoReply, 0, kIapAmplifier.CmdCode_Iap_Reset, -1);
    // As an earlier upgrade left the window: its success must not stand for this attempt.
    r.window.progressBar()->setValue(100);
    // Choosing the file has itself recorded an "Open File" dialog, which would otherwise be
    // counted as a message of the upgrade.
    dialogs::clearShown();

    // False in each row, even for the image that passes, since its reset is left unanswered. What
    // tells the rows apart is the request count and the message.
    QVERIFY(!r.upgrade());

    // The one request is the reset, which is not repeated; no backup reading comes before it on
    // this amplifier that was never synchronised.
    QCOMPARE(r.rig.amp->requestCount(), reachesDevice ? 1 : 0);
    const QVector<dialogs::shownDialog> shown = dialogs::shown();
    QCOMPARE(shown.size(), refusedWithMessage ? 1 : 0);
    if (refusedWithMessage) {
        QCOMPARE(shown[0].title, QStringLiteral("Tips"));
        QVERIFY(!shown[0].text.isEmpty());
    }
    verifyCleanFailure(r, IapAmplifier);
}

void tst_upgrade_firmware::imageOpenedReadOnly()
{
    // A compiled-in resource opens for reading only, whoever runs the test: file permissions do not
    // stop root, and these tests may run as root.
    upgradeRig r;
    const QString path = QStringLiteral(":/res/imgs/close0.png");
    QFile resource(path);
    // Reading the resource here first shows that the path is valid, so a failing upgrade below
    // points to the way the window opens the file.
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QByteArray image = resource.readAll();
    QVERIFY(!image.isEmpty());
    r.choose(path);

    QVERIFY(r.upgrade());
    QCOMPARE(r.rig.amp->installedFirmware(IapAmplifier), image);
}

void tst_upgrade_firmware::closingAfterFailureRestoresPolling_data()
{
    QTest::addColumn<bool>("byLabel"); // false: the window manager closes it (Alt+F4, the taskbar)
    QTest::addRow("close label") << true;
    QTest::addRow("window manager") << false;
}

void tst_upgrade_firmware::closingAfterFailureRestoresPolling()
{
    QFETCH(bool, byLabel);
    upgradeRig r;
    r.choose(r.writeImage(QStringLiteral("fw.bin"), imageOf(200, 5)));
    r.rig.amp->injectFault(Fault::NoReply, 0, kIapAmplifier.CmdCode_Iap_Reset);
    r.window.show();
    QVERIFY(!r.upgrade());
    // A failed upgrade leaves polling off while the window stays open. Closing is what turns it on
    // again, so this state has to exist before either way of closing is tried.
    QVERIFY(!r.rig.svc->pollEnabled);

    if (byLabel)
        QTest::mouseClick(r.window.closeButton(), Qt::LeftButton);
    else
        r.window.close();

    QVERIFY(!r.window.isVisible());
    QVERIFY(r.rig.svc->pollEnabled);
}

void tst_upgrade_firmware::fileNameCheck_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint32_t>("modelId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<int>("answer"); // a queued answer to the debug question, or NoButton
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("title"); // of the message shown, empty for none
    QTest::addColumn<QString>("text");
    const int none = QMessageBox::NoButton;
    const uint32_t zoba = 0x22EDAA01; // with Version 0x00010205: "ZOBA_APP_V1." then minor 2
    const QString wrongRemote = QStringLiteral("Error remote firware file");
    const QString wrongFile = QStringLiteral("Error firware file");
    const QString ask = QStringLiteral("Error file, continue?");
    // For the remote the name must begin with "Remote", with case respected; the next two rows
    // break one condition each.
    QTest::addRow("remote, Remote...") << 1 << zoba << "Remote_V3.bin" << false << none << true << ""
                                       << "";
    QTest::addRow("remote, remote... in lower case")
        << 1 << zoba << "remote_V3.bin" << false << none << false << "Tips" << wrongRemote;
    QTest::addRow("remote, Remote only inside")
        << 1 << zoba << "new_Remote.bin" << false << none << false << "Tips" << wrongRemote;
    // For the amplifier the required part may stand anywhere in the name, so text before or after
    // it is accepted, as the next row shows.
    QTest::addRow("model and minor") << 0 << zoba << "ZOBA_APP_V1.2.bin" << false << none << true << ""
                                     << "";
    QTest::addRow("model and minor inside the name")
        << 0 << zoba << "x-ZOBA_APP_V1.2.9.bin" << false << none << true << ""
        << "";
    QTest::addRow("other minor") << 0 << zoba << "ZOBA_APP_V1.3.bin" << false << none << false << "Tips"
                                 << wrongFile;
    QTest::addRow("lower case") << 0 << zoba << "zoba_app_v1.2.bin" << false << none << false << "Tips"
                                << wrongFile;
    // The part is looked for in the file name alone; a folder that carries it does not help.
    QTest::addRow("only the folder carries the part")
        << 0 << zoba << "ZOBA_APP_V1.2/firmware.bin" << false << none << false << "Tips" << wrongFile;
    // No name part is known for such a model, so there is nothing to compare and each name passes.
    QTest::addRow("model outside the table")
        << 0 << 0x12345678u << "anything.bin" << false << none << true << ""
        << "";
    // Debug mode turns the refusal into a question. Only Yes accepts the file; No and a closed
    // box, for which no answer is queued, both refuse it.
    QTest::addRow("debug mode, Yes") << 0 << zoba << "ZOBA_APP_V1.3.bin" << true << int(QMessageBox::Yes)
                                     << true << "warning" << ask;
    QTest::addRow("debug mode, No") << 0 << zoba << "ZOBA_APP_V1.3.bin" << true << int(QMessageBox::No)
                                    << false << "warning" << ask;
    QTest::addRow("debug mode, box closed")
        << 0 << zoba << "ZOBA_APP_V1.3.bin" << true << none << false << "warning" << ask;
    // Cancelling the file dialog is not an error: no message appears and the path stays empty.
    QTest::addRow("nothing chosen") << 0 << zoba << "" << false << none << false << ""
                                    << "";
}

void tst_upgrade_firmware::fileNameCheck()
{
    QFETCH(int, mode);
    QFETCH(uint32_t, modelId);
    QFETCH(QString, name);
    QFETCH(bool, debug);
    QFETCH(int, answer);
    QFETCH(bool, accepted);
    QFETCH(QString, title);
    QFETCH(QString, text);
    upgradeRig r;
    // The name check reads the live image, so setting the model there is enough. Nothing is
    // connected, and the test ends by checking that no request went out.
    liveParam()->sys.modelId = modelId;
    // The bytes 01, 02 and 05 read as version 1.2.5. Only the 2 enters the required part, here
    // ZOBA_APP_V1.2, and the final 5 plays no role.
    liveParam()->sys.Version = 0x00010205;
    r.debugMode = debug;
    r.window.setMode(mode);
    if (answer != QMessageBox::NoButton)
        dialogs::queueButton(QMessageBox::StandardButton(answer));
    const QString path = name.isEmpty() ? QString() : r.dir.filePath(name);

    r.choose(path);

    QCOMPARE(r.window.pathEdit()->text(), accepted ? path : QString());
    const QVector<dialogs::shownDialog> shown = dialogs::shown();
    // Guards the indexing that follows. The file dialog is recorded first, so a message of the
    // name check is entry 1 and the total is 1 or 2.
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].text, QStringLiteral("Open File"));
    QCOMPARE(shown.size(), title.isEmpty() ? 1 : 2);
    if (!title.isEmpty()) {
        QCOMPARE(shown[1].title, title);
        QCOMPARE(shown[1].text, text);
    }
    // Only an accepted file moves the remembered folder.
    const QString key = QLatin1String(mode == 1 ? kRemoteFolderKey : kAmpFolderKey);
    QCOMPARE(QSettings().contains(key), accepted);
    QCOMPARE(r.rig.amp->requestCount(), 0);
}

void tst_upgrade_firmware::upgradeChecksNameAgainstAmplifierNow_data()
{
    // The file was chosen for a ZOBA amplifier at version 1.2.5; then the amplifier on the cable changed.
    QTest::addColumn<uint32_t>("modelId");
    QTest::addColumn<uint32_t>("version");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<int>("answer"); // a queued answer to the debug question, or NoButton
    QTest::addColumn<bool>("goesAhead");
    QTest::addColumn<QString>("text"); // of the message shown, empty for none
    const int none = QMessageBox::NoButton;
    const uint32_t zoba = 0x22EDAA01;
    const uint32_t qe8 = 0x6A00A331;
    const QString wrongFile = QStringLiteral("Error firware file");
    const QString ask = QStringLiteral("Error file, continue?");
    QTest::addRow("the same amplifier") << zoba << 0x00010205u << false << none << true << "";
    QTest::addRow("another model") << qe8 << 0x00010205u << false << none << false << wrongFile;
    // 0x00010305 is version 1.3.5, so the file for minor version 2, accepted when it was chosen,
    // no longer fits.
    QTest::addRow("another minor version") << zoba << 0x00010305u << false << none << false << wrongFile;
    QTest::addRow("a model outside the table") << 0x12345678u << 0x00010205u << false << none << true << "";
    QTest::addRow("another model, debug mode, Yes")
        << qe8 << 0x00010205u << true << int(QMessageBox::Yes) << true << ask;
    QTest::addRow("another model, debug mode, No")
        << qe8 << 0x00010205u << true << int(QMessageBox::No) << false << ask;
}

void tst_upgrade_firmware::upgradeChecksNameAgainstAmplifierNow()
{
    QFETCH(uint32_t, modelId);
    QFETCH(uint32_t, version);
    QFETCH(bool, debug);
    QFETCH(int, answer);
    QFETCH(bool, goesAhead);
    QFETCH(QString, text);
    upgradeRig r;
    r.rig.amp->setModelId(0x22EDAA01);
    r.rig.amp->setVersion(0x00010205);
    // The model and version must be set before this synchronisation, which brings them into the
    // live image that choose() checks the name against.
    QVERIFY(r.rig.connectAndSync());
    const QString path = r.writeImage(QStringLiteral("ZOBA_APP_V1.2.bin"), imageOf(200, 9));
    r.choose(path);
    QCOMPARE(r.window.pathEdit()->text(), path);
    // Another amplifier is plugged in and read while the window stays open.
    r.rig.amp->setModelId(modelId);
    r.rig.amp->setVersion(version);
    // The new model takes effect for the name check only once it has been read into the live
    // image; changing the virtual amplifier alone would leave the old one there.
    QVERIFY(r.rig.svc->dspSync());
    QCOMPARE(liveParam()->sys.modelId, modelId);
    // Set after choosing, so the file was first accepted on its name alone and the question
    // belongs to the upgrade.
    r.debugMode = debug;
    if (answer != QMessageBox::NoButton)
        dialogs::queueButton(QMessageBox::StandardButton(answer));
    // A file that passes goes no further than the reset.
    r.rig.amp->injectFault(Fault::NoReply, 0, kIapAmplifier.CmdCode_Iap_Reset, -1);
    // Both records are emptied last, so the counts below leave out the synchronisation and the
    // file dialog.
    r.rig.amp->clearWireLog();
    dialogs::clearShown();

    // This fails in each row, because even an accepted file meets an unanswered reset. Whether the
    // name passed is read from the number of resets.
    QVERIFY(!r.upgrade());

    // Going ahead reaches the reset (after reading the presets of a served model for the backup);
    // a refused file sends nothing at all.
    QCOMPARE(r.rig.amp->requestCount(kIapAmplifier.CmdCode_Iap_Reset), goesAhead ? 1 : 0);
    if (!goesAhead)
        QCOMPARE(r.rig.amp->requestCount(), 0);
    const QVector<dialogs::shownDialog> shown = dialogs::shown();
    // The question counts as a message too, so the debug row answered with Yes shows one dialog
    // and still goes ahead.
    QCOMPARE(shown.size(), text.isEmpty() ? 0 : 1);
    if (!text.isEmpty())
        QCOMPARE(shown[0].text, text);
    verifyCleanFailure(r, IapAmplifier);
}

void tst_upgrade_firmware::retryChecksAmplifierOnCable_data()
{
    // The file was chosen for a ZOBA amplifier at version 1.2.5 and the upgrade failed; the top bar has
    // read nothing since. Then the amplifier on the cable may be another.
    QTest::addColumn<int>("failure");
    QTest::addColumn<uint32_t>("modelNow");
    QTest::addColumn<bool>("readAgain"); // the retry reads the amplifier before checking the name
    QTest::addColumn<bool>("goesAhead");
    const uint32_t zoba = 0x22EDAA01;
    const uint32_t qe8 = 0x6A00A331;
    // The cable pulled after the file was chosen: the reset never leaves the console.
    QTest::addRow("cable pulled, then another model") << int(NotConnected) << qe8 << true << false;
    QTest::addRow("cable pulled, then the same model") << int(NotConnected) << zoba << true << true;
    // The reset may have been taken: a device in its programming mode answers nothing else, so it is not
    // asked; the backup and the name check of the attempt that reset it stand.
    QTest::addRow("reset unanswered") << int(ResetLost) << zoba << false << true;
    QTest::addRow("transfer broken") << int(ChecksumRefused) << zoba << false << true;
}

void tst_upgrade_firmware::retryChecksAmplifierOnCable()
{
    QFETCH(int, failure);
    QFETCH(uint32_t, modelNow);
    QFETCH(bool, readAgain);
    QFETCH(bool, goesAhead);
    upgradeRig r;
    sim::VirtualAmp &amp = *r.rig.amp;
    amp.setModelId(0x22EDAA01);
    amp.setVersion(0x00010205);
    QVERIFY(r.rig.connectAndSync());
    const QByteArray image = imageOf(200, 12);
    r.choose(r.writeImage(QStringLiteral("ZOBA_APP_V1.2.bin"), image));
    if (failure == NotConnected)
        amp.unplug();
    else if (failure == ResetLost)
        amp.injectFault(Fault::NoReply, 0, kIapAmplifier.CmdCode_Iap_Reset, 1);
    else
        amp.injectFault(Fault::BadChecksum, 1, kIapAmplifier.CmdCode_Iap_WriteApp, 1);
    QVERIFY(!r.upgrade());
    // With polling off, nothing refreshes the live image between the two attempts, so a different
    // amplifier can go unnoticed unless the retry reads it.
    QVERIFY(!r.rig.svc->pollEnabled);
    amp.setModelId(modelNow);
    // Only the pulled cable needs this; in the other rows the amplifier has stayed connected.
    if (!amp.isPlugged())
        amp.plug();
    amp.clearWireLog();
    dialogs::clearShown();

    QCOMPARE(r.upgrade(), goesAhead);

    // A request for all parameters is the sign that the amplifier was read again. When it was, the
    // live image must show the model now on the cable; otherwise it keeps the one from the first
    // synchronisation.
    QCOMPARE(amp.requestCount(CmdCode_AllParam_Read) > 0, readAgain);
    QCOMPARE(liveParam()->sys.modelId, readAgain ? modelNow : 0x22EDAA01u);
    // The faults are used up, so a retry that goes ahead installs the full image; a refused one
    // must leave nothing installed.
    QCOMPARE(amp.installedFirmware(IapAmplifier), goesAhead ? image : QByteArray());
    if (!goesAhead) {
        QCOMPARE(amp.requestCount(kIapAmplifier.CmdCode_Iap_Reset), 0);
        QCOMPARE(dialogs::shown().size(), 1);
        QCOMPARE(dialogs::shown()[0].text, QStringLiteral("Error firware file"));
    }
}

void tst_upgrade_firmware::rememberedFolderPerMode()
{
    QTemporaryDir dir;
    // These folders are never created. Choosing looks at the name only, and the remembered folder
    // is compared with its trailing slash.
    const QString ampFolder = dir.path() + QStringLiteral("/amp/");
    const QString remoteFolder = dir.path() + QStringLiteral("/remote/");
    {
        upgradeRig r;
        QCOMPARE(r.window.rememberedFolder(), QStringLiteral("."));
        r.choose(ampFolder + QStringLiteral("fw.bin"));
        QCOMPARE(r.window.rememberedFolder(), ampFolder);

        r.window.setMode(1);
        QCOMPARE(r.window.rememberedFolder(), QStringLiteral("."));
        r.choose(remoteFolder + QStringLiteral("Remote_fw.bin"));
        QCOMPARE(r.window.rememberedFolder(), remoteFolder);
        // A refused file leaves the folder where it was.
        r.choose(dir.path() + QStringLiteral("/elsewhere/remote_fw.bin"));
        QCOMPARE(r.window.rememberedFolder(), remoteFolder);
    }
    QCOMPARE(QSettings().value(QLatin1String(kAmpFolderKey)).toString(), ampFolder);
    QCOMPARE(QSettings().value(QLatin1String(kRemoteFolderKey)).toString(), remoteFolder);

    // A later window (a later run) starts where the last file of its mode came from.
    upgrade_firmware later;
    QCOMPARE(later.rememberedFolder(), ampFolder);
    later.setMode(1);
    QCOMPARE(later.rememberedFolder(), remoteFolder);

    // A damaged entry falls back to the default.
    QSettings().setValue(QLatin1String(kRemoteFolderKey),
                         QStringList{QStringLiteral("a"), QStringLiteral("b")});
    // QVariant turns a list into a string only if it has exactly one item. The two items stored
    // above give an empty string, which must lead to "." and not to an empty folder.
    QCOMPARE(later.rememberedFolder(), QStringLiteral("."));
}

void tst_upgrade_firmware::modeSwitchClearsAndRetitles()
{
    upgradeRig r;
    QCOMPARE(r.window.mode(), 0);
    QCOMPARE(r.window.titleLabel()->text(), QStringLiteral("Upgrade"));
    QCOMPARE(r.window.statusLabel()->text(), QStringLiteral("Standby..."));
    QCOMPARE(r.window.pathEdit()->placeholderText(), QStringLiteral("select upgrade file"));
    QCOMPARE(r.window.pathCaption()->text(), QStringLiteral("Upgrade File Path"));
    QCOMPARE(r.window.browseButton()->text(), QStringLiteral("Browser"));
    QCOMPARE(r.window.upgradeButton()->text(), QStringLiteral("Upgrade"));

    const QString path = r.dir.filePath(QStringLiteral("fw.bin"));
    r.choose(path);
    r.window.progressBar()->setValue(40);
    // A call with the current mode must not count as a switch, or it would discard the chosen file
    // and the progress.
    r.window.setMode(0); // the same mode keeps everything
    QCOMPARE(r.window.pathEdit()->text(), path);
    QCOMPARE(r.window.statusLabel()->text(), QStringLiteral("40% ..."));

    r.window.setMode(1);
    QCOMPARE(r.window.mode(), 1);
    QCOMPARE(r.window.pathEdit()->text(), QString());
    QCOMPARE(r.window.progressBar()->value(), 0);
    // The bar is at 0, for which the label would normally read "Standby..."; after a switch of
    // mode it must be empty instead.
    QCOMPARE(r.window.statusLabel()->text(), QString());
    QCOMPARE(r.window.titleLabel()->text(), QStringLiteral("Remote Upgrade"));

    // The modes are 0 and 1; any other number, as tried here, is ignored and leaves mode and title
    // alone.
    r.window.setMode(2);
    QCOMPARE(r.window.mode(), 1);
    QCOMPARE(r.window.titleLabel()->text(), QStringLiteral("Remote Upgrade"));

    LanguageTables::instance().setLangMap(LanguageTables::Chinese);
    // Texts already on screen change only through this call. The status must stay empty, as
    // retranslating is no reason to bring back a progress text.
    r.window.retranslate();
    QCOMPARE(r.window.titleLabel()->text(), QStringLiteral("线控升级"));
    QCOMPARE(r.window.upgradeButton()->text(), QStringLiteral("升级"));
    QCOMPARE(r.window.statusLabel()->text(), QString());
    r.window.progressBar()->setValue(100);
    QCOMPARE(r.window.statusLabel()->text(), QStringLiteral("更新成功!!!"));
}

void tst_upgrade_firmware::statusText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::addRow("0") << 0 << "Standby...";
    QTest::addRow("1") << 1 << "1% ...";
    QTest::addRow("99") << 99 << "99% ...";
    QTest::addRow("100") << 100 << "Update Ok!!!";
    // Values beyond the end are treated as finished, so no text such as "250% ..." can appear.
    QTest::addRow("above 100") << 250 << "Update Ok!!!";
}

void tst_upgrade_firmware::statusText()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    upgrade_firmware window;
    // The slot is called directly because QProgressBar ignores values outside its range and would
    // not pass 250 on.
    window.slot_progressChanged(value);
    QCOMPARE(window.statusLabel()->text(), text);
}

void tst_upgrade_firmware::closeRefusedWhileUpgrading()
{
    upgradeRig r;
    const QByteArray image = imageOf(300, 3);
    r.choose(r.writeImage(QStringLiteral("fw.bin"), image));
    r.window.show();
    // The three start values are the failing ones, so the test also fails if the timer never fires
    // during the upgrade.
    bool tried = false;
    bool visibleAfterTry = false;
    bool pollingAfterTry = true;
    // Runs in the first pause of the procedure, as a click of the user's would.
    QTimer::singleShot(0, &r.window, [&] {
        tried = r.window.isUpgrading();
        QTest::mouseClick(r.window.closeButton(), Qt::LeftButton);
        // Both ways of closing are tried while the procedure runs, because each reaches the window
        // by its own path and both must be refused.
        r.window.close();
        visibleAfterTry = r.window.isVisible();
        pollingAfterTry = r.rig.svc->pollEnabled;
    });

    QVERIFY(r.upgrade());

    QVERIFY(tried);
    QVERIFY(visibleAfterTry);
    // The refused close must not turn polling on, as it would then mix with the running upgrade's
    // packets.
    QVERIFY(!pollingAfterTry);
    QCOMPARE(r.rig.amp->installedFirmware(IapAmplifier), image);
    // The refusal ends with the upgrade: the same click now closes the window.
    QTest::mouseClick(r.window.closeButton(), Qt::LeftButton);
    QVERIFY(!r.window.isVisible());
}

// The tests create widgets, which need a QApplication, so this is not the guiless variant. The moc
// output is included below because the Q_OBJECT class is declared in a source file and not in a
// header.
SORVANTI_TEST_MAIN(tst_upgrade_firmware)
#include "tst_upgrade_firmware.moc"
