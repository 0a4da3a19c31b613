/*
 * Checks which channels the link tables tie together, and how linkX and linkEQ travel to and from
 * config.dat alongside a reserved block. The tables, the output channel count and the program
 * folder are shared state, so initTest points the program at a fresh temporary folder and
 * cleanupTest undoes the folder and any write faults. The file tests mostly write known bytes,
 * load them, change the tables, save, and compare the file word by word with what should be there.
 */
#include "failingdevice.h"
#include "storage/linktables.h"
#include "storage/programfolder.h"
#include "testfixture.h"
#include "usbctrl/deviceinfo.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <climits>

using Table = QVector<int>;

class tst_linktables : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;
    void cleanupTest() override;

private slots:
    void ties_data();
    void ties();
    void loadReadsAllTwelve();
    void unusableFile_data();
    void unusableFile();
    void groupsOutOfRange_data();
    void groupsOutOfRange();
    void reservedCarriedAcrossSaves();
    void saveKeepsChannelsAboveModel();
    void saveFailureKeepsFileAndTables_data();
    void saveFailureKeepsFileAndTables();
    void folderFallsBackWhenUnwritable();

private:
    // Follows m_dir and not the program folder override, so a test that redirects the override can
    // still read the original file.
    QString configPath() const { return m_dir->filePath(QStringLiteral("config.dat")); }
    void writeConfig(const QByteArray &bytes);
    QByteArray readConfig() const;

    // Owned here: created in initTest and deleted in cleanupTest. Deleting it removes the folder,
    // so no file passes from one test to the next.
    QTemporaryDir *m_dir = nullptr;
};

namespace {

void setTable(int32_t *table, const Table &values)
{
    // Clearing first lets a test list only the leading channels; the rest become 0, which means
    // unlinked. The list must not exceed kChannelCount entries.
    std::fill(table, table + kChannelCount, 0);
    std::copy(values.begin(), values.end(), table);
}

Table tableOf(const int32_t *table)
{
    return Table(table, table + kChannelCount);
}

// A 144-byte file with words x (linkX), r (reserved) and e (linkEQ).
QByteArray configBytes(const Table &x, const Table &r, const Table &e)
{
    QByteArray bytes(kConfigFileBytes, '\0');
    auto put = [&bytes](int firstWord, const Table &values) {
        // Words are little-endian whatever the host is. Entry i of a block starts at byte 4 *
        // (firstWord + i), and entries not given keep the zero fill.
        for (int i = 0; i < values.size(); ++i)
            qToLittleEndian<qint32>(values[i], bytes.data() + 4 * (firstWord + i));
    };
    put(kConfigLinkXWord, x);
    put(kConfigReservedWord, r);
    put(kConfigLinkEQWord, e);
    return bytes;
}

// Reads one block of twelve words back, the reverse of configBytes. The bytes must contain the
// whole block, as no length is checked here.
Table wordsOf(const QByteArray &bytes, int firstWord)
{
    Table words;
    for (int i = 0; i < kChannelCount; ++i)
        words.append(qFromLittleEndian<qint32>(bytes.constData() + 4 * (firstWord + i)));
    return words;
}

// Includes negative and extreme values that would become 0 if the block were treated as link
// groups, so a change to it shows up.
const Table kReserved = {0x11111111, -2, 0x7FFFFFFF, INT_MIN, 5, 6, 7, 8, 9, 10, 0x5A5A5A5A, -1};

} // namespace

void tst_linktables::initTest()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    // Each test starts without a config.dat.
    setProgramFolderOverride(m_dir->path());
    // Some tests lower the count to 8 or 10, so it is set back to the full twelve before each one.
    setCurrentOutputChannelCount(kChannelCount);
}

void tst_linktables::cleanupTest()
{
    failingdevice::healAll();
    // The override is moved away before the folder it names is deleted.
    setProgramFolderOverride(testfixture::programFolder());
    delete m_dir;
    m_dir = nullptr;
}

void tst_linktables::writeConfig(const QByteArray &bytes)
{
    QFile file(configPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray tst_linktables::readConfig() const
{
    QFile file(configPath());
    // A file that can't be opened reads as empty, which never equals a full config file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void tst_linktables::ties_data()
{
    QTest::addColumn<Table>("x");
    QTest::addColumn<Table>("eq");
    QTest::addColumn<Table>("btl");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("c");
    QTest::addColumn<Table>("xTied");
    QTest::addColumn<Table>("eqTied");

    // Channel 0 is in group 1 with 2 and 4. Channel 3 is in group 2 and stays out, and the source
    // itself is not listed.
    QTest::addRow("x group") << Table{1, 0, 1, 2, 1} << Table{} << Table{} << 12 << 0 << Table{2, 4}
                             << Table{};
    QTest::addRow("eq group") << Table{} << Table{0, 3, 0, 3, 0, 3} << Table{} << 12 << 5 << Table{}
                              << Table{1, 3};
    // All entries are equal here, but 0 is no group, so equal zeros must not tie channels.
    QTest::addRow("unlinked channels share nothing")
        << Table{} << Table{} << Table{} << 12 << 3 << Table{} << Table{};
    QTest::addRow("source unlinked, others grouped")
        << Table{0, 2, 2} << Table{0, 2, 2} << Table{} << 12 << 0 << Table{} << Table{};
    // A bridge alone ties its partner in both lists, although linkX and linkEQ are empty.
    QTest::addRow("bridge ties both ways")
        << Table{} << Table{} << Table{0, 0, 2, 2} << 12 << 3 << Table{2} << Table{2};
    // Channel 0 gets 1 from the bridge and 5 from its x group, in ascending order. Ties are not
    // followed further: 6 shares an eq group with 1, but is not tied to 0.
    QTest::addRow("bridge and group together") << Table{4, 0, 0, 0, 0, 4} << Table{0, 6, 0, 0, 0, 0, 6}
                                               << Table{1, 1} << 12 << 0 << Table{1, 5} << Table{1};
    // With N = 8, channel 7 is the last that can be a partner and 8 the first that can't, even
    // when the group matches.
    QTest::addRow("channels at and above N excluded")
        << Table{1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1} << Table{2, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2}
        << Table{0, 0, 0, 0, 0, 0, 0, 0, 5, 5} << 8 << 0 << Table{1} << Table{7};
    // The limit applies to the partners and not to the source: channel 11 still finds 0.
    QTest::addRow("source above N still finds partners below")
        << Table{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1} << Table{} << Table{} << 8 << 11 << Table{0} << Table{};
    // Channel 10 is bridged to 11, which is not below N = 10, so nothing is left.
    QTest::addRow("bridge across N") << Table{} << Table{} << Table{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 6} << 10
                                     << 10 << Table{} << Table{};
}

void tst_linktables::ties()
{
    QFETCH(Table, x);
    QFETCH(Table, eq);
    QFETCH(Table, btl);
    QFETCH(int, n);
    QFETCH(int, c);
    QFETCH(Table, xTied);
    QFETCH(Table, eqTied);

    setTable(linkX, x);
    setTable(linkEQ, eq);
    setTable(linkBTL, btl);
    setCurrentOutputChannelCount(n);

    QCOMPARE(xTiedChannels(c), xTied);
    QCOMPARE(eqTiedChannels(c), eqTied);
    // The pairwise checks must agree with the lists for all twelve channels, including those above
    // N and the source itself.
    for (int i = 0; i < kChannelCount; ++i) {
        QCOMPARE(isXTied(c, i), xTied.contains(i));
        QCOMPARE(isEQTied(c, i), eqTied.contains(i));
    }
    // An index just outside the tables on either side must answer false, whichever argument it is.
    QVERIFY(!isXTied(c, -1) && !isXTied(c, kChannelCount) && !isXTied(-1, c) && !isEQTied(kChannelCount, c));
}

void tst_linktables::loadReadsAllTwelve()
{
    const Table x = {1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5};
    const Table e = {6, 5, 4, 3, 2, 1, 0, 6, 5, 4, 3, 2};
    writeConfig(configBytes(x, kReserved, e));
    // A smaller model still reads every entry, so a larger one later finds its groups again.
    setCurrentOutputChannelCount(8);
    // Bridges are not stored in config.dat, so a successful load has to leave this table alone.
    setTable(linkBTL, {1, 1});

    QVERIFY(loadConfigFile());
    QCOMPARE(tableOf(linkX), x);
    QCOMPARE(tableOf(linkEQ), e);
    QCOMPARE(tableOf(linkBTL), (Table{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Loading a good file must not rewrite it.
    QCOMPARE(readConfig(), configBytes(x, kReserved, e));
}

void tst_linktables::unusableFile_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("size");

    QTest::addRow("missing") << false << 0;
    QTest::addRow("empty") << true << 0;
    // One byte short of the full 144: the file is refused as a whole, not read as far as it goes.
    QTest::addRow("143 bytes") << true << 143;
}

void tst_linktables::unusableFile()
{
    QFETCH(bool, exists);
    QFETCH(int, size);

    // First a good file, so the reserved third has something in it that must not leak into the new file.
    writeConfig(configBytes({1}, kReserved, {2}));
    QVERIFY(loadConfigFile());
    if (exists)
        writeConfig(configBytes({3, 3}, kReserved, {4, 4}).left(size));
    else
        QVERIFY(QFile::remove(configPath()));
    setTable(linkBTL, {1, 1});

    // Unlike a good load, a failed one also clears linkBTL, and it replaces the file with a
    // full-size one of zeros, reserved block included.
    QVERIFY(!loadConfigFile());
    const Table zeros(kChannelCount, 0);
    QCOMPARE(tableOf(linkX), zeros);
    QCOMPARE(tableOf(linkEQ), zeros);
    QCOMPARE(tableOf(linkBTL), zeros);
    QCOMPARE(readConfig(), QByteArray(kConfigFileBytes, '\0'));
}

void tst_linktables::groupsOutOfRange_data()
{
    QTest::addColumn<int>("bad");

    // 7 is the first value above the highest group, 6, which the test expects to be kept.
    QTest::addRow("7") << 7;
    QTest::addRow("-1") << -1;
    QTest::addRow("huge") << 0x7FFFFFFF;
    QTest::addRow("most negative") << INT_MIN;
}

void tst_linktables::groupsOutOfRange()
{
    QFETCH(int, bad);

    writeConfig(configBytes({6, bad, 0, bad}, kReserved, {bad, 6, bad, 1}));
    // A bad group does not fail the load. Only that entry becomes 0, and its valid neighbours keep
    // their values.
    QVERIFY(loadConfigFile());
    QCOMPARE(tableOf(linkX), (Table{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(tableOf(linkEQ), (Table{0, 6, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

void tst_linktables::reservedCarriedAcrossSaves()
{
    writeConfig(configBytes({1, 1}, kReserved, {2, 2}));
    QVERIFY(loadConfigFile());

    // Twenty rounds reach every channel in both tables: round % 12 steps through them in order,
    // and steps of 5 also visit all twelve before repeating. The values stay between 0 and
    // kLinkGroupMax.
    for (int round = 0; round < 20; ++round) {
        linkX[round % kChannelCount] = round % (kLinkGroupMax + 1);
        linkEQ[(round * 5) % kChannelCount] = (round + 3) % (kLinkGroupMax + 1);
        QVERIFY(saveConfigFile());
    }
    const QByteArray file = readConfig();
    // The size is checked first because wordsOf relies on a full file.
    QCOMPARE(file.size(), kConfigFileBytes);
    QCOMPARE(wordsOf(file, kConfigReservedWord), kReserved);
    QCOMPARE(wordsOf(file, kConfigLinkXWord), tableOf(linkX));
    QCOMPARE(wordsOf(file, kConfigLinkEQWord), tableOf(linkEQ));
}

void tst_linktables::saveKeepsChannelsAboveModel()
{
    const Table x = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
    const Table e = {6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1};
    writeConfig(configBytes(x, kReserved, e));
    QVERIFY(loadConfigFile());

    setCurrentOutputChannelCount(8);
    // All twelve live entries are cleared, but with 8 channels only the first eight may reach the
    // file. Entries 8 to 11 must keep their loaded groups, 5, 5, 6, 6 in linkX, for a larger
    // model.
    setTable(linkX, Table(kChannelCount, 0));
    setTable(linkEQ, Table(kChannelCount, 0));
    QVERIFY(saveConfigFile());

    const QByteArray file = readConfig();
    QCOMPARE(wordsOf(file, kConfigLinkXWord), (Table{0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 6, 6}));
    QCOMPARE(wordsOf(file, kConfigLinkEQWord), (Table{0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 1, 1}));
    QCOMPARE(wordsOf(file, kConfigReservedWord), kReserved);
}

void tst_linktables::saveFailureKeepsFileAndTables_data()
{
    QTest::addColumn<qint64>("faultAfter"); // bytes the disk takes before it fails; -1: the folder is missing

    QTest::addRow("fails half-way") << qint64(kConfigFileBytes / 2);
    QTest::addRow("fails at the last byte") << qint64(kConfigFileBytes - 1);
    QTest::addRow("folder missing") << qint64(-1);
}

void tst_linktables::saveFailureKeepsFileAndTables()
{
    QFETCH(qint64, faultAfter);

    writeConfig(configBytes({2, 2}, kReserved, {3, 3}));
    QVERIFY(loadConfigFile());
    const QByteArray before = readConfig();

    qint64 passed = 0;
    // The expected listing is in name order, as entryList sorts it, so "plain" goes after
    // "config.dat".
    QStringList files = {QStringLiteral("config.dat")};
    if (faultAfter >= 0) {
        failingdevice::failWritesOf(configPath(), faultAfter, &passed);
    } else {
        // A folder below a plain file can never be created, whoever runs the test.
        const QString blocker = m_dir->filePath(QStringLiteral("plain"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        files.append(QStringLiteral("plain"));
        setProgramFolderOverride(blocker + QStringLiteral("/sub"));
    }
    // An unsaved edit: the failed save must neither write it to the file nor drop it from the
    // table.
    linkX[5] = 4;
    QVERIFY(!saveConfigFile());
    // Shows that the fault struck at the intended byte and the save did not fail earlier for
    // another reason. With the folder missing, -1 becomes 0 because no byte was let through.
    QCOMPARE(passed, std::max(faultAfter, qint64(0)));
    QCOMPARE(tableOf(linkX), (Table{2, 2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(readConfig(), before);
    // No temporary file is left behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), files);

    // The links still reach the file once it can be written again.
    failingdevice::healAll();
    setProgramFolderOverride(m_dir->path());
    QVERIFY(saveConfigFile());
    // Channel 5's group 4, set before the failure, must now be in the file.
    QCOMPARE(wordsOf(readConfig(), kConfigLinkXWord), tableOf(linkX));
}

void tst_linktables::folderFallsBackWhenUnwritable()
{
    QVERIFY(isFolderWritable(m_dir->path()));
    QCOMPARE(chooseDataFolder(m_dir->path()), m_dir->path());
    QVERIFY2(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty(),
             "the writability probe leaves nothing behind");

    const QString blocker = m_dir->filePath(QStringLiteral("plain"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A path below a plain file can't become a folder, so this fails even for a user with full
    // rights.
    const QString unwritable = blocker + QStringLiteral("/sub");
    QVERIFY(!isFolderWritable(unwritable));
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QCOMPARE(chooseDataFolder(unwritable), userFolder);
    // QStandardPaths only names the location, so the chosen folder must also exist by the time it
    // is returned.
    QVERIFY(QFileInfo(userFolder).isDir());
}

SORVANTI_TEST_MAIN(tst_linktables)
#include "tst_linktables.moc"
