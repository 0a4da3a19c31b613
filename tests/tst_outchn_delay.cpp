/*
 * Drives the delay window through the widgets a user touches and checks the live channel records,
 * the displayed texts and the emitted signals against tables of expected values. Tests write start
 * values into liveParam(), build the window with shownWindow(), attach signal spies, act on a
 * slider, cell, spin box or selector, then compare. The spies come after the setup, so they record
 * only the action under test. The window works directly on the live records, which is why a test
 * can read a result from channel() or change a record behind the window's back.
 */
#include "channels/outchn_delay.h"
#include "consoleresources.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "storage/linktables.h"
#include "testfixture.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/tvamparam.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/mlabel.h"
#include "widgets/moveablewidget.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace {

// As a delay or phase, NaN needs its own handling: it compares false with any bound, and
// converting it to int is undefined in C++.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Lies away from both ends of the 0 to 10 ms range, so a row can move up or down before it is
// clamped. It corresponds to slider position 100.
constexpr float kStartDelay = 1.0f;
// In a table of slider positions: step the phase instead.
constexpr int kPhaseStep = -1;
const QColor kCellBlack(0, 0, 0);

// Returns a pointer into the live image, not a copy, so a write through it is what the window sees
// at its next refresh. The index is not checked and must be in 0 to kChannelCount - 1.
tvam_outchn *channel(int ci)
{
    return &liveParam()->scene.outchn[ci];
}

// Expands a sparse row-to-group map into one entry per channel, with 0 meaning no group. For
// example {{1, 2}, {3, 2}} becomes 0, 2, 0, 2, 0 and so on. Keys must be below kChannelCount.
QVector<int> groupsOf(const std::map<int, int> &members)
{
    QVector<int> groups(kChannelCount, 0);
    for (const auto &m : members)
        groups[m.first] = m.second;
    return groups;
}

// Works like groupsOf(), but rows left out hold kStartDelay. It fills both start and expected
// columns, so an expected table names just the rows that differ from 1.0 and the others are still
// checked for staying put.
QVector<float> delaysOf(const std::map<int, float> &changed)
{
    QVector<float> delays(kChannelCount, kStartDelay);
    for (const auto &c : changed)
        delays[c.first] = c.second;
    return delays;
}

// A press as the desktop delivers it; QTest would read a press at (0, 0) as the widget's centre.
void press(QWidget *w, const QPoint &local, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(QEvent::MouseButtonPress, local, w->mapToGlobal(local), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Group 0 presses the selector between its squares.
void clickGroup(outchn_delay_out *row, int group, Qt::MouseButton button = Qt::LeftButton)
{
    // Groups count from 1 and squares from 0, so group 3 presses square(2). The selector toggles:
    // pressing the group a row already has clears it, so setup code must press a row once only.
    outchn_delay_out_group *selector = row->groupSelector();
    const QPoint between = (selector->square(0).center() + selector->square(1).center()) / 2;
    press(selector, group == 0 ? between : selector->square(group - 1).center(), button);
}

// Gives the text the ms cell should show, such as 1.5 as "1.50". QString::number ignores the
// locale, so the separator is a dot on every machine.
QString msText(float delay)
{
    return QString::number(double(delay), 'f', 2);
}

// Compares raw bytes because a record holding NaN would differ from its own copy under a float
// comparison. It also covers fields the tests do not name.
bool sameBytes(const tvam_outchn &a, const tvam_outchn &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Test case run by QtTest: each private slot is a test, and a slot ending in _data fills the table
// for the test of the same name. initTest() stands outside the slots, so QtTest does not run it as
// a test; it overrides a virtual of the base class.
class tst_outchn_delay : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;

private slots:
    void initTestCase();

    void groupPropagation_data();
    void groupPropagation();
    void delayEdit_data();
    void delayEdit();
    void phaseNotPropagated();
    void bridgedPairStaysTogether_data();
    void bridgedPairStaysTogether();
    void groupSelector_data();
    void groupSelector();
    void untrustedRecordShownSafely_data();
    void untrustedRecordShownSafely();
    void retranslateAnnouncesNothing();
    void showLayout_data();
    void showLayout();
    void closeHides();
    void render();

private:
    // The window as the main window has it: bound to the live image, adapted, shown.
    std::unique_ptr<outchn_delay> shownWindow(int outputs = kChannelCount);

    // Default target for the image written by render(). The directory and its contents are removed
    // when the test object is destroyed.
    QTemporaryDir m_dir;
};

// QtTest runs this once before the other slots, and a failed check here keeps them from running.
void tst_outchn_delay::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initConsoleResources();
}

// Sets the two process-wide values that showLayout(), render() and the row-hiding case change, so
// a test that does not set them itself starts from all channels at the design size.
void tst_outchn_delay::initTest()
{
    setCurrentOutputChannelCount(kChannelCount);
    setLayoutSize(kDesignWidth, kDesignHeight);
}

// Builds the window in the order it depends on: the output count is set first because
// adaptToDevice() is not passed it, and the records are bound before the window is shown. The
// caller owns the result, so the window goes away at the end of the test.
std::unique_ptr<outchn_delay> tst_outchn_delay::shownWindow(int outputs)
{
    setCurrentOutputChannelCount(outputs);
    auto w = std::make_unique<outchn_delay>();
    w->setChannelParams(liveParam()->scene.outchn);
    w->adaptToDevice(false);
    w->show();
    // Only a warning, since QVERIFY expands to a plain return and cannot be used in a function
    // that returns a value. The test then goes on and its own checks decide.
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("delay window not exposed");
    return w;
}

void tst_outchn_delay::groupPropagation_data()
{
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QVector<int>>("groups");
    QTest::addColumn<QVector<float>>("start");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("sliderTo");
    QTest::addColumn<QVector<float>>("expected");
    QTest::addColumn<QVector<int>>("announced");

    // Slider positions are hundredths of a millisecond: 150 is 1.50 ms. The source goes from 1.00
    // to 1.50, and the other members get the same +0.50.
    QTest::addRow("rows 1, 3, 4 in group 2 move together")
        << 12 << groupsOf({{1, 2}, {3, 2}, {4, 2}}) << delaysOf({}) << 1 << 150
        << delaysOf({{1, 1.5f}, {3, 1.5f}, {4, 1.5f}}) << QVector<int>{1, 3, 4};
    // Members move by the source's change, not to its value: 9.80 + 0.50 would be 10.30 and is
    // held at 10.00, while the source still reaches 1.50.
    QTest::addRow("member at 9.80 stops at 10.00")
        << 12 << groupsOf({{0, 1}, {5, 1}}) << delaysOf({{5, 9.8f}}) << 0 << 150
        << delaysOf({{0, 1.5f}, {5, 10.0f}}) << QVector<int>{0, 5};
    // The same clamp at the lower end: the source drops by 0.50, and 0.20 - 0.50 is held at 0.00.
    QTest::addRow("member at 0.20 stops at 0.00")
        << 12 << groupsOf({{2, 3}, {7, 3}}) << delaysOf({{7, 0.2f}}) << 2 << 50
        << delaysOf({{2, 0.5f}, {7, 0.0f}}) << QVector<int>{2, 7};
    QTest::addRow("other groups and free rows stay")
        << 12 << groupsOf({{0, 1}, {1, 2}, {2, 1}}) << delaysOf({}) << 0 << 300
        << delaysOf({{0, 3.0f}, {2, 3.0f}}) << QVector<int>{0, 2};
    QTest::addRow("row without group moves alone")
        << 12 << groupsOf({{5, 1}}) << delaysOf({}) << 6 << 420 << delaysOf({{6, 4.2f}}) << QVector<int>{6};
    // Rows 9 and 11 keep their group but lie beyond the 8 outputs, so their records stay at 1.00
    // and they are not announced.
    QTest::addRow("hidden rows receive nothing")
        << 8 << groupsOf({{0, 2}, {7, 2}, {9, 2}, {11, 2}}) << delaysOf({}) << 0 << 200
        << delaysOf({{0, 2.0f}, {7, 2.0f}}) << QVector<int>{0, 7};
    // NaN plus any change is still NaN, so the member must count from the 0.00 it displays: 0.00 +
    // 0.75 gives 0.75.
    QTest::addRow("member holding no number starts from the shown 0.00")
        << 12 << groupsOf({{4, 1}, {5, 1}}) << delaysOf({{5, kNaN}}) << 4 << 175
        << delaysOf({{4, 1.75f}, {5, 0.75f}}) << QVector<int>{4, 5};
}

// Moves one slider and checks every channel, moved or not. The announced list is compared in order
// as well as content, with the source first.
void tst_outchn_delay::groupPropagation()
{
    QFETCH(int, outputs);
    QFETCH(QVector<int>, groups);
    QFETCH(QVector<float>, start);
    QFETCH(int, source);
    QFETCH(int, sliderTo);
    QFETCH(QVector<float>, expected);
    QFETCH(QVector<int>, announced);

    for (int i = 0; i < kChannelCount; ++i)
        channel(i)->delay = start[i];
    // Groups are chosen while every row is on screen; the model then shrinks to `outputs`.
    auto w = shownWindow();
    for (int i = 0; i < kChannelCount; ++i) {
        if (groups[i] != 0)
            clickGroup(w->row(i), groups[i]);
        QCOMPARE(w->row(i)->group(), groups[i]);
    }
    // The new count has to be in place before adaptToDevice(), which then hides the rows from
    // `outputs` upwards.
    setCurrentOutputChannelCount(outputs);
    w->adaptToDevice(false);

    QSignalSpy delays(w.get(), &outchn_delay::outdelaychanged);
    QSignalSpy phases(w.get(), &outchn_delay::outphasechanged);
    // QSlider emits valueChanged only on a real change, so sliderTo must differ from the source's
    // start position, which is 100 in these tables.
    w->row(source)->delaySlider()->setValue(sliderTo);

    QVector<int> got;
    for (const QList<QVariant> &args : delays)
        got << args.at(0).toInt();
    QCOMPARE(got, announced);
    QCOMPARE(phases.count(), 0);
    // Runs over all channels, hidden ones included, so a record changed or a cell left stale
    // outside the group is caught too.
    for (int i = 0; i < kChannelCount; ++i) {
        QCOMPARE(channel(i)->delay, expected[i]);
        QCOMPARE(w->row(i)->cell(outchn_delay_out::MsColumn)->text(), msText(expected[i]));
        QCOMPARE(w->row(i)->isHidden(), i >= outputs);
    }
}

// Each entry gives one edit and the four places that must agree afterwards: record, ms text, cm
// text and slider. The cm text is the delay times 34 to one decimal, so 3.20 ms gives 108.8.
void tst_outchn_delay::delayEdit_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<QString>("action"); // "type:<text>", "slider:<pos>", "up", "down", "wheel"
    QTest::addColumn<float>("delay");
    QTest::addColumn<QString>("ms");
    QTest::addColumn<QString>("cm");
    QTest::addColumn<int>("slider");

    QTest::addRow("typed 3.2 and Enter") << 1.0f << "type:3.2" << 3.2f << "3.20"
                                         << "108.8" << 320;
    QTest::addRow("typed with a decimal comma") << 1.0f << "type:3,2" << 3.2f << "3.20"
                                                << "108.8" << 320;
    QTest::addRow("typed above 10 ms is held to 10") << 0.0f << "type:15" << 10.0f << "10.00"
                                                     << "340.0" << 1000;
    QTest::addRow("typed letters never reach the cell") << 2.0f << "type:x5" << 5.0f << "5.00"
                                                        << "170.0" << 500;
    // 0.29f lies slightly below 0.29, so in double precision its hundredfold is just under 29.
    // Cutting that off would put the slider on 28; it has to be rounded.
    QTest::addRow("typed 0.29 keeps the slider on 29") << 0.0f << "type:0.29" << 0.29f << "0.29"
                                                       << "9.9" << 29;
    QTest::addRow("slider to 250") << 0.5f << "slider:250" << 2.5f << "2.50"
                                   << "85.0" << 250;
    QTest::addRow("Up at 9.99 reaches 10") << 9.99f << "up" << 10.0f << "10.00"
                                           << "340.0" << 1000;
    QTest::addRow("Down at 0 stays 0") << 0.0f << "down" << 0.0f << "0.00"
                                       << "0.0" << 0;
    // One wheel notch is one step of 0.01 ms. 4.01 times 34 is 136.34, shown as 136.3.
    QTest::addRow("wheel up from 4.00") << 4.0f << "wheel" << 4.01f << "4.01"
                                        << "136.3" << 401;
}

// Performs a single edit on an ungrouped row and expects exactly one signal from the row and one
// from the window, although the edit also updates the cells and the slider.
void tst_outchn_delay::delayEdit()
{
    QFETCH(float, start);
    QFETCH(QString, action);
    QFETCH(float, delay);
    QFETCH(QString, ms);
    QFETCH(QString, cm);
    QFETCH(int, slider);

    const int ci = 5;
    channel(ci)->delay = start;
    auto w = shownWindow();
    outchn_delay_out *row = w->row(ci);
    filterinput_lineedit *cell = row->cell(outchn_delay_out::MsColumn);
    QSignalSpy rowSpy(row, &outchn_delay_out::delaychanged);
    QSignalSpy windowSpy(w.get(), &outchn_delay::outdelaychanged);

    if (action.startsWith(QLatin1String("type:"))) {
        // Selecting everything makes the typed text replace the old value instead of being
        // inserted into it. Return then commits the entry.
        cell->selectAll();
        QTest::keyClicks(cell, action.mid(5));
        QTest::keyClick(cell, Qt::Key_Return);
    } else if (action.startsWith(QLatin1String("slider:"))) {
        // mid(7) skips "slider:", as mid(5) above skips "type:". A changed prefix needs its offset
        // changed with it.
        row->delaySlider()->setValue(action.mid(7).toInt());
    } else if (action == QLatin1String("up")) {
        QTest::keyClick(cell, Qt::Key_Up);
    } else if (action == QLatin1String("down")) {
        QTest::keyClick(cell, Qt::Key_Down);
    } else {
        // Any action not matched above ends up here, so a misspelt one in the table acts as a
        // wheel turn. The angle of 120 is one notch of a standard wheel.
        const QPoint at = cell->rect().center();
        QWheelEvent wheel(QPointF(at), QPointF(cell->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(cell, &wheel);
    }

    QCOMPARE(channel(ci)->delay, delay);
    QCOMPARE(cell->text(), ms);
    QCOMPARE(row->cell(outchn_delay_out::CmColumn)->text(), cm);
    QCOMPARE(row->delaySlider()->value(), slider);
    // Holds for "Down at 0 stays 0" as well: the row still emits once, with a change of 0.
    QCOMPARE(rowSpy.count(), 1);
    QCOMPARE(rowSpy.at(0).at(0).toInt(), ci);
    // The row's second argument is the change actually made after clamping, not the new value.
    // Typing 15 at 0.00 reports 10, and 3.2 typed at 1.00 reports 2.2.
    QCOMPARE(rowSpy.at(0).at(1).toFloat(), delay - start);
    QCOMPARE(windowSpy.count(), 1);
    QCOMPARE(windowSpy.at(0).at(0).toInt(), ci);
}

// Rows 1 and 3 share a group, yet a phase step on row 1 must leave row 3 alone. Groups couple
// delays only; phase is shared just between bridged halves, as bridgedPairStaysTogether() checks.
void tst_outchn_delay::phaseNotPropagated()
{
    auto w = shownWindow();
    clickGroup(w->row(1), 1);
    clickGroup(w->row(3), 1);
    QSignalSpy phases(w.get(), &outchn_delay::outphasechanged);
    QSignalSpy delays(w.get(), &outchn_delay::outdelaychanged);
    // Watches the member row itself, so a phase change there shows up even if the window did not
    // pass it on.
    QSignalSpy memberPhase(w->row(3), &outchn_delay_out::phasechanged);

    QSpinBox *box = w->row(1)->phaseBox();
    // One step goes straight from 0 to 180, and one step down goes back.
    box->stepUp();
    QCOMPARE(channel(1)->phase, 180.0f);
    QCOMPARE(box->text(), QString::fromUtf8("180°"));
    box->stepDown();
    QCOMPARE(channel(1)->phase, 0.0f);

    QCOMPARE(phases.count(), 2);
    QCOMPARE(phases.at(0).at(0).toInt(), 1);
    QCOMPARE(phases.at(1).at(0).toInt(), 1);
    QCOMPARE(channel(3)->phase, 0.0f);
    QCOMPARE(memberPhase.count(), 0);
    QCOMPARE(delays.count(), 0);
}

void tst_outchn_delay::bridgedPairStaysTogether_data()
{
    QTest::addColumn<QVector<int>>("groups");
    QTest::addColumn<QVector<float>>("start");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("sliderTo"); // kPhaseStep: the phase is stepped up instead
    QTest::addColumn<QVector<float>>("delays");
    QTest::addColumn<QVector<int>>("delaysAnnounced");
    QTest::addColumn<QVector<int>>("phasesAnnounced");

    // Channels 3 and 4 (rows 2 and 3) are bridged, and so are channels 5 and 6 (rows 4 and 5).
    QTest::addRow("delay of the first half")
        << groupsOf({}) << delaysOf({}) << 2 << 150 << delaysOf({{2, 1.5f}, {3, 1.5f}}) << QVector<int>{2, 3}
        << QVector<int>{};
    // The row that was moved is announced first and its partner after it, hence 3 before 2.
    QTest::addRow("delay of the second half")
        << groupsOf({}) << delaysOf({}) << 3 << 150 << delaysOf({{2, 1.5f}, {3, 1.5f}}) << QVector<int>{3, 2}
        << QVector<int>{};
    // A bridged partner takes the source's value, unlike a group member, which takes the change.
    // Row 3 goes from 4.00 to 1.50, where adding the change would give 4.50.
    QTest::addRow("halves that drifted apart meet again")
        << groupsOf({}) << delaysOf({{3, 4.0f}}) << 2 << 150 << delaysOf({{2, 1.5f}, {3, 1.5f}})
        << QVector<int>{2, 3} << QVector<int>{};
    // Row 5 has no group of its own. Row 4 moves as a member of row 0's group, and its bridged
    // partner is then set to the same 3.00.
    QTest::addRow("the partner of a group member follows it")
        << groupsOf({{0, 1}, {4, 1}}) << delaysOf({}) << 0 << 300
        << delaysOf({{0, 3.0f}, {4, 3.0f}, {5, 3.0f}}) << QVector<int>{0, 4, 5} << QVector<int>{};
    // Row 3 is both partner and group member, and being the partner wins: it ends at 1.50, not at
    // 1.20 + 0.50 = 1.70, and is announced once. Row 7 is a plain member and gets 1.00 + 0.50.
    QTest::addRow("a pair in one group moves once")
        << groupsOf({{2, 2}, {3, 2}, {7, 2}}) << delaysOf({{3, 1.2f}}) << 2 << 150
        << delaysOf({{2, 1.5f}, {3, 1.5f}, {7, 1.5f}}) << QVector<int>{2, 3, 7} << QVector<int>{};
    QTest::addRow("an unbridged row moves alone")
        << groupsOf({}) << delaysOf({}) << 6 << 150 << delaysOf({{6, 1.5f}}) << QVector<int>{6}
        << QVector<int>{};
    QTest::addRow("phase of the second half") << groupsOf({}) << delaysOf({}) << 3 << int(kPhaseStep)
                                              << delaysOf({}) << QVector<int>{} << QVector<int>{3, 2};
    QTest::addRow("phase of an unbridged row") << groupsOf({}) << delaysOf({}) << 7 << int(kPhaseStep)
                                               << delaysOf({}) << QVector<int>{} << QVector<int>{7};
}

// Runs one delay or phase change with two bridged pairs set up, then checks the announcements and
// the state of every row.
void tst_outchn_delay::bridgedPairStaysTogether()
{
    QFETCH(QVector<int>, groups);
    QFETCH(QVector<float>, start);
    QFETCH(int, source);
    QFETCH(int, sliderTo);
    QFETCH(QVector<float>, delays);
    QFETCH(QVector<int>, delaysAnnounced);
    QFETCH(QVector<int>, phasesAnnounced);

    // Both halves of a pair carry the same number, and the two pairs carry different ones.
    linkBTL[2] = linkBTL[3] = 2;
    linkBTL[4] = linkBTL[5] = 3;
    for (int i = 0; i < kChannelCount; ++i)
        channel(i)->delay = start[i];
    auto w = shownWindow();
    for (int i = 0; i < kChannelCount; ++i) {
        if (groups[i] != 0)
            clickGroup(w->row(i), groups[i]);
    }
    QSignalSpy delaySpy(w.get(), &outchn_delay::outdelaychanged);
    QSignalSpy phaseSpy(w.get(), &outchn_delay::outphasechanged);

    if (sliderTo == kPhaseStep)
        w->row(source)->phaseBox()->stepUp();
    else
        w->row(source)->delaySlider()->setValue(sliderTo);

    QVector<int> gotDelays, gotPhases;
    for (const QList<QVariant> &args : delaySpy)
        gotDelays << args.at(0).toInt();
    for (const QList<QVariant> &args : phaseSpy)
        gotPhases << args.at(0).toInt();
    // Every channel that changed is announced once, so the main window sends both halves.
    QCOMPARE(gotDelays, delaysAnnounced);
    QCOMPARE(gotPhases, phasesAnnounced);
    for (int i = 0; i < kChannelCount; ++i) {
        QCOMPARE(channel(i)->delay, delays[i]);
        QCOMPARE(w->row(i)->cell(outchn_delay_out::MsColumn)->text(), msText(delays[i]));
        // The phase table has no column of expected values: a channel announced in phasesAnnounced
        // must be at 180, and any other must still be at 0.
        const int phase = phasesAnnounced.contains(i) ? 180 : 0;
        QCOMPARE(channel(i)->phase, float(phase));
        QCOMPARE(w->row(i)->phaseBox()->value(), phase);
    }
}

void tst_outchn_delay::groupSelector_data()
{
    QTest::addColumn<QVector<int>>("clicks"); // group squares pressed, 0 = between squares
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QVector<int>>("emitted");

    const int left = int(Qt::LeftButton);
    QTest::addRow("first square") << QVector<int>{1} << left << 1 << QVector<int>{1};
    QTest::addRow("second, then third") << QVector<int>{2, 3} << left << 3 << QVector<int>{2, 3};
    // The second press of the same square is announced as group 0, which is how a row leaves its
    // group.
    QTest::addRow("selected square again clears") << QVector<int>{2, 2} << left << 0 << QVector<int>{2, 0};
    // A press that hits no square changes nothing, so no signal is expected.
    QTest::addRow("between the squares") << QVector<int>{0} << left << 0 << QVector<int>{};
    QTest::addRow("right button chooses too")
        << QVector<int>{3} << int(Qt::RightButton) << 3 << QVector<int>{3};
}

// Checks a sequence of presses in three places: the state of the selector and row, the emitted
// groups, and the painted squares.
void tst_outchn_delay::groupSelector()
{
    QFETCH(QVector<int>, clicks);
    QFETCH(int, button);
    QFETCH(int, selected);
    QFETCH(QVector<int>, emitted);

    auto w = shownWindow();
    outchn_delay_out *row = w->row(2);
    QSignalSpy spy(row, &outchn_delay_out::groupchanged);
    for (int group : clicks)
        clickGroup(row, group, Qt::MouseButton(button));

    QCOMPARE(row->groupSelector()->selectedGroup(), selected);
    QCOMPARE(row->group(), selected);
    QVector<int> got;
    for (const QList<QVariant> &args : spy) {
        QCOMPARE(args.at(0).toInt(), 2);
        got << args.at(1).toInt();
    }
    QCOMPARE(got, emitted);

    // Only the chosen square is filled, in its group's colour; the others show the black cell.
    const QColor fills[kDelayGroupCount] = {Qt::red, Qt::blue, Qt::white};
    // The grabbed image is indexed with widget coordinates, which match its pixels at a device
    // pixel ratio of 1.
    const QImage image = row->grab().toImage();
    for (int k = 0; k < kDelayGroupCount; ++k) {
        // square() is in the selector's coordinates while the image covers the whole row, so the
        // point has to be mapped first.
        const QPoint centre = row->groupSelector()->mapTo(row, row->groupSelector()->square(k).center());
        // Square k belongs to group k + 1. With selected at 0 no square matches, and all of them
        // must be black.
        const QColor want = k + 1 == selected ? fills[k] : kCellBlack;
        QCOMPARE(image.pixelColor(centre).rgb(), want.rgb());
    }
}

void tst_outchn_delay::untrustedRecordShownSafely_data()
{
    QTest::addColumn<int>("nameId");
    QTest::addColumn<float>("delay");
    QTest::addColumn<float>("phase");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ms");
    QTest::addColumn<QString>("cm");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("phaseShown");

    QTest::addRow("name id -1") << -1 << 1.0f << 0.0f << "NOTUSED"
                                << "1.00"
                                << "34.0" << 100 << 0;
    QTest::addRow("name id 25") << 25 << 1.0f << 0.0f << "NOTUSED"
                                << "1.00"
                                << "34.0" << 100 << 0;
    // The extreme negative value, for which negating or subtracting from the id would overflow. It
    // must end at the same fallback name as -1.
    QTest::addRow("name id INT_MIN") << std::numeric_limits<int>::min() << 1.0f << 0.0f << "NOTUSED"
                                     << "1.00"
                                     << "34.0" << 100 << 0;
    // The highest id that still has a name; 25 already shows the fallback.
    QTest::addRow("name id 24") << 24 << 1.0f << 0.0f << "ROUND R"
                                << "1.00"
                                << "34.0" << 100 << 0;
    // NaN is shown as 0.00, while an infinite delay goes to the nearest end of the range, 10.00 or
    // 0.00.
    QTest::addRow("delay NaN") << 3 << kNaN << 0.0f << "FL TW"
                               << "0.00"
                               << "0.0" << 0 << 0;
    QTest::addRow("delay +inf") << 3 << kInf << 0.0f << "FL TW"
                                << "10.00"
                                << "340.0" << 1000 << 0;
    QTest::addRow("delay -inf") << 3 << -kInf << 0.0f << "FL TW"
                                << "0.00"
                                << "0.0" << 0 << 0;
    QTest::addRow("delay -3") << 3 << -3.0f << 0.0f << "FL TW"
                              << "0.00"
                              << "0.0" << 0 << 0;
    QTest::addRow("delay 12.5") << 3 << 12.5f << 0.0f << "FL TW"
                                << "10.00"
                                << "340.0" << 1000 << 0;
    QTest::addRow("phase NaN") << 3 << 1.0f << kNaN << "FL TW"
                               << "1.00"
                               << "34.0" << 100 << 0;
    QTest::addRow("phase +inf") << 3 << 1.0f << kInf << "FL TW"
                                << "1.00"
                                << "34.0" << 100 << 180;
    // Out-of-range phases are clamped, not wrapped round the circle: 200 shows 180 and -90 shows
    // 0.
    QTest::addRow("phase 200") << 3 << 1.0f << 200.0f << "FL TW"
                               << "1.00"
                               << "34.0" << 100 << 180;
    QTest::addRow("phase -90") << 3 << 1.0f << -90.0f << "FL TW"
                               << "1.00"
                               << "34.0" << 100 << 0;
    // The spin box holds whole degrees, and the half degree is not rounded up.
    QTest::addRow("phase 90.5") << 3 << 1.0f << 90.5f << "FL TW"
                                << "1.00"
                                << "34.0" << 100 << 90;
}

// Showing a record must limit only what is displayed. The record keeps its out-of-range values,
// and neither the row nor the window may announce a change, even though refresh() moves the slider
// and spin box.
void tst_outchn_delay::untrustedRecordShownSafely()
{
    QFETCH(int, nameId);
    QFETCH(float, delay);
    QFETCH(float, phase);
    QFETCH(QString, name);
    QFETCH(QString, ms);
    QFETCH(QString, cm);
    QFETCH(int, slider);
    QFETCH(int, phaseShown);

    const int ci = 2;
    auto w = shownWindow();
    // As a sync or a scene file leaves it: written behind the window's back, then refreshed.
    tvam_outchn *chn = channel(ci);
    chn->channelNameId = nameId;
    chn->delay = delay;
    chn->phase = phase;
    // Copied after the odd values are written, so the later byte comparison covers exactly what
    // refresh() did.
    const tvam_outchn before = *chn;
    outchn_delay_out *row = w->row(ci);
    QSignalSpy rowDelay(row, &outchn_delay_out::delaychanged);
    QSignalSpy rowPhase(row, &outchn_delay_out::phasechanged);
    QSignalSpy windowDelay(w.get(), &outchn_delay::outdelaychanged);
    QSignalSpy windowPhase(w.get(), &outchn_delay::outphasechanged);

    w->refresh();

    QCOMPARE(row->cell(outchn_delay_out::NameColumn)->text(), name);
    QCOMPARE(row->cell(outchn_delay_out::MsColumn)->text(), ms);
    QCOMPARE(row->cell(outchn_delay_out::CmColumn)->text(), cm);
    QCOMPARE(row->delaySlider()->value(), slider);
    QCOMPARE(row->phaseBox()->value(), phaseShown);
    QVERIFY2(sameBytes(*chn, before), "showing a record wrote into it");
    QCOMPARE(rowDelay.count(), 0);
    QCOMPARE(rowPhase.count(), 0);
    QCOMPARE(windowDelay.count(), 0);
    QCOMPARE(windowPhase.count(), 0);
}

void tst_outchn_delay::retranslateAnnouncesNothing()
{
    channel(0)->channelNameId = 1;
    auto w = shownWindow();
    // A phase that changed behind the window: the retranslation's refill moves the spin box.
    channel(4)->phase = 180.0f;
    QSignalSpy delays(w.get(), &outchn_delay::outdelaychanged);
    QSignalSpy phases(w.get(), &outchn_delay::outphasechanged);

    // The new language must be active before retranslate(), which reads its texts from the tables.
    LanguageTables::instance().setLangMap(LanguageTables::Chinese);
    w->retranslate();

    QCOMPARE(w->titleLabel()->text(), QString::fromUtf8("延时"));
    QCOMPARE(w->header()->caption(0)->text(), QString::fromUtf8("通道名称"));
    QCOMPARE(w->header()->caption(7)->text(), QString::fromUtf8("组3"));
    QCOMPARE(w->row(0)->cell(outchn_delay_out::NameColumn)->text(),
             getLangText(QStringLiteral("router.flfull")));
    // Shows that the refill really reached the spin box; without it the zero counts below would
    // also pass if nothing had been refilled.
    QCOMPARE(w->row(4)->phaseBox()->value(), 180);
    QCOMPARE(delays.count(), 0);
    QCOMPARE(phases.count(), 0);
}

void tst_outchn_delay::showLayout_data()
{
    QTest::addColumn<QSize>("scale");
    QTest::addColumn<int>("outputs");

    // Every scale is combined with every output count, giving twelve entries. addRow() takes a
    // printf-style format, so a literal percent sign in a name would have to be doubled.
    for (const QSize &scale : {QSize(1920, 1080), QSize(1366, 768), QSize(1024, 600), QSize(2560, 1440)}) {
        for (int outputs : {6, 8, 12})
            QTest::addRow("%dx%d, %d outputs", scale.width(), scale.height(), outputs) << scale << outputs;
    }
}

void tst_outchn_delay::showLayout()
{
    QFETCH(QSize, scale);
    QFETCH(int, outputs);

    // Has to come before the window is built and adapted, as its geometry is worked out from this
    // scale.
    setLayoutSize(scale.width(), scale.height());
    auto w = shownWindow(outputs);

    // Width is fixed and height grows with the outputs: 8 outputs make 65 * 8 = 520 design units,
    // which are then scaled. The casts cut off fractions, and the window must cut them the same
    // way to match.
    const QSize size(int(layoutX(930)), int(layoutY(65 * outputs)));
    QCOMPARE(w->size(), size);
    QCOMPARE(w->pos(), MoveableWidget::centredPosition(QApplication::desktop()->geometry(), size));
    QCOMPARE(w->dragStrip(), QRect(0, 0, size.width(), int(layoutY(36))));

    // Everything of the table sits inside the frame, rows one below the other, controls inside cells.
    const QRect frame = w->innerFrame()->geometry();
    QVERIFY(w->closeButton()->geometry().right() < size.width());
    QVERIFY(frame.contains(w->header()->geometry()));
    int top = w->header()->geometry().bottom();
    for (int i = 0; i < kChannelCount; ++i) {
        outchn_delay_out *row = w->row(i);
        QCOMPARE(row->isVisible(), i < outputs);
        if (i >= outputs)
            continue;
        QVERIFY2(frame.contains(row->geometry()), qPrintable(QStringLiteral("row %1").arg(i)));
        // QRect::bottom() is the last pixel inside the rectangle, so a strict comparison lets rows
        // touch but not overlap. The first row is measured against the header.
        QVERIFY(row->geometry().top() > top);
        top = row->geometry().bottom();
        QVERIFY(
            row->cell(outchn_delay_out::SliderColumn)->geometry().contains(row->delaySlider()->geometry()));
        QVERIFY(row->cell(outchn_delay_out::PhaseColumn)->geometry().contains(row->phaseBox()->geometry()));
        const QRect groupCell = row->cell(outchn_delay_out::GroupColumn)->geometry();
        QCOMPARE(row->groupSelector()->geometry(), groupCell);
        for (int k = 0; k < kDelayGroupCount; ++k)
            QVERIFY(row->groupSelector()->rect().contains(row->groupSelector()->square(k)));
        QVERIFY(row->cell(outchn_delay_out::GroupColumn)->geometry().right() <= row->width());
    }
}

void tst_outchn_delay::closeHides()
{
    auto w = shownWindow();
    QTest::mouseClick(w->closeButton(), Qt::LeftButton);
    QVERIFY(!w->isVisible());
    // Closing only hides: the rows keep their records.
    QCOMPARE(w->row(0)->channelParam(), channel(0));
}

// Builds a realistic window, checks the size of its picture and saves it for viewing. The
// picture's content is not compared with anything.
void tst_outchn_delay::render()
{
    // A two-way front, full-range rears and two subwoofers on a ten-channel model.
    const int names[] = {3, 4, 5, 6, 7, 8, 9, 10, 17, 18};
    const float delays[] = {2.35f, 2.35f, 1.9f, 1.9f, 0.84f, 1.1f, 0.0f, 0.0f, 4.62f, 4.62f};
    // Must not exceed the length of the two arrays above, which are indexed up to this count.
    const int outputs = 10;
    for (int i = 0; i < outputs; ++i) {
        channel(i)->channelNameId = names[i];
        channel(i)->delay = delays[i];
        channel(i)->phase = i >= 8 ? 180.0f : 0.0f;
    }
    setLayoutSize(1366, 768);
    auto w = shownWindow(outputs);
    clickGroup(w->row(0), 1);
    clickGroup(w->row(1), 1);
    clickGroup(w->row(8), 2);
    clickGroup(w->row(9), 2);
    clickGroup(w->row(6), 3);

    const QImage image = w->grab().toImage();
    QCOMPARE(image.size(), w->size());
    // The temporary directory is used only when the variable is unset. A directory named there
    // must already exist, since saving does not create it and the check below would fail.
    const QString folder = qEnvironmentVariable("SORVANTI_RENDER_DIR", m_dir.path());
    QVERIFY(image.save(QDir(folder).filePath(QStringLiteral("outchn_delay.png"))));
}

// The class is declared in this .cpp with Q_OBJECT, so its moc output has to be included here,
// after the declaration.
SORVANTI_TEST_MAIN(tst_outchn_delay)
#include "tst_outchn_delay.moc"
