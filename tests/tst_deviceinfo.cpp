/*
 * Checks what is known of each device model from its id, the text of the about box, and the saving
 * of the live parameter image to q7.dat. The model tests compare lookups by id with a hand-written
 * table, while the predicates without arguments read the id and input source from liveParam(), so
 * tests write those first. That live image and the current channel counts are shared by all tests,
 * which is why the test of the initial counts must run first. Each test gets its own temporary
 * program folder, so files left by one cannot affect the next.
 */
#include "failingdevice.h"
#include "storage/programfolder.h"
#include "testfixture.h"
#include "upgrade/firmwareupgrade.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/tvamparam.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>

class tst_deviceinfo : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;
    // This and initTest are overrides declared outside the slots section, so Qt Test does not list
    // them as tests of their own.
    void cleanupTest() override;

private slots:
    void countsStartAtModelZero(); // before anything sets them, so it runs first
    void modelFacts_data();
    void modelFacts();
    void tableHoldsEveryModel();
    void sourcePredicates_data();
    void sourcePredicates();
    void aboutText_data();
    void aboutText();
    void imageFile();
    void saveFailureKeepsOldImage_data();
    void saveFailureKeepsOldImage();

private:
    // Owned by the fixture: created in initTest, deleted in cleanupTest and null in between.
    QTemporaryDir *m_dir = nullptr;
};

void tst_deviceinfo::initTest()
{
    // Each test starts without a q7.dat.
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    setProgramFolderOverride(m_dir->path());
}

// Undoes what a test may have left behind even if it stopped half-way. The program folder is
// pointed elsewhere before the directory goes, so the override never names a deleted folder.
void tst_deviceinfo::cleanupTest()
{
    failingdevice::healAll();
    setProgramFolderOverride(testfixture::programFolder());
    // Deleting the QTemporaryDir also removes the folder on disk with everything in it.
    delete m_dir;
    m_dir = nullptr;
}

// The first two checks see the counts before any call has set them, so they hold only while this
// test runs first. Going back to id 0 at the end leaves 12 and 8 for the tests that follow.
void tst_deviceinfo::countsStartAtModelZero()
{
    QCOMPARE(currentOutputChannelCount(), 12);
    QCOMPARE(currentInputCount(), 8);

    applyModelChannelCounts(0x4800A431);
    QCOMPARE(currentOutputChannelCount(), 8);
    QCOMPARE(currentInputCount(), 4);
    applyModelChannelCounts(0);
    QCOMPARE(currentOutputChannelCount(), 12);
    QCOMPARE(currentInputCount(), 8);
}

namespace {

// What the console knew of each model before the model table, written out from the four tables it
// replaced: names, families, aux and optical inputs, six-slot and reduced-low models (device facts),
// the source lists and sub-output models (top bar), the serviced models (main window's device check)
// and the firmware file-name parts (firmware window).
struct modelExpect {
    uint32_t modelId;
    const char *name;
    // In all rows below, the family fixes the channel counts, inputs before outputs: 0 has 4 and
    // 6, 1 has 4 and 8, 2 has 6 and 8, 3 has 6 and 12, 4 has 6 and 10, 5 has 8 and 12.
    int family;
    int inputs;
    int outputs;
    int presetSlots;
    // Expected of both HasAuxInput and AuxSelected, which agree in modelFacts because it selects
    // the low-level source.
    bool aux;
    bool optical;
    bool reducedLow;
    QVector<int> sources;
    bool subOutput;
    bool serviced;
    const char *firmwarePart; // followed by the minor version; empty: any name is taken
};

// Must stay above the tables: these are initialised at run time in the order written, and their
// rows copy this vector.
const QVector<int> kAllSources = {0, 1, 2, 3, 4};

// clang-format off
const modelExpect kTableRows[] = {
    {0x22EDAA01, "ZOBA",               5, 8, 12, 10, false, true,  false, kAllSources,  false, false, "ZOBA_APP_V1."},
    {0x4800A331, "PRC-QE7",            1, 4, 8,  6,  true,  false, false, {0, 1, 2},    false, true,  "PRC-QE7_APP_V1."},
    {0x4800A332, "R5PRCJJ/T3PRC",      1, 4, 8,  6,  true,  false, false, {0, 1, 2, 4}, false, true,  "R5PRCJJ_APP_V1."},
    {0x4800A431, "UBVex-2.5TN",        1, 4, 8,  6,  true,  false, false, {0, 1, 2},    false, false, "UBVex-2.5TN_APP_V1."},
    {0x4800A501, "TOBRAN417",          1, 4, 8,  10, false, true,  false, {0},          false, false, "TOBRAN417_APP_V1."},
    {0x4800B131, "QUMBA260",           1, 4, 8,  10, false, false, false, {0, 1, 2},    false, false, "QUMBA260_APP_V1."},
    {0x68000001, "KM-35.4R2",          2, 6, 8,  10, false, true,  false, kAllSources,  false, false, "KM-35.4R2_APP_V1."},
    {0x6800A001, "YLPRC B-3.40QX MAX", 2, 6, 8,  10, false, true,  false, kAllSources,  false, false, ""},
    {0x6800A002, "YLPRC3-5MAX",        2, 6, 8,  10, false, true,  false, kAllSources,  false, false, ""},
    {0x6800AA01, "KM-35.4R2",          2, 6, 8,  10, false, true,  false, kAllSources,  false, false, "KM-35.4R2_APP_V1."},
    {0x6800AB01, "PRC-3K",             2, 6, 8,  10, false, true,  false, kAllSources,  false, false, ""},
    {0x6800AB02, "PRC-3.5R1",          2, 6, 8,  10, false, true,  false, kAllSources,  false, false, ""},
    {0x6800B131, "QUMBA360",           2, 6, 8,  10, false, true,  false, kAllSources,  false, false, "QUMBA360_APP_V1."},
    {0x6A00A331, "PRC-QE8",            4, 6, 10, 10, false, true,  false, kAllSources,  false, true,  "PRC-QE8_APP_V1."},
    {0x6A00A332, "PRC-QE14",           4, 6, 10, 10, false, true,  false, kAllSources,  true,  true,  "PRC-QE14_APP_V1."},
    {0x6A00A431, "UbVex-3.12TN",       4, 6, 10, 10, true,  true,  false, kAllSources,  true,  false, "UBVex-3.12TN_APP_V1."},
    {0x6A00B131, "QUMBA312",           4, 6, 10, 10, false, true,  false, kAllSources,  false, false, "QUMBA312_APP_V1."},
    {0x6A00D031, "VEKT-F14",           4, 6, 10, 10, false, true,  false, kAllSources,  false, false, "VEKT-F14_APP_V1."},
    {0x6AEDD031, "VEKT-WQN3.12",       4, 6, 10, 10, false, true,  false, kAllSources,  false, false, "VEKT-WQN3.12_APP_V1."},
    {0x6C00A001, "YLPRC B-5.40QX MAX", 3, 6, 12, 10, false, true,  false, kAllSources,  false, false, ""},
    {0x8C00AA01, "KM-35.6PRC",         5, 8, 12, 10, false, true,  true,  kAllSources,  false, false, "KM-35.6PRC_APP_V1."},
    {0x8C00AA02, "KM-35.6R1",          5, 8, 12, 10, false, true,  false, kAllSources,  true,  false, "KM-35.6R1_APP_V1."},
};

// Ids outside the table keep the facts of their family; id 0 (nothing read yet) also has the sub output.
const modelExpect kOtherIds[] = {
    {0x00000000, "", 5, 8, 12, 10, false, true, false, kAllSources, true,  false, ""},
    {0x46001234, "", 0, 4, 6,  10, false, true, false, kAllSources, false, false, ""},
    {0x4800A333, "", 1, 4, 8,  10, false, true, false, kAllSources, false, false, ""},
    {0x6A00A430, "", 4, 6, 10, 10, false, true, false, kAllSources, false, false, ""},
    {0x6C000000, "", 3, 6, 12, 10, false, true, false, kAllSources, false, false, ""},
    {0xFFFFFFFF, "", 5, 8, 12, 10, false, true, false, kAllSources, false, false, ""},
};
// clang-format on

} // namespace

// Rows are passed to the test as pointers. The tables live as long as the program, so the pointers
// stay valid after the _data function returns.
Q_DECLARE_METATYPE(const modelExpect *)

void tst_deviceinfo::modelFacts_data()
{
    QTest::addColumn<const modelExpect *>("expect");
    for (const modelExpect &row : kTableRows)
        QTest::addRow("%08X %s", row.modelId, row.name) << &row;
    // Some of these ids are one away from a known model, such as 0x4800A333 after 0x4800A332. They
    // show that a near miss gets the family's facts and not the neighbour's.
    for (const modelExpect &row : kOtherIds)
        QTest::addRow("%08X outside the table", row.modelId) << &row;
}

void tst_deviceinfo::modelFacts()
{
    QFETCH(const modelExpect *, expect);
    const uint32_t id = expect->modelId;

    QCOMPARE(ModelName(id), QString::fromLatin1(expect->name));
    QCOMPARE(channelFamilyIndex(id), expect->family);
    QCOMPARE(inputCountOf(id), expect->inputs);
    QCOMPARE(outputChannelCountOf(id), expect->outputs);
    QCOMPARE(presetSlotCount(id), expect->presetSlots);
    QCOMPARE(inputSourcesOf(id), expect->sources);
    QCOMPARE(hasSubOutput(id), expect->subOutput);
    QCOMPARE(isServicedModel(id), expect->serviced);
    // The name part ends in the firmware's minor version number.
    const QString part = QString::fromLatin1(expect->firmwarePart);
    // The version's second-lowest byte is the minor number: 0x00010705 gives 7, so PRC-QE7 expects
    // "PRC-QE7_APP_V1.7".
    QCOMPARE(requiredFirmwareNamePart(id, 0x00010705), part.isEmpty() ? QString() : part + QLatin1Char('7'));

    // The four predicates below take no id and read the live image, so both fields must be set
    // before they are called.
    liveParam()->sys.modelId = id;
    liveParam()->sys.inSrc = SrcLowLevel;
    QCOMPARE(HasAuxInput(), expect->aux);
    QCOMPARE(AuxSelected(), expect->aux);
    QCOMPARE(HasOpticalInput(), expect->optical);
    QCOMPARE(ReducedLowSelected(), expect->reducedLow);
}

void tst_deviceinfo::tableHoldsEveryModel()
{
    // The rows above are the whole table, in its order, and no id outside it sneaks in.
    QVector<uint32_t> expected;
    for (const modelExpect &row : kTableRows)
        expected.append(row.modelId);
    // The order counts as well as the content, so a model added to the program's table needs its
    // row at the same place in kTableRows.
    QCOMPARE(knownModelIds(), expected);
    for (const modelExpect &row : kOtherIds)
        QVERIFY(!findModelRow(row.modelId));
}

// Varies the source as well as the model, which modelFacts does not. Here 0 is the high-level
// source, 1 the low-level and 2 bluetooth, and only source 1 makes a predicate true.
void tst_deviceinfo::sourcePredicates_data()
{
    QTest::addColumn<uint>("modelId");
    QTest::addColumn<int>("inSrc");
    QTest::addColumn<bool>("auxSelected");
    QTest::addColumn<bool>("reducedLow");

    QTest::addRow("aux model, low source") << 0x4800A431u << 1 << true << false;
    QTest::addRow("aux model, high source") << 0x4800A431u << 0 << false << false;
    QTest::addRow("aux model, bluetooth") << 0x6A00A431u << 2 << false << false;
    QTest::addRow("other aux model, low source") << 0x6A00A431u << 1 << true << false;
    QTest::addRow("reduced model, low source") << 0x8C00AA01u << 1 << false << true;
    QTest::addRow("reduced model, high source") << 0x8C00AA01u << 0 << false << false;
    // This id differs from the reduced model only in its last digit and belongs to the same
    // family, so the predicate has to go by the exact id.
    QTest::addRow("sibling model, low source") << 0x8C00AA02u << 1 << false << false;
    QTest::addRow("no device, low source") << 0u << 1 << false << false;
}

void tst_deviceinfo::sourcePredicates()
{
    QFETCH(uint, modelId);
    QFETCH(int, inSrc);
    QFETCH(bool, auxSelected);
    QFETCH(bool, reducedLow);

    liveParam()->sys.modelId = modelId;
    liveParam()->sys.inSrc = inSrc;
    QCOMPARE(AuxSelected(), auxSelected);
    QCOMPARE(ReducedLowSelected(), reducedLow);
}

void tst_deviceinfo::aboutText_data()
{
    QTest::addColumn<uint>("modelId");
    QTest::addColumn<uint>("version");
    QTest::addColumn<QString>("dspLine");

    // Each version byte is printed in decimal: 0x01, 0x0A and 0x03 become 1.10.3.
    QTest::addRow("known model") << 0x6800AA01u << 0x00010A03u << "DSP Version:KM-35.4R2 DSP V1.10.3";
    // Without a known name the line simply leaves it out, and the space before "DSP" stays.
    QTest::addRow("unknown model") << 0x12345678u << 0x00010A03u << "DSP Version: DSP V1.10.3";
    QTest::addRow("nothing read") << 0u << 0u << "DSP Version: DSP V0.0.0";
    // Only the low three bytes are the version; a stray top byte must not leak into the major.
    QTest::addRow("full bytes") << 0x6A00D031u << 0xAAFFFEFDu << "DSP Version:VEKT-F14 DSP V255.254.253";
}

void tst_deviceinfo::aboutText()
{
    QFETCH(uint, modelId);
    QFETCH(uint, version);
    QFETCH(QString, dspLine);

    liveParam()->sys.modelId = modelId;
    liveParam()->sys.Version = version;
    const QString text = AboutText();

    // The build stamp changes with each build, so only its shape is checked, with a day below 10
    // padded by a space. The PC version is matched literally, so raising it means editing this
    // pattern.
    const QRegularExpression form(
        QStringLiteral("^Build \\[[A-Z][a-z]{2} [ \\d]\\d \\d{4} \\d{2}:\\d{2}:\\d{2}\\]"
                       "\r\n\r\nPC Version: V1\\.0\\.96\r\n\r\n(.*)\r\n\r\n$"));
    const QRegularExpressionMatch match = form.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    QCOMPARE(match.captured(1), dspLine);
}

void tst_deviceinfo::imageFile()
{
    // A longer file from before must not keep a tail beyond the image.
    const QString path = m_dir->filePath(QStringLiteral("q7.dat"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(20000, '\x5A'));
    }

    auto *bytes = reinterpret_cast<unsigned char *>(liveParam());
    // Since 7 is odd, i * 7 + 3 cut to a byte runs through all 256 values before repeating: 3, 10,
    // 17 and so on. A block that was shifted or written twice would therefore usually show.
    for (int i = 0; i < kParamBytes; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);

    QVERIFY(SaveImageFile());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // readAll returns the whole file, so this compares the length along with the content and
    // catches a tail left from the longer file.
    QCOMPARE(file.readAll(), QByteArray(reinterpret_cast<const char *>(liveParam()), kParamBytes));
}

void tst_deviceinfo::saveFailureKeepsOldImage_data()
{
    QTest::addColumn<qint64>("faultAfter"); // bytes the disk takes before it fails; -1: the folder is missing

    // The two fault points are the middle of the image and one byte short of its end, where almost
    // everything has already been written.
    QTest::addRow("fails half-way") << qint64(kParamBytes / 2);
    QTest::addRow("fails at the last byte") << qint64(kParamBytes - 1);
    QTest::addRow("folder missing") << qint64(-1);
}

// A save that fails must report it, leave the earlier q7.dat untouched and clean up after itself.
// The same checks serve both kinds of failure: a disk that stops taking bytes and a folder that
// cannot exist.
void tst_deviceinfo::saveFailureKeepsOldImage()
{
    QFETCH(qint64, faultAfter);

    // The image of an earlier session, and a live image that differs from it in every byte.
    const QString path = m_dir->filePath(QStringLiteral("q7.dat"));
    const QByteArray old(kParamBytes, '\x5A');
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(old), qint64(old.size()));
    }
    // 0xA5 differs from the old file's 0x5A, so even one byte of the new image reaching q7.dat is
    // noticed.
    std::memset(liveParam(), 0xA5, kParamBytes);

    qint64 passed = 0;
    QStringList files = {QStringLiteral("q7.dat")};
    if (faultAfter >= 0) {
        failingdevice::failWritesOf(path, faultAfter, &passed);
    } else {
        // A folder below a plain file can never be created, whoever runs the test.
        const QString blocker = m_dir->filePath(QStringLiteral("plain"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        files.prepend(QStringLiteral("plain")); // listed by name
        // From here on saving aims at the impossible folder, while path still names the old image
        // in the temporary one, which must survive.
        setProgramFolderOverride(blocker + QStringLiteral("/sub"));
    }
    QVERIFY(!SaveImageFile());
    // Shows that the planted fault was really reached and the save did not fail earlier for
    // another reason. In the missing-folder row, max(-1, 0) expects the counter to stay at 0.
    QCOMPARE(passed, std::max(faultAfter, qint64(0)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    // No temporary file is left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), files);
}

SORVANTI_TEST_MAIN(tst_deviceinfo)
#include "tst_deviceinfo.moc"
