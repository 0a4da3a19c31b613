// The command-line tool's preset commands against the virtual amplifier for both product ids: a backup
// that restores every preset byte for byte, what a backup does with a preset it cannot read, the scene
// window's recall, save and load, and the refusals that touch no preset; with them the one table of
// unsound files through every command that takes a tuning from a file (restore, preset load, apply).

#include "clirig.h"
#include "presets/scenefiles.h"
#include "testimages.h"
#include "tuning/tuningjson.h"
#include "unsoundfiles.h"
#include "usbctrl/dspctrlservice.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

using sim::Fault;

namespace {

// Model words for demoTunedAmp. The refusal rows depend on their slot counts: preset 11 is one
// past the end with this word, preset 7 with the next.
constexpr uint32_t kTenSlots = 0x6A00A331;
constexpr uint32_t kSixSlots = 0x4800A331;
constexpr double kPauseScale = 0.001;
// Slot indexes counted from 0. The command line counts from 1, so these are presets 1, 2 and 4,
// and as mask bits they make 1 + 2 + 8 = 0x0B.
const QVector<int> kDemoStored = {0, 1, 3};

// Tests and their data functions build the same path from the same name, so a row can name a file
// that the test body writes later.
QString pathIn(const char *name)
{
    return QDir(testfixture::processFolder()).filePath(QLatin1String(name));
}

// What every preset transfer carries, whichever the product id: the twelve channel records.
QByteArray channelsOf(const tvam_scene &s)
{
    // The bytes are copied, so a result stays valid after the scene changes. Comparing bytes
    // rather than floats also catches differences that float equality hides, such as -0.0 against
    // 0.0.
    return QByteArray(reinterpret_cast<const char *>(s.outchn), int(sizeof(s.outchn)));
}

// Returns null when the file cannot be read, so callers check the pointer before they look at the
// block.
std::unique_ptr<allscenes_block> readBlock(const QString &path)
{
    auto block = std::make_unique<allscenes_block>();
    if (!scenefiles::readAllScenes(path, block.get()))
        return nullptr;
    return block;
}

} // namespace

// Each test builds its own virtual amplifier, runs commands through runCliWith and then looks at
// the exit code, the output and the amplifier's state. The amplifier is never passed to
// runCliWith, so it has to exist before the command runs and stay alive until the last check.
// Preset numbers in arguments and messages count from 1, while slot(), sceneIndex and the mask
// bits count from 0.
class tst_cli_presets : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void initTestCase();
    void backupThenRestore_data();
    void backupThenRestore();
    void backupLeavesOutUnreadablePreset_data();
    void backupLeavesOutUnreadablePreset();
    void restoreRepairsFile();
    void presetOperations_data();
    void presetOperations();
    void presetRefusals_data();
    void presetRefusals();
    void unsoundFilesRefused_data();
    void unsoundFilesRefused();
};

// Qt Test calls this once before the first test, so the scale holds for all rows.
void tst_cli_presets::initTestCase()
{
    dspctrlservice::setPauseScale(kPauseScale);
}

void tst_cli_presets::backupThenRestore_data()
{
    QTest::addColumn<int>("pid");
    QTest::addRow("whole image") << int(kPidWholeImage);
    QTest::addRow("channel pairs") << int(kPidChannelPairs);
}

// Takes a backup, changes the presets in three ways, restores, and compares with copies taken at
// the start. Both product ids run the same steps, but only the whole image one can be held to the
// complete scene.
void tst_cli_presets::backupThenRestore()
{
    QFETCH(int, pid);
    auto amp = demoTunedAmp(uint16_t(pid));
    // Reserved words and names in every channel, so that any byte lost on the way shows.
    amp->setSlot(1, markedScene(-3.0f));
    // Copied after slot 1 got its marked scene, so the comparison covers those bytes too.
    tvam_scene original[kPresetSlots];
    for (int n = 0; n < kPresetSlots; ++n)
        original[n] = amp->slot(n);
    const QString file = pathIn("all.amx");

    const cliResult backup = runCliWith({QStringLiteral("--json"), QStringLiteral("backup"), file});
    QCOMPARE(backup.code, kExitOk);
    // Slots 0, 1 and 3 are reported under their command-line numbers.
    QCOMPARE(backup.json().value("presets").toArray(), QJsonArray({1, 2, 4}));
    QCOMPARE(changingRequests(*amp), 0);
    const auto block = readBlock(file);
    QVERIFY(block);
    // The file has one fixed size however many presets are stored. It has room for all the slots,
    // and sceneMask tells which of them hold a preset.
    QCOMPARE(readRaw(file).size(), scenefiles::kAllScenesFileBytes);
    QCOMPARE(block->sys.sceneMask, 0x0Bu);
    QCOMPARE(block->slotCount, kPresetSlots);
    for (int n : kDemoStored)
        QVERIFY2(channelsOf(block->scenes[n]) == channelsOf(original[n]),
                 qPrintable(QStringLiteral("preset %1").arg(n + 1)));

    // Changed every way the presets can change: overwritten from a file, from the amplifier's side, and
    // one slot stored that the backup never had.
    QVERIFY(writeRaw(pathIn("other.amp"), bytesOf(markedScene(-11.0f))));
    // Preset 2 on the command line is slot 1, the slot with the marked scene.
    QCOMPARE(runCliWith(
                 {QStringLiteral("preset"), QStringLiteral("load"), pathIn("other.amp"), QStringLiteral("2")})
                 .code,
             kExitOk);
    amp->setSlot(3, markedScene(-20.0f));
    amp->setSlot(6, markedScene(-25.0f));
    // Makes sure the load really changed the slot. If it had not, the comparison after the restore
    // would pass without proving anything.
    QVERIFY(channelsOf(amp->slot(1)) != channelsOf(original[1]));

    const cliResult restore = runCliWith({QStringLiteral("restore"), file});
    QCOMPARE(restore.code, kExitOk);
    // A restore that repairs values also exits with kExitOk, so the empty error text is what shows
    // that this file went back unaltered.
    QVERIFY2(restore.err.isEmpty(), qPrintable(restore.err));
    for (int n : kDemoStored) {
        QVERIFY2(channelsOf(amp->slot(n)) == channelsOf(original[n]),
                 qPrintable(QStringLiteral("preset %1").arg(n + 1)));
        // With channel pairs the transfer carries the channel records alone, so the rest of the
        // scene cannot be expected to match there.
        if (pid == kPidWholeImage)
            QVERIFY(bytesOf(amp->slot(n)) == bytesOf(original[n]));
    }
    // Load All writes the file's presets only, and the amplifier keeps its current one.
    QVERIFY(channelsOf(amp->slot(6)) == channelsOf(markedScene(-25.0f)));
    QCOMPARE(amp->image().sys.sceneIndex, 1); // the preset load above recalled slot 2
}

void tst_cli_presets::backupLeavesOutUnreadablePreset_data()
{
    QTest::addColumn<int>("pid");
    QTest::addRow("whole image") << int(kPidWholeImage);
    QTest::addRow("channel pairs") << int(kPidChannelPairs);
}

void tst_cli_presets::backupLeavesOutUnreadablePreset()
{
    QFETCH(int, pid);
    auto amp = demoTunedAmp(uint16_t(pid));
    // The second preset read (slot 2) cannot be selected.
    amp->injectFault(Fault::BadChecksum, 1, CmdCode_SceneIndex_Trans);
    const QString file = pathIn("partial.amx");
    const cliResult r = runCliWith({QStringLiteral("--json"), QStringLiteral("backup"), file});
    // The command reports failure although it writes a readable file, so a script cannot take a
    // partial backup for a complete one.
    QCOMPARE(r.code, kExitFailed);
    QCOMPARE(r.json().value("presets").toArray(), QJsonArray({1, 4}));
    QCOMPARE(r.json().value("leftOut").toArray(), QJsonArray({2}));
    QVERIFY(r.json().value("error").toString().contains(QStringLiteral("presets 2 could not be read")));
    const auto block = readBlock(file);
    QVERIFY(block);
    // A later restore never writes a default scene over the preset that was not read.
    QCOMPARE(block->sys.sceneMask, 0x09u);
}

// A level out of range and the words the graph rewrites when it draws a filter are repaired, said, and
// reach the amplifier repaired.
void tst_cli_presets::restoreRepairsFile()
{
    auto amp = demoTunedAmp(kPidWholeImage);
    auto block = std::make_unique<allscenes_block>();
    // The callback ignores the slot number and hands out one scene, so the three edits below are
    // the only differences between the presets it fills.
    scenefiles::buildAllScenes(block.get(), amp->image(), kPresetSlots, [](int, tvam_scene *dst) {
        *dst = markedScene(-2.0f);
        return true;
    });
    // The messages count from 1: scenes[0] with outchn[2] is reported as channel 3, and the two
    // words changed in scenes[1] are reported together as 2 repairs in preset 2.
    block->scenes[0].outchn[2].volOut = 5.0f;
    block->scenes[1].outchn[4].peq[9].type = 2.0f;
    block->scenes[1].outchn[4].lpf.gain = 0.0f;
    const QString file = pathIn("loud.amx");
    QVERIFY(scenefiles::writeAllScenes(file, *block));
    const cliResult r = runCliWith({QStringLiteral("restore"), file});
    // Repairs do not make the restore fail; they are told in the error text while the exit code
    // stays kExitOk.
    QCOMPARE(r.code, kExitOk);
    QVERIFY2(r.err.contains(QStringLiteral("channel 3's level was out of range")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("preset 2 of the file: 2 filter types or crossover gains")),
             qPrintable(r.err));
    QCOMPARE(amp->slot(0).outchn[2].volOut, kLevelRepaired);
    QCOMPARE(amp->slot(1).outchn[4].peq[9].type, 0.0f);
    QCOMPARE(amp->slot(1).outchn[4].lpf.gain, kXoverGain);
}

void tst_cli_presets::presetOperations_data()
{
    QTest::addColumn<int>("pid");
    QTest::addRow("whole image") << int(kPidWholeImage);
    QTest::addRow("channel pairs") << int(kPidChannelPairs);
}

void tst_cli_presets::presetOperations()
{
    QFETCH(int, pid);
    auto amp = demoTunedAmp(uint16_t(pid));
    // A copy taken before any command runs, so the recall is measured against what the slot held
    // at the start.
    const tvam_scene fourth = amp->slot(3);

    QCOMPARE(runCliWith({QStringLiteral("preset"), QStringLiteral("recall"), QStringLiteral("4")}).code,
             kExitOk);
    QCOMPARE(amp->image().sys.sceneIndex, 3);
    // A recall has to do more than move the index: the working scene must take over the slot's
    // channels.
    QVERIFY(channelsOf(amp->image().scene) == channelsOf(fourth));

    const QString saved = pathIn("second.amp");
    // Preset 4 is playing at this point, so saving preset 2 shows that the file comes from the
    // slot asked for and not from the current scene.
    QCOMPARE(runCliWith({QStringLiteral("preset"), QStringLiteral("save"), QStringLiteral("2"), saved}).code,
             kExitOk);
    QCOMPARE(readRaw(saved).size(), scenefiles::kSceneFileBytes);
    tvam_scene fromFile;
    QVERIFY(scenefiles::readScene(saved, &fromFile));
    QVERIFY(channelsOf(fromFile) == channelsOf(amp->slot(1)));

    // Into an empty slot, which then holds it and plays it.
    QVERIFY(!(amp->image().sys.sceneMask & (1u << 5)));
    QCOMPARE(runCliWith({QStringLiteral("preset"), QStringLiteral("load"), saved, QStringLiteral("6")}).code,
             kExitOk);
    QVERIFY(channelsOf(amp->slot(5)) == channelsOf(fromFile));
    QVERIFY(amp->image().sys.sceneMask & (1u << 5));
    QCOMPARE(amp->image().sys.sceneIndex, 5);
}

void tst_cli_presets::presetRefusals_data()
{
    QTest::addColumn<uint>("model");
    QTest::addColumn<QStringList>("args");
    // True where the refusal depends on what the amplifier reports, false where the file alone
    // decides it before any request goes out.
    QTest::addColumn<bool>("amplifierRead");
    const QString scene = pathIn("scene.amp");
    QTest::addRow("recall of an empty slot")
        << uint(kTenSlots) << QStringList{"preset", "recall", "5"} << true;
    QTest::addRow("recall past the last slot")
        << uint(kTenSlots) << QStringList{"preset", "recall", "11"} << true;
    QTest::addRow("recall past a six-slot model")
        << uint(kSixSlots) << QStringList{"preset", "recall", "7"} << true;
    // Slot 0 and a word that is no number are also refused after the amplifier has been read, like
    // the numbers past the end.
    QTest::addRow("recall of slot 0") << uint(kTenSlots) << QStringList{"preset", "recall", "0"} << true;
    QTest::addRow("recall of a word") << uint(kTenSlots) << QStringList{"preset", "recall", "two"} << true;
    QTest::addRow("save of an empty slot")
        << uint(kTenSlots) << QStringList{"preset", "save", "3", scene} << true;
    QTest::addRow("load of a short file")
        << uint(kTenSlots) << QStringList{"preset", "load", pathIn("short.amp"), "2"} << false;
    QTest::addRow("load past a six-slot model")
        << uint(kSixSlots) << QStringList{"preset", "load", scene, "7"} << true;
    QTest::addRow("restore of a scene file") << uint(kTenSlots) << QStringList{"restore", scene} << false;
}

void tst_cli_presets::presetRefusals()
{
    QFETCH(uint, model);
    QFETCH(QStringList, args);
    QFETCH(bool, amplifierRead);
    // Both files are written for each row, whether or not its arguments name them.
    QVERIFY(writeRaw(pathIn("scene.amp"), bytesOf(markedScene(-4.0f))));
    QVERIFY(writeRaw(pathIn("short.amp"), QByteArray(100, '\0')));
    auto amp = demoTunedAmp(kPidWholeImage, model);
    const cliResult r = runCliWith(args);
    QCOMPARE(r.code, kExitRefused);
    QVERIFY(!r.err.isEmpty());
    // Works in both directions: a needless request fails the false rows, and a refusal made
    // without asking the amplifier fails the true ones. It needs demoTunedAmp to leave the request
    // count at zero.
    QCOMPARE(amp->requestCount() > 0, amplifierRead);
    QCOMPARE(changingRequests(*amp), 0);
}

void tst_cli_presets::unsoundFilesRefused_data()
{
    QTest::addColumn<QString>("command");
    // The test calls unsoundFiles() again and picks the row by this index, so the table has to
    // come back in the same order each time.
    QTest::addColumn<int>("which"); // the row of the table of unsound files
    const QVector<unsoundFile> files = unsoundFiles();
    for (int i = 0; i < files.size(); ++i) {
        // Restore and preset load are given the scene alone, so a fault outside it could not reach
        // them. The apply file holds the whole tuning and takes every row.
        if (files[i].inScene) {
            QTest::addRow("restore, %s", files[i].name) << QStringLiteral("restore") << i;
            QTest::addRow("preset load, %s", files[i].name) << QStringLiteral("preset load") << i;
        }
        QTest::addRow("apply, %s", files[i].name) << QStringLiteral("apply") << i;
    }
}

void tst_cli_presets::unsoundFilesRefused()
{
    QFETCH(QString, command);
    QFETCH(int, which);
    auto amp = demoTunedAmp(kPidWholeImage);
    QByteArray slotsBefore;
    for (int n = 0; n < kPresetSlots; ++n)
        slotsBefore += bytesOf(amp->slot(n));
    const tvam_param imageBefore = amp->image();
    const tvam_w5param w5Before = amp->w5Param();
    // The fault goes into a copy; the amplifier keeps its sound tuning, which the checks at the
    // end compare against.
    tuningState spoilt{imageBefore, w5Before};
    unsoundFiles().at(which).spoil(spoilt);

    QStringList args;
    if (command == QLatin1String("restore")) {
        // The first stored preset is sound, the second spoilt: neither is written.
        auto block = std::make_unique<allscenes_block>();
        scenefiles::buildAllScenes(block.get(), imageBefore, kPresetSlots, [&](int n, tvam_scene *dst) {
            *dst = n == 1 ? spoilt.param.scene : amp->slot(n);
            return true;
        });
        args = QStringList{QStringLiteral("restore"), pathIn("unsound.amx")};
        QVERIFY(scenefiles::writeAllScenes(args.last(), *block));
    } else if (command == QLatin1String("preset load")) {
        args = QStringList{QStringLiteral("preset"), QStringLiteral("load"), pathIn("unsound.amp"),
                           QStringLiteral("2")};
        // Writing the spoilt scene must succeed, so that the refusal comes from the command
        // reading it.
        QVERIFY(scenefiles::writeScene(args.at(2), spoilt.param.scene));
    } else {
        args = QStringList{QStringLiteral("apply"), pathIn("unsound.json")};
        QVERIFY(writeRaw(args.last(), tuningjson::toText(spoilt)));
    }
    const cliResult r = runCliWith(args);
    QCOMPARE(r.code, kExitRefused);
    QVERIFY2(r.err.contains(QStringLiteral("nothing was sent")), qPrintable(r.err));
    // The message must name the field at fault as the table gives it.
    QVERIFY2(r.err.contains(QStringLiteral("%1 is ").arg(QLatin1String(unsoundFiles().at(which).field))),
             qPrintable(r.err));
    // The request count shows that nothing was sent to change the amplifier; the byte comparisons
    // below show that its slots, working image and W5 parameters did not change either.
    QCOMPARE(changingRequests(*amp), 0);
    QByteArray slotsAfter;
    for (int n = 0; n < kPresetSlots; ++n)
        slotsAfter += bytesOf(amp->slot(n));
    QVERIFY(slotsAfter == slotsBefore);
    QVERIFY(bytesOf(amp->image()) == bytesOf(imageBefore));
    QVERIFY(bytesOf(amp->w5Param()) == bytesOf(w5Before));
}

// The moc include after this line is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
SORVANTI_TEST_GUILESS_MAIN(tst_cli_presets)
#include "tst_cli_presets.moc"
