// The scene file formats: lengths, layout on disk, reserved words, and what a failed write leaves.

#include "presets/scenefiles.h"

#include "failingdevice.h"
#include "testfixture.h"
#include "testimages.h"
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Bytes 0, 1, 2, ... so that any shift or truncation shows.
QByteArray countingBytes(int size)
{
    // Byte i is i * 7 + i / 251, cut to 8 bits: 0, 7, 14 and so on. The factor 7 alone would
    // repeat after 256 bytes. The second term moves the pattern on by one every 251 bytes, so byte
    // 256 is 1 and not 0 again, and a block shifted by 256 does not match.
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 7 + i / 251);
    return b;
}

uint32_t wordAt(const QByteArray &bytes, int offset)
{
    uint32_t w = 0;
    // Copying the four bytes works at offsets that are not aligned for a uint32_t. The word is
    // read in the machine's own byte order, and offset + 4 must not exceed the array's length.
    std::memcpy(&w, bytes.constData() + offset, 4);
    return w;
}

tvam_param markedLive()
{
    // A default image with recognisable system values. The reserved words all differ, so a swapped
    // pair shows, and Version is not zero, so the tests that expect a stored Version of 0 prove it
    // was cleared. sceneMask keeps its default here, and a test that depends on it sets its own.
    tvam_param live;
    initDefaultParam(&live);
    live.sys.vol_input = -4.5f;
    live.sys.vol_output = -12.0f;
    for (int i = 0; i < 15; ++i)
        live.sys.sysReserved[i] = 0xA5000000u + uint32_t(i);
    live.sys.inSrc = SrcOptical;
    live.sys.sceneIndex = 2;
    live.sys.modelId = 0x4800A331;
    live.sys.Version = 0x00010203;
    return live;
}

} // namespace

// The tests work on real files in a temporary folder held by m_dir. QTemporaryDir deletes its
// folder when destroyed, so giving m_dir a new one also removes the old folder and whatever a test
// left in it.
class tst_scenefiles : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;
    void cleanupTest() override;

private slots:
    void readLength_data();
    void readLength();
    void roundTripKeepsEveryByte_data();
    void roundTripKeepsEveryByte();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void tailLayoutOnDisk();
    void buildAllScenes_data();
    void buildAllScenes();
    void slotsToLoad_data();
    void slotsToLoad();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_scenefiles::initTest()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_scenefiles::cleanupTest()
{
    // This is done here and not at the end of the test because a failed QCOMPARE returns from the
    // test at once. The fault was also given the address of a local counter, so it must not stay
    // armed once that test is over.
    failingdevice::healAll();
}

void tst_scenefiles::readLength_data()
{
    QTest::addColumn<bool>("allScenes");
    QTest::addColumn<int>("size"); // -1: no file at all
    QTest::addColumn<bool>("accepted");

    // The rule behind the rows: a file shorter than its format is refused, and a longer one is
    // accepted with the excess ignored. A whole image of 12004 bytes thus passes as a scene,
    // because its first 11908 bytes are one.
    QTest::addRow("amp exact") << false << scenefiles::kSceneFileBytes << true;
    QTest::addRow("amp one byte short") << false << scenefiles::kSceneFileBytes - 1 << false;
    QTest::addRow("amp holding a whole image") << false << kParamBytes << true;
    QTest::addRow("amp empty") << false << 0 << false;
    QTest::addRow("amp missing") << false << -1 << false;
    QTest::addRow("amx exact") << true << scenefiles::kAllScenesFileBytes << true;
    QTest::addRow("amx one byte short") << true << scenefiles::kAllScenesFileBytes - 1 << false;
    QTest::addRow("amx given a scene file") << true << scenefiles::kSceneFileBytes << false;
    QTest::addRow("amx longer") << true << scenefiles::kAllScenesFileBytes + 96 << true;
}

void tst_scenefiles::readLength()
{
    QFETCH(bool, allScenes);
    QFETCH(int, size);
    QFETCH(bool, accepted);

    const QString file = path(QStringLiteral("in.bin"));
    // A size of -1 stands for a missing file. It is raised to 0 so that an empty array is built,
    // and the write below is then skipped.
    const QByteArray content = countingBytes(std::max(size, 0));
    if (size >= 0)
        QVERIFY(writeRaw(file, content));

    // The destination starts as a pattern the file cannot hold, so a partial copy would show.
    const int expected = allScenes ? scenefiles::kAllScenesFileBytes : scenefiles::kSceneFileBytes;
    QByteArray dst(expected, char(0xEE));
    const bool ok = allScenes
                        ? scenefiles::readAllScenes(file, reinterpret_cast<allscenes_block *>(dst.data()))
                        : scenefiles::readScene(file, reinterpret_cast<tvam_scene *>(dst.data()));
    QCOMPARE(ok, accepted);
    // An accepted file fills the destination with its first bytes, as many as the format needs. A
    // refused one must leave the destination exactly as it was, so a caller keeps its old scene.
    QCOMPARE(dst, accepted ? content.left(expected) : QByteArray(expected, char(0xEE)));
    // Reading never changes the file.
    if (size >= 0)
        QCOMPARE(readRaw(file), content);
}

void tst_scenefiles::roundTripKeepsEveryByte_data()
{
    QTest::addColumn<bool>("allScenes");
    QTest::addRow("amp") << false;
    QTest::addRow("amx") << true;
}

void tst_scenefiles::roundTripKeepsEveryByte()
{
    QFETCH(bool, allScenes);
    const QString file = path(QStringLiteral("scene.out"));
    // An older, longer file at the same place must not leave a tail behind.
    QVERIFY(writeRaw(file, countingBytes(scenefiles::kAllScenesFileBytes + 1000)));

    if (!allScenes) {
        const tvam_scene scene = markedScene(-3.0f);
        QVERIFY(scenefiles::writeScene(file, scene));
        QCOMPARE(readRaw(file), bytesOf(scene));
        tvam_scene back;
        QVERIFY(scenefiles::readScene(file, &back));
        QCOMPARE(bytesOf(back), bytesOf(scene));
        return;
    }
    // The block is 119180 bytes, so it is kept on the heap and not on the stack. The parentheses
    // make it start out zeroed.
    auto block = std::make_unique<allscenes_block>();
    const tvam_param live = markedLive();
    // The callback stands in for reading slot n from the amplifier. Each slot gets its own level,
    // -1, -2, -3 and so on, so two scenes stored in the wrong order would show.
    scenefiles::buildAllScenes(block.get(), live, 10, [](int n, tvam_scene *dst) {
        *dst = markedScene(-1.0f - n);
        return true;
    });
    QVERIFY(scenefiles::writeAllScenes(file, *block));
    QCOMPARE(readRaw(file), bytesOf(*block));
    auto back = std::make_unique<allscenes_block>();
    QVERIFY(scenefiles::readAllScenes(file, back.get()));
    QCOMPARE(bytesOf(*back), bytesOf(*block));
}

void tst_scenefiles::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<bool>("allScenes");
    QTest::addColumn<qint64>("faultAfter"); // bytes the disk takes before it fails; -1: the folder is missing

    // For a scene of 11908 bytes the disk fails after 5954 bytes, or after 11907, when just one
    // byte is left to write. The second case catches a writer that checks for errors only before
    // its last bytes go out.
    QTest::addRow("amp fails half-way") << false << qint64(scenefiles::kSceneFileBytes / 2);
    QTest::addRow("amp fails at the last byte") << false << qint64(scenefiles::kSceneFileBytes - 1);
    QTest::addRow("amx fails half-way") << true << qint64(scenefiles::kAllScenesFileBytes / 2);
    QTest::addRow("amx fails at the last byte") << true << qint64(scenefiles::kAllScenesFileBytes - 1);
    QTest::addRow("amp into a missing folder") << false << qint64(-1);
    QTest::addRow("amx into a missing folder") << true << qint64(-1);
}

void tst_scenefiles::failedWriteKeepsOldFile()
{
    QFETCH(bool, allScenes);
    QFETCH(qint64, faultAfter);

    const QString oldName = allScenes ? QStringLiteral("old.amx") : QStringLiteral("old.amp");
    const QString oldFile = path(oldName);
    const QByteArray old =
        countingBytes(allScenes ? scenefiles::kAllScenesFileBytes : scenefiles::kSceneFileBytes);
    QVERIFY(writeRaw(oldFile, old));
    // The save goes over the old file itself; the other rows aim below it, where no folder can be made
    // whoever runs the test.
    const QString target = faultAfter >= 0 ? oldFile : oldFile + QStringLiteral("/new") + oldName.right(4);
    qint64 passed = 0;
    if (faultAfter >= 0)
        failingdevice::failWritesOf(target, faultAfter, &passed);

    bool ok = true;
    if (allScenes) {
        auto block = std::make_unique<allscenes_block>();
        scenefiles::buildAllScenes(block.get(), markedLive(), 10, {});
        ok = scenefiles::writeAllScenes(target, *block);
    } else {
        ok = scenefiles::writeScene(target, markedScene(-2.0f));
    }
    QVERIFY(!ok);
    // This shows that the write failed at the planned byte and not earlier for some other reason.
    // In the missing-folder rows no fault is armed and the count stays at 0.
    QCOMPARE(passed, std::max(faultAfter, qint64(0)));
    QCOMPARE(readRaw(oldFile), old);
    // No temporary file is left beside it either.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{oldName});
}

void tst_scenefiles::tailLayoutOnDisk()
{
    const tvam_param live = markedLive();
    auto block = std::make_unique<allscenes_block>();
    scenefiles::buildAllScenes(block.get(), live, 6, [](int, tvam_scene *dst) {
        *dst = markedScene(-9.0f);
        return true;
    });
    const QString file = path(QStringLiteral("all.amx"));
    QVERIFY(scenefiles::writeAllScenes(file, *block));
    const QByteArray raw = readRaw(file);

    // Ten scenes of 11908 bytes, the 96-byte system block and a 4-byte slot count make 119180. The
    // file has this length even though only six slots were asked for.
    QCOMPARE(raw.size(), 119180);
    // The first 92 bytes of the system block, as the live image holds them.
    QCOMPARE(raw.mid(119080, 92), bytesOf(live.sys).left(92));
    // The system block starts at 10 * 11908 = 119080 and sceneMask lies 84 bytes into it. Version
    // follows at 92 and the slot count comes right after the block, at 119176.
    QCOMPARE(wordAt(raw, 119164), live.sys.sceneMask);
    // Version is never stored, whatever the live image says.
    QCOMPARE(wordAt(raw, 119172), 0u);
    QCOMPARE(wordAt(raw, 119176), 6u);
}

void tst_scenefiles::buildAllScenes_data()
{
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<uint>("liveMask");
    QTest::addColumn<uint>("readable"); // slots whose read succeeds
    QTest::addColumn<QVector<int>>("reads");
    QTest::addColumn<uint>("fileMask");

    QTest::addRow("ten slots, some stored") << 10 << 0x205u << 0x3FFu << QVector<int>{0, 2, 9} << 0x205u;
    // Slots 6 to 9 are not read, yet their bits stay in the file's mask. Only a read that was
    // tried and failed clears a bit, as in the next row, where slot 1 fails and 0x7 becomes 0x5.
    QTest::addRow("six slots never read past five")
        << 6 << 0x3FFu << 0x3FFu << QVector<int>{0, 1, 2, 3, 4, 5} << 0x3FFu;
    QTest::addRow("failed read drops its bit") << 10 << 0x7u << 0x5u << QVector<int>{0, 1, 2} << 0x5u;
    QTest::addRow("nothing stored") << 10 << 0x0u << 0x3FFu << QVector<int>{} << 0x0u;
    QTest::addRow("slot count beyond the records")
        << 64 << 0xFFFFFFFFu << 0x3FFu << QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 0xFFFFFFFFu;
}

void tst_scenefiles::buildAllScenes()
{
    QFETCH(int, slotCount);
    QFETCH(uint, liveMask);
    QFETCH(uint, readable);
    QFETCH(QVector<int>, reads);
    QFETCH(uint, fileMask);

    tvam_param live = markedLive();
    live.sys.sceneMask = liveMask;
    auto block = std::make_unique<allscenes_block>();
    // The block is filled with 0x77 first, so a record or field that buildAllScenes() does not
    // write itself shows up in the comparisons below.
    std::memset(block.get(), 0x77, sizeof(*block));
    QVector<int> asked;
    scenefiles::buildAllScenes(block.get(), live, slotCount, [&](int n, tvam_scene *dst) {
        asked.append(n);
        // A failed read returns without touching dst, and the record must then hold the default
        // scene.
        if (!(readable & (1u << n)))
            return false;
        *dst = markedScene(-1.0f - n);
        return true;
    });

    QCOMPARE(asked, reads);
    tvam_scene defaults;
    initDefaultScene(&defaults);
    // All ten records are checked, not just those asked for. A slot that was not read, or whose
    // read failed, must hold the default scene and not what was in memory before.
    for (int n = 0; n < scenefiles::kAllScenesRecords; ++n) {
        const bool stored = reads.contains(n) && (readable & (1u << n));
        QCOMPARE(bytesOf(block->scenes[n]), bytesOf(stored ? markedScene(-1.0f - n) : defaults));
    }
    QCOMPARE(block->sys.sceneMask, fileMask);
    // The stored count is capped at the ten records the file has: 64 becomes 10, while 6 stays 6.
    QCOMPARE(block->slotCount, std::min(slotCount, 10));
    QCOMPARE(block->sys.Version, 0u);
    // The live image itself is left alone.
    QCOMPARE(live.sys.sceneMask, liveMask);
}

void tst_scenefiles::slotsToLoad_data()
{
    QTest::addColumn<int>("fileSlots");
    QTest::addColumn<uint>("fileMask");
    QTest::addColumn<int>("ampSlots");
    QTest::addColumn<QVector<int>>("expected");

    // A slot is loaded if its mask bit is set and its number is below the file's count, the
    // amplifier's count and the ten records. 0x242 has bits 1, 6 and 9 set, so a ten-slot
    // amplifier gets those three.
    QTest::addRow("ten-slot file into six-slot amp") << 10 << 0x3FFu << 6 << QVector<int>{0, 1, 2, 3, 4, 5};
    QTest::addRow("six-slot file into ten-slot amp") << 6 << 0x3FFu << 10 << QVector<int>{0, 1, 2, 3, 4, 5};
    QTest::addRow("mask picks the slots") << 10 << 0x242u << 10 << QVector<int>{1, 6, 9};
    QTest::addRow("bits 6..9 into six slots") << 10 << 0x3C0u << 6 << QVector<int>{};
    QTest::addRow("slot count past the records")
        << 1000 << 0xFFFFFFFFu << 1000 << QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    QTest::addRow("negative slot count") << -3 << 0x3FFu << 10 << QVector<int>{};
    QTest::addRow("bits above the records only") << 10 << 0xFFFFFC00u << 10 << QVector<int>{};
}

void tst_scenefiles::slotsToLoad()
{
    QFETCH(int, fileSlots);
    QFETCH(uint, fileMask);
    QFETCH(int, ampSlots);
    QFETCH(QVector<int>, expected);

    auto block = std::make_unique<allscenes_block>();
    std::memset(block.get(), 0, sizeof(*block));
    // The count is written straight into the block because buildAllScenes() would turn 1000 into
    // 10, and the row with a count past the records would then test nothing.
    block->slotCount = fileSlots;
    block->sys.sceneMask = fileMask;
    QCOMPARE(scenefiles::slotsToLoad(*block, ampSlots), expected);
}

SORVANTI_TEST_GUILESS_MAIN(tst_scenefiles)
#include "tst_scenefiles.moc"
