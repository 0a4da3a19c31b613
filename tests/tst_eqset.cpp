/*
 * Tests a column of three buttons (mode, reset, bypass) by clicking them or calling its setters
 * and then checking captions, style sheets, state getters and emitted signals. Signal spies are
 * attached after a test has brought the column into its starting state, so they count what the
 * tested step sends. The debug lines logged by clicks are checked too, which needs the logging
 * filter installed before the first test and put back after the last. Other tests change the
 * language under a column in use and compare button geometry with figures worked out from the
 * window size.
 */
#include "consoleresources.h"
#include "eq/eqset.h"
#include "languagetables.h"
#include "testfixture.h"

#include <QtTest>

#include <memory>

// Qt Test runs the private slots in order of declaration, with initTestCase first and
// cleanupTestCase last. A slot named like another plus _data fills the table of rows, and its
// partner runs once per row.
class tst_eqset : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void startsInParametricMode();
    void clicks_data();
    void clicks();
    void bypassShownIsSilent();
    void retranslate_data();
    void retranslate();
    void layout_data();
    void layout();
};

namespace {

// Style sheets are compared as whole strings, so a change of spacing or order in the widget's
// style sheet also has to be made here.
const QString kButtonStyle =
    "QPushButton{border-image:url(:/res/imgs/hui1.png);color:white;border-radius:2px;}"
    "QPushButton:hover{border-image:url(:/res/imgs/EQ.png);color:black;}"
    "QPushButton:checked{border-image:url(:/res/imgs/EQ.png);color:black;}";
const QString kBypassOff =
    "QPushButton{border-image:url(:/res/imgs/hui1.png);color:white;width:75px;height:28px;}";
const QString kBypassOn =
    "QPushButton{border-image:url(:/res/imgs/EQ_orange.png);color:white;width:75px;height:28px;}";

QLoggingCategory::CategoryFilter s_previousFilter = nullptr;

// The button log lines are checked below; keep the "default" debug output on whatever the
// environment's logging rules say, and leave every other category as the rules have it.
void debugLogOn(QLoggingCategory *category)
{
    // Null during the pass that installFilter makes over the existing categories, because its
    // return value has not been stored yet. Those categories then keep the settings they already
    // had. For categories registered later the earlier filter runs first, so that the line below
    // has the last word on "default".
    if (s_previousFilter)
        s_previousFilter(category);
    if (qstrcmp(category->categoryName(), "default") == 0)
        category->setEnabled(QtDebugMsg, true);
}

// Every signal the column can send, so a test can say "nothing was announced".
struct Announcements {
    // Recording starts at construction: signals sent earlier are not counted. The set must outlive
    // its use here.
    explicit Announcements(eqSet &set)
        : mode(&set, &eqSet::setPEQMode), reset(&set, &eqSet::ResetEQ), bypass(&set, &eqSet::setBypassEQ)
    {
    }
    int total() const { return mode.count() + reset.count() + bypass.count(); }

    QSignalSpy mode;
    QSignalSpy reset;
    QSignalSpy bypass;
};

// Turns the recorded emissions into a list of their first arguments, oldest first, so that one
// comparison checks both number and values. No emission gives an empty list.
QList<bool> boolArguments(const QSignalSpy &spy)
{
    QList<bool> values;
    for (const QList<QVariant> &call : spy)
        values << call.at(0).toBool();
    return values;
}

std::unique_ptr<eqSet> shownSet()
{
    auto set = std::make_unique<eqSet>();
    set->resize(100, 400);
    set->show();
    // QVERIFY contains a plain return and cannot be used in a function that returns a value, so a
    // timeout is only reported as a warning.
    if (!QTest::qWaitForWindowExposed(set.get()))
        qWarning("EQ mode buttons not exposed");
    return set;
}

} // namespace

void tst_eqset::initTestCase()
{
    initConsoleResources();
    s_previousFilter = QLoggingCategory::installFilter(debugLogOn);
}

void tst_eqset::cleanupTestCase()
{
    QLoggingCategory::installFilter(s_previousFilter);
}

void tst_eqset::startsInParametricMode()
{
    // Has to come before the constructor, which logs this line while the caption is still empty.
    // Qt Test fails the function if an announced message never arrives.
    QTest::ignoreMessage(QtDebugMsg, "[eqSet] btn: i=0,");
    eqSet set;

    eqBtn *mode = set.button(eqSet::ModeButton);
    eqBtn *reset = set.button(eqSet::ResetButton);
    eqBtn *bypass = set.button(eqSet::BypassButton);
    QVERIFY(mode && reset && bypass);
    // Valid indexes are 0 to 2; one past the end gives null.
    QCOMPARE(set.button(3), nullptr);

    QCOMPARE(mode->text(), QString("GEQMode"));
    QCOMPARE(reset->text(), QString("ResetEQ"));
    QCOMPARE(bypass->text(), QString("BypassEQ"));
    QVERIFY(mode->isCheckable());
    QVERIFY(!mode->isChecked());
    QVERIFY(!reset->isCheckable());
    QVERIFY(!bypass->isCheckable());
    QVERIFY(!set.modeState());
    QVERIFY(!set.bypassState());

    QCOMPARE(mode->styleSheet(), kButtonStyle);
    QCOMPARE(reset->styleSheet(), kButtonStyle);
    // Bypass is not checkable, so its state is visible through a swapped style sheet, not through
    // the :checked rule the mode button relies on.
    QCOMPARE(bypass->styleSheet(), kBypassOff);
    for (int i = 0; i < eqSet::ButtonCount; ++i) {
        QCOMPARE(set.button(i)->index(), i);
        QCOMPARE(set.button(i)->cursor().shape(), Qt::PointingHandCursor);
    }
    QVERIFY(set.testAttribute(Qt::WA_TranslucentBackground));
}

void tst_eqset::clicks_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("logLines");
    QTest::addColumn<QList<bool>>("modeAnnounced");
    QTest::addColumn<int>("resets");
    QTest::addColumn<QList<bool>>("bypassAnnounced");
    QTest::addColumn<QString>("modeCaption");
    QTest::addColumn<bool>("modeChecked");
    QTest::addColumn<QString>("bypassStyle");

    // The caption names the mode the click selects, so the log carries the caption before the click.
    QTest::addRow("mode once") << 0 << 1 << QStringList{"[eqSet] btn: i=0,GEQMode"} << QList<bool>{true} << 0
                               << QList<bool>{} << "PEGMode" << true << kBypassOff;
    QTest::addRow("mode twice") << 0 << 2
                                << QStringList{"[eqSet] btn: i=0,GEQMode", "[eqSet] btn: i=0,PEGMode"}
                                << QList<bool>{true, false} << 0 << QList<bool>{} << "GEQMode" << false
                                << kBypassOff;
    // Reset keeps no state: two clicks give two signals, and the captions and styles stay as they
    // were.
    QTest::addRow("reset twice") << 1 << 2
                                 << QStringList{"[eqSet] btn: i=1,ResetEQ", "[eqSet] btn: i=1,ResetEQ"}
                                 << QList<bool>{} << 2 << QList<bool>{} << "GEQMode" << false << kBypassOff;
    QTest::addRow("bypass once") << 2 << 1 << QStringList{"[eqSet] btn: i=2,BypassEQ"} << QList<bool>{} << 0
                                 << QList<bool>{true} << "GEQMode" << false << kBypassOn;
    QTest::addRow("bypass twice") << 2 << 2
                                  << QStringList{"[eqSet] btn: i=2,BypassEQ", "[eqSet] btn: i=2,BypassEQ"}
                                  << QList<bool>{} << 0 << QList<bool>{true, false} << "GEQMode" << false
                                  << kBypassOff;
}

void tst_eqset::clicks()
{
    QFETCH(int, button);
    QFETCH(int, clicks);
    QFETCH(QStringList, logLines);
    QFETCH(QList<bool>, modeAnnounced);
    QFETCH(int, resets);
    QFETCH(QList<bool>, bypassAnnounced);
    QFETCH(QString, modeCaption);
    QFETCH(bool, modeChecked);
    QFETCH(QString, bypassStyle);

    const auto set = shownSet();
    Announcements spies(*set);

    // One ignoreMessage call accounts for one message, so two identical log lines need two entries
    // in the row.
    for (const QString &line : logLines)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
    for (int i = 0; i < clicks; ++i)
        QTest::mouseClick(set->button(button), Qt::LeftButton);

    QCOMPARE(boolArguments(spies.mode), modeAnnounced);
    QCOMPARE(spies.reset.count(), resets);
    QCOMPARE(boolArguments(spies.bypass), bypassAnnounced);
    QCOMPARE(set->button(eqSet::ModeButton)->text(), modeCaption);
    QCOMPARE(set->button(eqSet::ModeButton)->isChecked(), modeChecked);
    QCOMPARE(set->modeState(), modeChecked);
    QCOMPARE(set->button(eqSet::BypassButton)->styleSheet(), bypassStyle);
    // The expected state is derived from the expected style, which ties the getter to the colour
    // on screen.
    QCOMPARE(set->bypassState(), bypassStyle == kBypassOn);
    QCOMPARE(set->button(eqSet::ResetButton)->styleSheet(), kButtonStyle);
}

void tst_eqset::bypassShownIsSilent()
{
    const auto set = shownSet();
    eqBtn *bypass = set->button(eqSet::BypassButton);
    Announcements spies(*set);

    // Showing a channel whose EQ is bypassed: orange, nothing announced.
    set->setBypassShown(true);
    QCOMPARE(bypass->styleSheet(), kBypassOn);
    QVERIFY(set->bypassState());
    QCOMPARE(spies.total(), 0);

    // The next click releases the bypass.
    QTest::mouseClick(bypass, Qt::LeftButton);
    QCOMPARE(boolArguments(spies.bypass), QList<bool>{false});
    QCOMPARE(bypass->styleSheet(), kBypassOff);

    // And a channel without bypass turns it gray again without a word.
    set->setBypassShown(true);
    set->setBypassShown(false);
    QCOMPARE(bypass->styleSheet(), kBypassOff);
    QVERIFY(!set->bypassState());
    // The one signal is from the click above; the two setter calls after it added none.
    QCOMPARE(spies.total(), 1);
}

void tst_eqset::retranslate_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("graphicMode");

    QTest::addRow("Chinese, parametric") << int(LanguageTables::Chinese) << false;
    QTest::addRow("Chinese, graphic") << int(LanguageTables::Chinese) << true;
    QTest::addRow("Russian, parametric") << int(LanguageTables::Russian) << false;
    QTest::addRow("Russian, graphic") << int(LanguageTables::Russian) << true;
}

void tst_eqset::retranslate()
{
    QFETCH(int, language);
    QFETCH(bool, graphicMode);

    const auto set = shownSet();
    eqBtn *mode = set->button(eqSet::ModeButton);
    if (graphicMode)
        QTest::mouseClick(mode, Qt::LeftButton);
    // Bypass is switched on first so that the checks below can tell whether retranslating loses
    // the orange style.
    QTest::mouseClick(set->button(eqSet::BypassButton), Qt::LeftButton);
    const QString englishMode = mode->text();

    LanguageTables::instance().setLangMap(language);
    // Created after the preparing clicks, so any signal counted comes from retranslating.
    Announcements spies(*set);
    // Watches the button itself as well, in case new captions were set by way of a click that the
    // column does not pass on.
    QSignalSpy modeClicked(mode, &eqBtn::onclicked);
    set->retranslate();

    // The caption names the mode that a click would select, so graphic mode expects the parametric
    // key.
    const QString modeKey = graphicMode ? "main.peqmode" : "main.geqmode";
    QCOMPARE(mode->text(), getLangText(modeKey));
    // Without this, a language table that failed to switch would pass, since both sides of the
    // comparison above would be the same English text.
    QVERIFY(mode->text() != englishMode);
    QCOMPARE(set->button(eqSet::ResetButton)->text(), getLangText("main.reseteq"));
    QCOMPARE(set->button(eqSet::BypassButton)->text(), getLangText("main.bypasseq"));
    QCOMPARE(mode->isChecked(), graphicMode);
    QCOMPARE(set->modeState(), graphicMode);
    QCOMPARE(mode->styleSheet(), kButtonStyle);
    QCOMPARE(set->button(eqSet::BypassButton)->styleSheet(), kBypassOn);
    QCOMPARE(spies.total(), 0);
    QCOMPARE(modeClicked.count(), 0);

    // The next click still flips the mode and captions it in the new language.
    QTest::mouseClick(mode, Qt::LeftButton);
    QCOMPARE(boolArguments(spies.mode), QList<bool>{!graphicMode});
    QCOMPARE(mode->text(), getLangText(graphicMode ? "main.geqmode" : "main.peqmode"));
}

void tst_eqset::layout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("buttonHeight");
    QTest::addColumn<double>("points");

    QTest::addRow("even") << QSize(100, 400) << 3 << 50 << 13.0;
    // Heights are cut to whole pixels before the font is sized: 250 / 8 = 31.25 becomes 31, and
    // 0.26 * 31 = 8.06 points, where the uncut height would give 8.125. The margin fits 3 % of the
    // width, 5.37 cut to 5.
    QTest::addRow("truncated") << QSize(179, 250) << 5 << 31 << 8.06;
}

void tst_eqset::layout()
{
    QFETCH(QSize, size);
    QFETCH(int, margin);
    QFETCH(int, buttonHeight);
    QFETCH(double, points);

    eqSet set;
    set.resize(size);
    set.show();
    QVERIFY(QTest::qWaitForWindowExposed(&set));

    const int rows[] = {1, 3, 5};
    for (int i = 0; i < eqSet::ButtonCount; ++i) {
        // Tops lie at 1, 3 and 5 eighths of the height. Multiplying before the integer division
        // matters: for height 250 the last top is 1250 / 8 = 156, while 250 / 8 * 5 would give
        // 155.
        const QRect expected(margin, size.height() * rows[i] / 8, size.width() - 2 * margin, buttonHeight);
        QCOMPARE(set.button(i)->geometry(), expected);
        const QFont font = set.button(i)->font();
        QCOMPARE(font.family(), QString("Arial"));
        QVERIFY(font.bold());
        QCOMPARE(font.pointSizeF(), points);
    }
}

SORVANTI_TEST_MAIN(tst_eqset)
#include "tst_eqset.moc"
