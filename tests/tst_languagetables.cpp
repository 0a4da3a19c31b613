/*
 * Checks the console's text tables and the choice between them: the size and key set of each
 * language, exact texts, the fall-back for absent keys, and how the selected language is stored
 * and read back. The table checks fill a fresh LangTable directly, while the lookup and choice
 * checks go through a LanguageTables object. What these objects share is one QSettings key, which
 * setLangMap writes and a new object reads; initTest removes it, because the cases that start with
 * nothing stored depend on that. Where a log line is part of the expected result, DebugLogOn has
 * to be alive before the code that prints it runs.
 */
#include "languagetables.h"
#include "testfixture.h"

#include <QtTest>

#include <climits>

class tst_languagetables : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;

private slots:
    void settingsStayInTheProcessFolder();
    void tableSizes_data();
    void tableSizes();
    void keySetsAgainstEnglish_data();
    void keySetsAgainstEnglish();
    void tuningCaptions_data();
    void tuningCaptions();
    void texts_data();
    void texts();
    void startsFromStoredChoice_data();
    void startsFromStoredChoice();
    void setLangMap_data();
    void setLangMap();
    void choicePersists();
    void freeFunctionAsksTheInstance();
};

namespace {

// These three must name the same store and key that LanguageTables uses: the tests read back
// through them what setLangMap wrote, and plant values through them for a new object to find.
const char kOrganisation[] = "zizir";
const char kApplication[] = "language";
const char kKey[] = "Start/Language";

// Starts from an empty table, so sizes and keys belong to one language alone, with no fall-back
// mixed in. A type other than English or Chinese ends in the Russian branch, so callers should
// pass one of the three enumerators.
LangTable filledTable(int type)
{
    LangTable table;
    if (type == LanguageTables::English)
        langtables::fillEnglish(table);
    else if (type == LanguageTables::Chinese)
        langtables::fillChinese(table);
    else
        langtables::fillRussian(table);
    return table;
}

// As sets the keys can be subtracted from each other, and the order in which the table lists them
// plays no part.
QSet<QString> keySet(const LangTable &table)
{
    const QStringList keys = table.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

// The suites run with "default.debug=false" (tests/CMakeLists.txt); this turns the console's debug
// lines on while a test checks them with QTest::ignoreMessage, and restores the rules afterwards.
class DebugLogOn {
public:
    // installFilter returns the filter that was active, kept for the destructor and for filter()
    // to call. Only one object may live at a time: a second, nested one would save filter() itself
    // as the previous filter, and filter() would then call itself without end.
    DebugLogOn() { s_previous = QLoggingCategory::installFilter(&filter); }
    // Runs on an early return too, so a failing QCOMPARE does not leave the debug lines on for
    // later tests.
    ~DebugLogOn() { QLoggingCategory::installFilter(s_previous); }

private:
    // Qt calls this for each category, those that exist at installation and those registered
    // later. It is a plain function pointer without a context argument, so the previous filter has
    // to be kept in a static member.
    static void filter(QLoggingCategory *category)
    {
        // The check for null is needed: installFilter already passes the existing categories
        // through this function before it returns, so on first use s_previous has not been
        // assigned yet.
        if (s_previous)
            s_previous(category);
        // Comes after the previous filter, which applies the logging rules and would otherwise
        // switch the category off again. Only the category of plain qDebug() is touched, and only
        // its debug level.
        if (qstrcmp(category->categoryName(), "default") == 0)
            category->setEnabled(QtDebugMsg, true);
    }
    static QLoggingCategory::CategoryFilter s_previous;
};
QLoggingCategory::CategoryFilter DebugLogOn::s_previous = nullptr;

} // namespace

// The choice is kept in this process's own folder, so that suites running side by side never see each
// other's language, and none writes the user's own settings.
void tst_languagetables::settingsStayInTheProcessFolder()
{
    const QString folder = testfixture::processFolder();
    QVERIFY(!folder.isEmpty());
    QCOMPARE(QDir::homePath(), folder);

    // Goes through the shared instance, which keeps Russian after this test: initTest clears the
    // stored key but not the language of a living object. Later tests therefore build their own
    // LanguageTables or set the instance's language first.
    LanguageTables::instance().setLangMap(LanguageTables::Russian);
    const QSettings store(kOrganisation, kApplication);
    // The added slash makes this a test for being inside the folder: without it, a folder named
    // "run1" would also accept a path in its neighbour "run12".
    QVERIFY2(store.fileName().startsWith(folder + QLatin1Char('/')), qPrintable(store.fileName()));
    QCOMPARE(store.value(kKey).toInt(), int(LanguageTables::Russian));
    // QSettings objects for the same store share their values within a process, so the line above
    // can pass before anything is on disk. The file is written later from the event loop, which
    // QTRY_VERIFY2 keeps running while it waits.
    QTRY_VERIFY2(QFileInfo::exists(store.fileName()), qPrintable(store.fileName()));
}

// Puts the store back to "nothing chosen", so that a new LanguageTables does not pick up the
// language an earlier test or data row left behind.
void tst_languagetables::initTest()
{
    QSettings settings(kOrganisation, kApplication);
    settings.remove(kKey);
    settings.sync();
}

// The sizes agree with the differences in keySetsAgainstEnglish_data: Chinese lacks 2 English keys
// and adds 2, so 239 - 2 + 2 = 239. A caption added to a table changes its number here, and one
// added to a single language changes the key differences as well.
void tst_languagetables::tableSizes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addRow("English") << int(LanguageTables::English) << 239;
    QTest::addRow("Chinese") << int(LanguageTables::Chinese) << 239;
    QTest::addRow("Russian") << int(LanguageTables::Russian) << 183;
}

void tst_languagetables::tableSizes()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QCOMPARE(filledTable(type).size(), size);
}

// Lists each table's exact differences from English, so a known gap passes while a new gap, or a
// gap that has been filled, fails until the row is changed.
void tst_languagetables::keySetsAgainstEnglish_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("absent"); // English keys the table lacks
    QTest::addColumn<QStringList>("added");  // keys only the table has

    QTest::addRow("Chinese") << int(LanguageTables::Chinese) << QStringList{"scene.Caution", "writeError"}
                             << QStringList{"router.center1", "router.center2"};

    QStringList russianAbsent{"spdifupgrade",
                              "Mix Source",
                              "OFF",
                              "30%",
                              "50%",
                              "80%",
                              "100%",
                              "main.low7",
                              "main.low8",
                              "main.high7",
                              "main.high8",
                              "main.aux7",
                              "main.aux8",
                              "router.rrfull",
                              "router.centerfull",
                              "router.centertw",
                              "router.centermr",
                              "router.centerwf",
                              "router.RoundLeft",
                              "router.RoundRight",
                              "router.high2",
                              "spdif upgrade.title",
                              "not remote file",
                              "OK",
                              "Failed",
                              "Tips",
                              "Warning",
                              "main.restore",
                              "main.restoreOK",
                              "Inactive file",
                              "writeError",
                              "exit.warn"};
    // The scene captions are absent from the Russian table as a group, so their keys are taken
    // from English instead of being written out. With the sizes above, Russian must lack 57 keys
    // (239 - 57 + 1 added = 183): 32 are named in the list, which leaves 25 for this loop.
    const LangTable english = filledTable(LanguageTables::English);
    for (auto it = english.keyBegin(); it != english.keyEnd(); ++it) {
        if (it->startsWith(QLatin1String("scene.")))
            russianAbsent << *it;
    }
    QTest::addRow("Russian") << int(LanguageTables::Russian) << russianAbsent << QStringList{"router.rrhigh"};
}

void tst_languagetables::keySetsAgainstEnglish()
{
    QFETCH(int, type);
    QFETCH(QStringList, absent);
    QFETCH(QStringList, added);
    const QSet<QString> english = keySet(filledTable(LanguageTables::English));
    const QSet<QString> table = keySet(filledTable(type));
    // subtract() changes the set it is called on, so it works on a copy and both originals stay
    // whole for the opposite difference below. Both directions are needed: a key renamed in one
    // table leaves the size unchanged but shows up once as absent and once as added.
    QCOMPARE(QSet<QString>(english).subtract(table), QSet<QString>(absent.begin(), absent.end()));
    QCOMPARE(QSet<QString>(table).subtract(english), QSet<QString>(added.begin(), added.end()));
}

// The undo, A/B, check, EQ import, refused-value and firmware backup captions: every one in all three
// languages, translated, and with the placeholders its text is filled in by wherever the English one has
// them.
void tst_languagetables::tuningCaptions_data()
{
    // The list is written by hand: a new caption of this kind is checked for translation and
    // placeholders only once its key is added here.
    QTest::addColumn<QString>("key");
    const char *const keys[] = {"undo",
                                "redo",
                                "keepA",
                                "compareAB",
                                "checkAmp",
                                "history.sendFailed",
                                "check.readFailed",
                                "check.channel",
                                "check.field",
                                "check.screen",
                                "check.amplifier",
                                "check.none",
                                "check.slot",
                                "check.send",
                                "check.take",
                                "check.system",
                                "check.sub",
                                "check.on",
                                "check.off",
                                "check.source",
                                "check.mainLevel",
                                "check.mainOn",
                                "check.inputLevel",
                                "check.inputOn",
                                "check.level",
                                "check.delay",
                                "check.phase",
                                "check.outputOn",
                                "check.bypass",
                                "check.speaker",
                                "check.hpf",
                                "check.lpf",
                                "check.band",
                                "check.mixOn",
                                "check.mixLevel",
                                "check.subOn",
                                "check.subSource",
                                "check.subGain",
                                "check.subRecord",
                                "importEq",
                                "eqimport.title",
                                "eqimport.refused",
                                "eqimport.line",
                                "eqimport.more",
                                "eqimport.unreadable",
                                "eqimport.noFilters",
                                "eqimport.notPeaking",
                                "eqimport.tooMany",
                                "eqimport.badLine",
                                "eqimport.missing",
                                "eqimport.outOfRange",
                                "sound.fileRefused",
                                "sound.sendRefused",
                                "sound.preset",
                                "sound.channel",
                                "sound.gain",
                                "sound.filterType",
                                "sound.line",
                                "sound.whole",
                                "sound.finite",
                                "eqimport.twoWays",
                                "eqimport.channelSection",
                                "eqimport.otherCommand",
                                "eqimport.preamp",
                                "upgrade.backupSaved",
                                "upgrade.backupFolder",
                                "upgrade.backupRead",
                                "upgrade.backupWrite",
                                "upgrade.notRead",
                                "upgrade.presetsDiffer",
                                "upgrade.restored",
                                "upgrade.restoreFailed",
                                "upgrade.compareFailed"};
    // addRow takes a printf format, so the key is passed as an argument and a percent sign in it
    // could not be read as a conversion.
    for (const char *key : keys)
        QTest::addRow("%s", key) << QString::fromLatin1(key);
}

void tst_languagetables::tuningCaptions()
{
    QFETCH(QString, key);
    // Reads the raw table and not getLangText, whose fall-back would return the English text for
    // an untranslated key and hide the gap.
    const QString english = filledTable(LanguageTables::English).value(key);
    QVERIFY(!english.isEmpty());
    for (int type : {LanguageTables::Chinese, LanguageTables::Russian}) {
        const LangTable table = filledTable(type);
        // Asked separately because value() gives an empty string for an absent key too; this way a
        // missing entry is reported apart from an empty one, with the number of the language.
        QVERIFY2(table.contains(key), qPrintable(QStringLiteral("table %1").arg(type)));
        QVERIFY(!table.value(key).isEmpty());
        // Catches an entry that was copied over from English and left untranslated.
        QVERIFY(table.value(key) != english);
        // Compared in both directions: a placeholder lost in translation would drop a value from
        // the message, and one that English does not have would stay visible as "%2". Only %1 and
        // %2 are compared, so a caption with a third placeholder needs the list extended.
        for (const QLatin1String placeholder : {QLatin1String("%1"), QLatin1String("%2")})
            QCOMPARE(table.value(key).contains(placeholder), english.contains(placeholder));
    }
}

// Texts are compared to the last character, trailing spaces and line breaks included, so a change
// of wording in a table needs the same change here.
void tst_languagetables::texts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    // The table lacks key: it is logged, and the English text comes back (the key when English lacks it
    // too).
    QTest::addColumn<bool>("missing");

    // The placeholders are expected back unfilled: getLangText returns the stored text, and
    // putting in the version numbers is left to the caller.
    const QString aboutInfo = QStringLiteral("Build July 20 2020 10:10:08\r\n\r\nPC Version: V%1\r\n\r\n"
                                             "DSP Version:%2-DSP V%3.%4.%5\r\n\r\n");
    const int en = LanguageTables::English;
    const int zh = LanguageTables::Chinese;
    const int ru = LanguageTables::Russian;

    QTest::addRow("en peqmode") << en << "main.peqmode"
                                << "PEGMode" << false;
    QTest::addRow("en deleteinfo") << en << "scene.deleteinfo"
                                   << "Are Sure To Delete This Scene ??? " << false;
    QTest::addRow("en exit.warn") << en << "exit.warn"
                                  << "The scene has not been saved. Exiting will lose the current scene "
                                     "data. Do you want to continue?"
                                  << false;
    QTest::addRow("en about.info") << en << "about.info" << aboutInfo << false;
    // A key that English lacks although Chinese has it: the result is the key itself, with no
    // search through the other languages.
    QTest::addRow("en center1") << en << "router.center1"
                                << "router.center1" << true;

    QTest::addRow("zh options") << zh << "options" << QStringLiteral("选项") << false;
    QTest::addRow("zh player") << zh << "player"
                               << "DSD" << false;
    QTest::addRow("zh restoreOK") << zh << "main.restoreOK" << QStringLiteral("恢复出厂设置完成!\n") << false;
    QTest::addRow("zh exit.warn") << zh << "exit.warn"
                                  << QStringLiteral("当前场景尚未保存，退出将丢失数据，是否退出?") << false;
    QTest::addRow("zh center1") << zh << "router.center1" << QStringLiteral("中置1") << false;
    QTest::addRow("zh about.info") << zh << "about.info" << aboutInfo << false;
    // Here the English text differs from the key, which proves that it came from the English
    // table. In a row such as "ru Mix Source" the two are the same, so that row cannot tell the
    // two fall-backs apart.
    QTest::addRow("zh writeError") << zh << "writeError"
                                   << "Write error on output file!" << true;
    QTest::addRow("zh scene.Caution") << zh << "scene.Caution"
                                      << "Caution" << true;
    QTest::addRow("zh unknown key") << zh << "no such key"
                                    << "no such key" << true;

    QTest::addRow("ru about") << ru << "about" << QStringLiteral("О программе") << false;
    QTest::addRow("ru about.ok") << ru << "about.ok" << QStringLiteral("ОК") << false;
    QTest::addRow("ru linkx") << ru << "main.linkx"
                              << "Link X" << false;
    QTest::addRow("ru gp2") << ru << "delay.gp2"
                            << "GP1" << false;
    QTest::addRow("ru rlfull") << ru << "router.rlfull"
                               << "CENTER2" << false;
    QTest::addRow("ru rrhigh") << ru << "router.rrhigh"
                               << "CENTER1" << false;
    QTest::addRow("ru updateok") << ru << "upgrade.updateok"
                                 << "update ok!!!" << false;
    QTest::addRow("ru about.info") << ru << "about.info" << aboutInfo << false;
    QTest::addRow("ru scene.title") << ru << "scene.title"
                                    << "Scenes Manager" << true;
    QTest::addRow("ru scene.Load File") << ru << "scene.Load File"
                                        << "Load File" << true;
    QTest::addRow("ru spdif upgrade.title") << ru << "spdif upgrade.title"
                                            << "Remote Upgrade" << true;
    QTest::addRow("ru main.high7") << ru << "main.high7"
                                   << "Hi 7" << true;
    QTest::addRow("ru rrfull") << ru << "router.rrfull"
                               << "RR FULL" << true;
    QTest::addRow("ru Mix Source") << ru << "Mix Source"
                                   << "Mix Source" << true;
    QTest::addRow("ru Tips") << ru << "Tips"
                             << "Tips" << true;
    // Not in Russian and not in English, only in Chinese. The fall-back goes to English alone, so
    // the key comes back and not the Chinese caption.
    QTest::addRow("ru center1, Chinese only") << ru << "router.center1"
                                              << "router.center1" << true;
    QTest::addRow("ru unknown key") << ru << "no such key"
                                    << "no such key" << true;
}

void tst_languagetables::texts()
{
    QFETCH(int, type);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, missing);
    LanguageTables tables;
    tables.setLangMap(type);
    // Switched on only after setLangMap, so that the lookup's log line is printed without the one
    // from selecting the language.
    DebugLogOn log;
    // ignoreMessage also makes the line mandatory: the test fails if it does not appear, so a
    // fall-back that stopped logging would be noticed even with the right text returned.
    if (missing)
        QTest::ignoreMessage(QtDebugMsg, qPrintable("find language field [" + key + "] failed!!!"));
    QCOMPARE(tables.getLangText(key), text);
}

// The valid numbers are 0 to 2. The rows 3 and -1 lie just outside either end, and 7 further away;
// all of them must start in English.
void tst_languagetables::startsFromStoredChoice_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("options"); // the text of "options" in the selected table

    QTest::addRow("nothing stored") << QVariant() << 0 << "Options";
    QTest::addRow("English") << QVariant(0) << 0 << "Options";
    QTest::addRow("Chinese") << QVariant(1) << 1 << QStringLiteral("选项");
    QTest::addRow("Russian") << QVariant(2) << 2 << QStringLiteral("Опции");
    QTest::addRow("7") << QVariant(7) << 0 << "Options";
    QTest::addRow("3") << QVariant(3) << 0 << "Options";
    QTest::addRow("-1") << QVariant(-1) << 0 << "Options";
}

void tst_languagetables::startsFromStoredChoice()
{
    QFETCH(QVariant, stored);
    QFETCH(int, selected);
    QFETCH(QString, options);
    // An invalid QVariant leaves the store as initTest left it, which stands for a first start.
    // Storing a default value here would turn that row into the "English" one.
    if (stored.isValid()) {
        QSettings settings(kOrganisation, kApplication);
        settings.setValue(kKey, stored);
        settings.sync();
    }
    // The number as stored, before any correction: in the row "7" the first log line must end in 7
    // although the selected language is 0.
    const int read = stored.isValid() ? stored.toInt() : 0;

    DebugLogOn log;
    // Both expectations are set up before the object exists, because the constructor does the
    // reading and logging. The texts must match exactly, the numbers 57 and 50 included.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("getLangMapType 57 %1").arg(read)));
    // The second line is expected only when the stored number is usable. For 7 the test asks just
    // for "getLangMapType 57 7", and the checks below show that English was selected.
    if (read == selected)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("setLangMap 50 %1").arg(selected)));
    LanguageTables tables;

    QCOMPARE(tables.getLangText("options"), options);
    // The constructor also writes its selection back, so a stored 7 becomes 0. The comparison is
    // between QVariants because toInt() gives 0 for an absent key too, and the row "nothing
    // stored" would then pass without any write.
    QCOMPARE(QSettings(kOrganisation, kApplication).value(kKey), QVariant(selected));
}

// Out-of-range numbers must select English, not keep the current language; -1 and INT_MIN cover
// the negative side, where a check of the upper bound alone would let them through.
void tst_languagetables::setLangMap_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("about");

    QTest::addRow("0") << 0 << 0 << "About";
    QTest::addRow("1") << 1 << 1 << QStringLiteral("关于");
    QTest::addRow("2") << 2 << 2 << QStringLiteral("О программе");
    QTest::addRow("3") << 3 << 0 << "About";
    QTest::addRow("7") << 7 << 0 << "About";
    QTest::addRow("-1") << -1 << 0 << "About";
    QTest::addRow("INT_MIN") << INT_MIN << 0 << "About";
}

void tst_languagetables::setLangMap()
{
    QFETCH(int, type);
    QFETCH(int, selected);
    QFETCH(QString, about);
    LanguageTables tables;
    // Without this, the rows expecting English would pass even if setLangMap did nothing, since a
    // new object already starts there. For 7 the table goes from 1 to 0; for 1 it goes from 2 to
    // 1.
    tables.setLangMap(selected == 1 ? 2 : 1); // start away from the expected table
    tables.setLangMap(type);
    // The text, the reported type and the stored number are checked separately, because each could
    // be left at the old language while the others move on.
    QCOMPARE(tables.getLangText("about"), about);
    QCOMPARE(tables.getLangMapType(), selected);
    QCOMPARE(QSettings(kOrganisation, kApplication).value(kKey).toInt(), selected);
}

// Imitates a restart within one process: the first object is gone at the end of the inner block,
// so the second can learn of the choice only from the store. The first text check relies on
// initTest having removed the key.
void tst_languagetables::choicePersists()
{
    {
        LanguageTables tables;
        QCOMPARE(tables.getLangText("scene.title"), QStringLiteral("Scenes Manager"));
        tables.setLangMap(LanguageTables::Chinese);
    }
    QCOMPARE(QSettings(kOrganisation, kApplication).value(kKey).toInt(), 1);
    LanguageTables restarted;
    QCOMPARE(restarted.getLangText("scene.title"), QStringLiteral("场景管理"));
}

// Changes the language through the instance and watches the free function follow, twice, so a
// function with a table of its own, or one that kept its first answer, would fail. The language is
// set before each lookup because the instance may still hold what an earlier test selected.
void tst_languagetables::freeFunctionAsksTheInstance()
{
    LanguageTables &tables = LanguageTables::instance();
    QCOMPARE(&LanguageTables::instance(), &tables);
    tables.setLangMap(LanguageTables::Russian);
    QCOMPARE(getLangText("source"), QStringLiteral("Главный вход"));
    tables.setLangMap(LanguageTables::English);
    QCOMPARE(getLangText("source"), QStringLiteral("Source"));
}

// The class with Q_OBJECT is declared in this .cpp, so the moc output has to be included here,
// after the full declaration; without it the test's meta-object would be missing at link time.
SORVANTI_TEST_MAIN(tst_languagetables)
#include "tst_languagetables.moc"
