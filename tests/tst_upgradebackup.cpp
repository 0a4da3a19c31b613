// The backup before a firmware upgrade, end to end through the firmware window on the virtual
// amplifier: what the backup holds, when there is none, an upgrade that cannot be backed up, and the
// presets put back when the amplifier comes back with others.

#include "consoleresources.h"
#include "dialogs.h"
#include "failingdevice.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "presets/scenefiles.h"
#include "testfixture.h"
#include "testimages.h"
#include "upgrade/presetbackup.h"
#include "upgraderig.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <memory>

using sim::Fault;

namespace {

constexpr double kPauseScale = 0.1;

constexpr uint32_t kQe8 = 0x6A00A331;  // ten slots, served
constexpr uint32_t kQe7 = 0x4800A331;  // six slots, served
constexpr uint32_t kZoba = 0x22EDAA01; // not served
constexpr uint32_t kVersion = 0x00010203;

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

// The file name the window accepts for the model at kVersion.
QString firmwareNameFor(uint32_t modelId)
{
    const QString part = requiredFirmwareNamePart(modelId, kVersion);
    return (part.isEmpty() ? QStringLiteral("fw") : part) + QStringLiteral("0.bin");
}

QStringList backupFiles()
{
    return QDir(presetbackup::folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Every request code of the wire log, in order.
QVector<uint32_t> codesSent(const sim::VirtualAmp &amp)
{
    QVector<uint32_t> codes;
    for (const sim::WireRecord &r : amp.wireLog()) {
        if (!r.fromConsole || r.bytes.size() != kPacketBytes)
            continue;
        CommPacket p;
        std::memcpy(&p, r.bytes.constData(), kPacketBytes);
        codes << p.CmdCode;
    }
    return codes;
}

bool isIapCode(uint32_t code)
{
    for (int mode : {upgrade_firmware::ModeAmplifier, upgrade_firmware::ModeRemote}) {
        const IapCodes &c = codesOf(mode);
        for (uint32_t iap : {c.CmdCode_Iap_WriteApp, c.CmdCode_Iap_SendAppinfo, c.CmdCode_Iap_GetCrc,
                             c.CmdCode_Iap_Reset, c.CmdCode_Iap_GetStatus})
            if (code == iap)
                return true;
    }
    return false;
}

int firstIap(const QVector<uint32_t> &codes)
{
    for (int i = 0; i < codes.size(); ++i)
        if (isIapCode(codes[i]))
            return i;
    return -1;
}

// The amplifier of a rig with presets in the given slots, each recognisable, and a live tuning of its
// own that no preset holds; then read as the console reads it.
void storePresets(upgradeRig &r, uint32_t mask)
{
    for (int n = 0; n < kPresetSlots; ++n)
        if (mask & (1u << n))
            r.rig.amp->setSlot(n, markedScene(-20.0f - float(n)));
    tvam_param image = r.rig.amp->image();
    image.scene = markedScene(-3.5f);
    image.sys.sceneMask = mask;
    image.sys.sceneIndex = 0;
    r.rig.amp->setImage(image);
}

enum Change { NoChange, OnePresetChanged, PresetsGone, NeverBack };

} // namespace

class tst_upgradebackup : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;
    void cleanupTest() override;

private slots:
    void initTestCase();

    void backupHoldsEveryPreset_data();
    void backupHoldsEveryPreset();
    void backupOnlyForServedAmplifier_data();
    void backupOnlyForServedAmplifier();
    void noBackupNoUpgrade_data();
    void noBackupNoUpgrade();
    void differingPresetsOffered_data();
    void differingPresetsOffered();
};

void tst_upgradebackup::initTestCase()
{
    // The amplifier here is the virtual one, which needs no time to store, recall or restart: its pauses
    // are a tenth of a real one's, still longer than its own restart, so every step meets the device in
    // the state a real pause would.
    dspctrlservice::setPauseScale(kPauseScale);
    initConsoleResources();
    setLayoutSize(1366, 768);
}

void tst_upgradebackup::initTest()
{
    QDir(presetbackup::folder()).removeRecursively();
    QFile::remove(presetbackup::folder());
}

void tst_upgradebackup::cleanupTest()
{
    failingdevice::healAll();
}

void tst_upgradebackup::backupHoldsEveryPreset_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<uint32_t>("model");
    QTest::addColumn<uint32_t>("mask");
    QTest::addColumn<QString>("name"); // the model part of the file name
    QTest::addRow("whole image, ten slots") << int(kPidWholeImage) << kQe8 << 0x225u << "PRC-QE8";
    // The file keeps the six slots the model has, whatever the mask says beyond them.
    QTest::addRow("whole image, six slots") << int(kPidWholeImage) << kQe7 << 0xA3u << "PRC-QE7";
    // A channel-pair amplifier reads its playing preset as it plays, edits included.
    QTest::addRow("channel pairs, ten slots") << int(kPidChannelPairs) << kQe8 << 0x3u << "PRC-QE8";
    // A name that holds a character a file name must not.
    QTest::addRow("model name with a slash") << int(kPidWholeImage) << 0x4800A332u << 0x1u << "R5PRCJJ-T3PRC";
}

void tst_upgradebackup::backupHoldsEveryPreset()
{
    QFETCH(int, pid);
    QFETCH(uint32_t, model);
    QFETCH(uint32_t, mask);
    QFETCH(QString, name);
    upgradeRig r;
    r.rig.amp->setProductId(uint16_t(pid));
    r.rig.amp->setModelId(model);
    r.rig.amp->setVersion(kVersion);
    storePresets(r, mask);
    QVERIFY(r.rig.connectAndSync());
    const tvam_param before = r.rig.amp->image();
    std::vector<tvam_scene> stored;
    for (int n = 0; n < kPresetSlots; ++n)
        stored.push_back(r.rig.amp->slot(n));
    r.choose(r.writeImage(firmwareNameFor(model), imageOf(120, 5)));
    r.rig.amp->clearWireLog();

    QVERIFY(r.upgrade());

    const QString path = r.window.procedure()->backup().path();
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(presetbackup::folder()).absoluteFilePath());
    QVERIFY(QRegularExpression(QStringLiteral("^%1_\\d{4}-\\d{2}-\\d{2}_\\d{6}\\.amx$").arg(name))
                .match(QFileInfo(path).fileName())
                .hasMatch());
    QVERIFY(r.window.backupLabel()->toolTip().endsWith(QFileInfo(path).fileName()));

    // Every stored preset byte for byte, default scenes in the other records, the live system block.
    const QByteArray all = readRaw(path);
    QCOMPARE(all.size(), scenefiles::kAllScenesFileBytes);
    auto block = std::make_unique<allscenes_block>();
    std::memcpy(block.get(), all.constData(), sizeof(allscenes_block));
    const int slotCount = presetSlotCount(model);
    const uint32_t kept = mask & ((1u << slotCount) - 1);
    QCOMPARE(block->slotCount, slotCount);
    QCOMPARE(block->sys.sceneMask, mask);
    tvam_scene empty;
    initDefaultScene(&empty);
    for (int n = 0; n < scenefiles::kAllScenesRecords; ++n) {
        const bool playing = pid == kPidChannelPairs && n == before.sys.sceneIndex;
        const tvam_scene &expected = !(kept & (1u << n)) ? empty : playing ? before.scene : stored[size_t(n)];
        // A channel-pair amplifier gives a preset's channels, not the reserved word after them.
        const int bytes = pid == kPidChannelPairs ? int(sizeof(expected.outchn)) : int(sizeof(tvam_scene));
        QCOMPARE(bytesOf(block->scenes[n]).left(bytes), bytesOf(expected).left(bytes));
    }
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&block->sys), scenefiles::kAllScenesSysBytes),
             QByteArray(reinterpret_cast<const char *>(&before.sys), scenefiles::kAllScenesSysBytes));
    // The live tuning beside it.
    QString tuning = path;
    tuning.replace(QRegularExpression(QStringLiteral("\\.amx$")), QStringLiteral(".amp"));
    QCOMPARE(r.window.procedure()->backup().tuningPath(), tuning);
    const int channelBytes = int(sizeof(before.scene.outchn));
    QCOMPARE(readRaw(tuning).size(), scenefiles::kSceneFileBytes);
    QCOMPARE(readRaw(tuning).left(channelBytes), bytesOf(before.scene).left(channelBytes));

    // All of it was read before the upgrade's first command; the firmware left the presets alone, so
    // nobody is asked anything.
    const QVector<uint32_t> codes = codesSent(*r.rig.amp);
    const int reset = firstIap(codes);
    QVERIFY(reset > 0);
    QCOMPARE(codes[reset], kIapAmplifier.CmdCode_Iap_Reset);
    QVERIFY(dialogs::shown().size() == 1); // the file chooser
    QVERIFY(r.rig.svc->pollEnabled);
    QCOMPARE(backupFiles().size(), 2);
}

void tst_upgradebackup::backupOnlyForServedAmplifier_data()
{
    QTest::addColumn<uint32_t>("model");
    QTest::addColumn<bool>("read"); // synchronised first, or the console holds model 0
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("backedUp");
    QTest::addRow("served amplifier") << kQe8 << true << 0 << true;
    QTest::addRow("its remote unit") << kQe8 << true << 1 << false;
    QTest::addRow("model not served") << kZoba << true << 0 << false;
    QTest::addRow("nothing read") << kQe8 << false << 0 << false;
}

void tst_upgradebackup::backupOnlyForServedAmplifier()
{
    QFETCH(uint32_t, model);
    QFETCH(bool, read);
    QFETCH(int, mode);
    QFETCH(bool, backedUp);
    upgradeRig r;
    r.rig.amp->setModelId(model);
    r.rig.amp->setVersion(kVersion);
    storePresets(r, 0x3);
    if (read)
        QVERIFY(r.rig.connectAndSync());
    r.window.setMode(mode);
    r.choose(
        r.writeImage(mode == 1 ? QStringLiteral("Remote_1.bin") : firmwareNameFor(model), imageOf(64, 3)));
    r.rig.amp->clearWireLog();

    QVERIFY(r.upgrade());

    QCOMPARE(r.window.procedure()->backupMade(), backedUp);
    QCOMPARE(backupFiles().size(), backedUp ? 2 : 0);
    QCOMPARE(r.window.backupLabel()->text().isEmpty(), !backedUp);
    // Without a backup the upgrade starts with its reset, and nothing reads the presets.
    const QVector<uint32_t> codes = codesSent(*r.rig.amp);
    QCOMPARE(firstIap(codes) == 0, !backedUp);
    QCOMPARE(codes.contains(CmdCode_SceneIndex_Trans), backedUp);
}

void tst_upgradebackup::noBackupNoUpgrade_data()
{
    QTest::addColumn<int>("trouble");
    QTest::addColumn<bool>("anythingSent");
    QTest::addColumn<QString>("text"); // what the message begins with
    // A file where the folder should be: unwritable, whoever runs the test.
    QTest::addRow("data folder unwritable") << 0 << false << lang("upgrade.backupFolder").section('%', 0, 0);
    QTest::addRow("backup write fails half-way")
        << 1 << true << lang("upgrade.backupWrite").section('%', 0, 0);
    QTest::addRow("a preset cannot be read") << 2 << true << lang("upgrade.backupRead").arg(2);
}

void tst_upgradebackup::noBackupNoUpgrade()
{
    QFETCH(int, trouble);
    QFETCH(bool, anythingSent);
    QFETCH(QString, text);
    upgradeRig r;
    storePresets(r, 0x7);
    QVERIFY(r.rig.connectAndSync());
    r.choose(r.writeImage(firmwareNameFor(kQe8), imageOf(64, 4)));
    qint64 passed = 0;
    if (trouble == 0) {
        QVERIFY(QDir().mkpath(QFileInfo(presetbackup::folder()).absolutePath()));
        QVERIFY(writeRaw(presetbackup::folder(), "not a folder"));
    } else if (trouble == 1) {
        wholefile::setDeviceHook(
            [&passed](const QString &target, QIODevice *file) -> std::unique_ptr<QIODevice> {
                if (!target.endsWith(QLatin1String(".amx")))
                    return nullptr;
                return std::make_unique<failingdevice>(file, scenefiles::kAllScenesFileBytes / 2, &passed);
            });
    } else {
        // Preset 2: the choice of its slot for the transfer is never answered.
        r.rig.amp->injectFault(Fault::NoReply, 1, CmdCode_SceneIndex_Trans, 1);
    }
    r.rig.amp->clearWireLog();
    dialogs::clearShown();

    QVERIFY(!r.upgrade());

    // Not one command of the upgrade went out: the amplifier runs what it ran.
    const QVector<uint32_t> codes = codesSent(*r.rig.amp);
    QCOMPARE(firstIap(codes), -1);
    QCOMPARE(!codes.isEmpty(), anythingSent);
    QCOMPARE(int(r.rig.amp->mode()), int(sim::VirtualAmp::Mode::Application));
    verifyCleanFailure(r, IapAmplifier);
    if (trouble == 1)
        QVERIFY(passed > 0);
    // Said why, and nothing half of a backup is left.
    const QVector<dialogs::shownDialog> shown = dialogs::shown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(text), qPrintable(shown[0].text));
    QCOMPARE(backupFiles(), QStringList());
    QVERIFY(r.window.backupLabel()->text().isEmpty());
}

void tst_upgradebackup::differingPresetsOffered_data()
{
    QTest::addColumn<int>("change"); // what the new firmware does to the presets
    QTest::addColumn<int>("answer"); // to the offer, or NoButton for its default
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("unsound"); // a preset the amplifier kept holds a delay no editor makes
    QTest::addRow("unchanged") << int(NoChange) << int(QMessageBox::NoButton) << false << false << false;
    QTest::addRow("one changed, restore")
        << int(OnePresetChanged) << int(QMessageBox::Yes) << true << true << false;
    QTest::addRow("one changed, keep")
        << int(OnePresetChanged) << int(QMessageBox::No) << true << false << false;
    QTest::addRow("one changed, default")
        << int(OnePresetChanged) << int(QMessageBox::NoButton) << true << false << false;
    QTest::addRow("all gone, restore") << int(PresetsGone) << int(QMessageBox::Yes) << true << true << false;
    QTest::addRow("not back to compare")
        << int(NeverBack) << int(QMessageBox::NoButton) << false << false << false;
    // Load All refuses such a file whole; the backup's restore is a Load All.
    QTest::addRow("one changed, unsound backup refused")
        << int(OnePresetChanged) << int(QMessageBox::Yes) << true << false << true;
}

void tst_upgradebackup::differingPresetsOffered()
{
    QFETCH(int, change);
    QFETCH(int, answer);
    QFETCH(bool, offered);
    QFETCH(bool, restored);
    QFETCH(bool, unsound);
    upgradeRig r;
    sim::VirtualAmp &amp = *r.rig.amp;
    storePresets(r, 0x15); // slots 1, 3 and 5
    if (unsound) {
        tvam_scene odd = amp.slot(0);
        odd.outchn[1].delay = 50.0f;
        amp.setSlot(0, odd);
    }
    tvam_param image = amp.image();
    image.sys.sceneIndex = 2;
    amp.setImage(image);
    QVERIFY(r.rig.connectAndSync());
    std::vector<tvam_scene> before;
    for (int n = 0; n < kPresetSlots; ++n)
        before.push_back(amp.slot(n));
    r.choose(r.writeImage(firmwareNameFor(kQe8), imageOf(64, 6)));
    // The new firmware, as it takes over, does to the presets what the row says.
    amp.setRequestObserver([&amp, change](const CommPacket &p) {
        if (p.CmdCode != kIapAmplifier.CmdCode_Iap_SendAppinfo)
            return;
        if (change == OnePresetChanged) {
            amp.setSlot(2, markedScene(-40.0f));
        } else if (change == PresetsGone) {
            tvam_param now = amp.image();
            now.sys.sceneMask = 0;
            amp.setImage(now);
        } else if (change == NeverBack) {
            amp.setRestartDelayMs(600000);
        }
    });
    if (answer != QMessageBox::NoButton)
        dialogs::queueButton(QMessageBox::StandardButton(answer));
    dialogs::clearShown();

    // The firmware itself is in, whatever happens to the presets.
    QVERIFY(r.upgrade());
    amp.setRequestObserver({});

    const QString path = QDir::toNativeSeparators(r.window.procedure()->backup().path());
    const QVector<dialogs::shownDialog> shown = dialogs::shown();
    const auto offer = std::find_if(shown.begin(), shown.end(), [](const dialogs::shownDialog &d) {
        return d.kind == dialogs::Kind::Question;
    });
    QCOMPARE(offer != shown.end(), offered);
    if (offered) {
        const QString numbers = change == PresetsGone ? QStringLiteral("1, 3, 5") : QStringLiteral("3");
        QCOMPARE(offer->text, lang("upgrade.presetsDiffer").arg(numbers, path));
    }
    if (change == NeverBack) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, lang("upgrade.compareFailed").arg(path));
    }
    if (restored) {
        QVERIFY(shown.last().text == lang("upgrade.restored"));
        for (int n : {0, 2, 4})
            QCOMPARE(bytesOf(amp.slot(n)), bytesOf(before[size_t(n)]));
        QCOMPARE(amp.image().sys.sceneMask & 0x15u, 0x15u);
        // Back on the preset it played.
        QCOMPARE(amp.image().sys.sceneIndex, 2);
    } else if (change == OnePresetChanged) {
        QCOMPARE(bytesOf(amp.slot(2)), bytesOf(markedScene(-40.0f)));
    }
    if (unsound) {
        QCOMPARE(shown.last().kind, dialogs::Kind::Warning);
        QVERIFY(shown.last().text.startsWith(lang("sound.fileRefused")));
        QVERIFY(shown.last().text.contains(QStringLiteral("50")));
    }
    QVERIFY(r.rig.svc->pollEnabled);
    QVERIFY(!r.deviceOpen());
    // The backup stays, whatever was chosen.
    QCOMPARE(backupFiles().size(), 2);
}

SORVANTI_TEST_MAIN(tst_upgradebackup)
#include "tst_upgradebackup.moc"
