/*
 * Drives a numeric line edit through synthetic key, wheel and focus events and checks its text,
 * its signals and its read-only state. Table-driven tests take their rows from the slot of the
 * same name ending in _data, build a fresh box, set step and range, then put in text with setText,
 * which bypasses the clamp. Signals are counted by spies, or logged as strings by a helper where
 * their order matters. Tests that depend on real focus show a window and wait for it to become
 * active first; the others work on a box that is never shown.
 */
#include "testfixture.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/numbercell.h"

#include <QApplication>
#include <QIntValidator>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Serves both as a value to be clamped and as a step that must be refused.
constexpr double kInf = std::numeric_limits<double>::infinity();
// The index comes back as the argument of the key signals, so a log entry such as "left 2" shows
// that the box sent its own index.
constexpr int kIndex = 2;
// Qt reports wheel angles in eighths of a degree, and a common mouse notch is 15 degrees: 15 * 8 =
// 120.
constexpr int kWheelUp = 120;
constexpr int kWheelDown = -120;
constexpr int kNoTurn = 0; // a wheel event without a turn, as touchpads send

// Actions a row can take: a key code, or a wheel turn.
enum action { wheelTurn = -1 };

// Sends one wheel event with only an angle delta; the pixel delta stays null. sendEvent delivers
// it before returning, so callers can check the text on the next line without running an event
// loop.
void sendWheel(QWidget *w, int delta)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent wheel(at, w->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

// Records the box's signals in the order they come, with the text each one sees.
QStringList *recordSignals(filterinput_lineedit *box, QObject *context)
{
    // The log belongs to context: it is deleted when context is destroyed, so the returned pointer
    // must not be used after that. Callers declare context after the box, which makes it die
    // first; as the receiver of the connections below it also takes them with it.
    auto *log = new QStringList;
    QObject::connect(context, &QObject::destroyed, [log] { delete log; });
    // The text is read while the signal is being delivered. An entry "value 1001" therefore proves
    // that the box had updated its text before it announced, which a plain signal count could not
    // show.
    QObject::connect(box, &filterinput_lineedit::valuechanged_wheel, context,
                     [box, log] { *log << QStringLiteral("value ") + box->text(); });
    QObject::connect(box, &filterinput_lineedit::keyPress_left, context,
                     [log](int i) { *log << QStringLiteral("left %1").arg(i); });
    QObject::connect(box, &filterinput_lineedit::keyPress_right, context,
                     [log](int i) { *log << QStringLiteral("right %1").arg(i); });
    QObject::connect(box, &filterinput_lineedit::keyPress_return, context,
                     [log](int i) { *log << QStringLiteral("return %1").arg(i); });
    // Recorded so that a stray returnPressed from the base class would show up as an extra entry
    // and fail the exact list comparison.
    QObject::connect(box, &QLineEdit::returnPressed, context,
                     [log] { *log << QStringLiteral("returnPressed"); });
    return log;
}

} // namespace

// Qt Test runs the private slots as tests, except those ending in _data, which it calls first to
// fill the table for their namesake.
class tst_filterinput_lineedit : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void construction();
    void setValue_data();
    void setValue();
    void refusedSettings();
    void stepping_data();
    void stepping();
    void wheelNotches_data();
    void wheelNotches();
    void numberCell_data();
    void numberCell();
    void focusMovingKeys_data();
    void focusMovingKeys();
    void typingCommitsOnlyOnKeys();
    void keysDisabled();
    void wheelDisabled();
    void focusStyles_data();
    void focusStyles();
};

void tst_filterinput_lineedit::construction()
{
    filterinput_lineedit box;
    // The box reports read-only at rest although keys can edit it, so the tests below check this
    // state again after keys, clicks and focus changes.
    QVERIFY(box.isReadOnly());
    QCOMPARE(box.focusPolicy(), Qt::StrongFocus);
    QCOMPARE(box.step(), 1.0);
    QVERIFY(box.isWheelEnabled());
    QVERIFY(box.isKeysEnabled());
    QVERIFY(!box.hasStyleSwitching());
    QCOMPARE(box.normalStyleSheet(),
             QStringLiteral("background-color:#1E264D;color:white;border-radius:0px;"));
    QCOMPARE(box.focusStyleSheet(),
             QStringLiteral("background-color:rgb(99,66,0);color:white;border-radius:0px;"));
}

// The number of decimals follows from the step: 1 gives none, 0.5 and 0.1 give one, 0.01 gives
// two. An expected "1000" marks a refused value, because that is the text the test puts in
// beforehand.
void tst_filterinput_lineedit::setValue_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::addRow("step 1 shows no decimals") << 1.0 << 20.0 << 20000.0 << 250.0 << "250";
    QTest::addRow("step 0.1 shows one") << 0.1 << -12.0 << 12.0 << 3.3 << "3.3";
    QTest::addRow("step 0.01 shows two") << 0.01 << 0.0 << 10.0 << 0.25 << "0.25";
    QTest::addRow("step 0.5 shows one") << 0.5 << -40.0 << 0.0 << -12.5 << "-12.5";
    // Clamping comes before formatting: 15000 is held to 12, then written with the one decimal of
    // step 0.1 as "12.0".
    QTest::addRow("above the maximum") << 0.1 << -12.0 << 12.0 << 15000.0 << "12.0";
    QTest::addRow("below the minimum") << 1.0 << 20.0 << 20000.0 << 3.0 << "20";
    // With 50 as minimum and 10 as maximum no value fits both limits, and the minimum wins: 30
    // becomes 50.
    QTest::addRow("inverted range gives the minimum") << 1.0 << 50.0 << 10.0 << 30.0 << "50";
    QTest::addRow("+inf clamps to the maximum") << 1.0 << 20.0 << 20000.0 << kInf << "20000";
    QTest::addRow("-inf clamps to the minimum") << 0.01 << 0.0 << 10.0 << -kInf << "0.00";
    // NaN compares false with both limits, so a clamp has no side to choose; the box must leave
    // its text alone.
    QTest::addRow("NaN keeps the text") << 1.0 << 20.0 << 20000.0 << std::nan("") << "1000";
    // Here the maximum is itself infinite, so clamping +inf would still give infinity. The value
    // has to be refused after the clamp, not only before it.
    QTest::addRow("unlimited side keeps infinity out") << 1.0 << 0.0 << kInf << kInf << "1000";
}

void tst_filterinput_lineedit::setValue()
{
    QFETCH(double, step);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, value);
    QFETCH(QString, expected);

    filterinput_lineedit box;
    box.setStep(step);
    box.setRange(minimum, maximum);
    // setText does not clamp, so 1000 stays in the box even for a range such as -12 to 12 and can
    // serve as the mark of an untouched text.
    box.setText(QStringLiteral("1000"));
    QSignalSpy spy(&box, &filterinput_lineedit::valuechanged_wheel);

    box.setValue(value);
    QCOMPARE(box.text(), expected);
    // setValue is silent even when it changes the text; code that fills the box from outside does
    // not trigger its own change handler.
    QCOMPARE(spy.count(), 0);

    // Announcing: only a value the box took is announced, and announcing is the only difference.
    box.setText(QStringLiteral("1000"));
    box.setValueAndAnnounce(value);
    QCOMPARE(box.text(), expected);
    // The spy has counted nothing so far, so the total is that of setValueAndAnnounce alone: one
    // for a value the box took, zero for a refused one.
    QCOMPARE(spy.count(), expected == QLatin1String("1000") ? 0 : 1);
}

// Bad settings are dropped and the earlier ones stay in force, which keeps a zero, negative or
// non-finite step out of the stepping and formatting.
void tst_filterinput_lineedit::refusedSettings()
{
    filterinput_lineedit box;
    box.setStep(0.1);
    box.setRange(-12, 12);
    for (double bad : {0.0, -1.0, std::nan(""), kInf})
        box.setStep(bad);
    // A NaN on one side refuses the whole call. The valid side is not taken over either: the
    // limits stay at -12 and 12, not at -5 or 5.
    box.setRange(std::nan(""), 5);
    box.setRange(-5, std::nan(""));
    QCOMPARE(box.step(), 0.1);
    QCOMPARE(box.minimum(), -12.0);
    QCOMPARE(box.maximum(), 12.0);

    // Text the owner filled in unchecked is brought back into range.
    box.setText(QStringLiteral("99"));
    box.reclamp();
    QCOMPARE(box.text(), QStringLiteral("12.0"));
    // The text "nan" parses as a floating-point number, so it needs its own case. reclamp replaces
    // it with 0.0, unlike setValue, which ignores NaN and keeps the text.
    box.setText(QStringLiteral("nan"));
    box.reclamp();
    QCOMPARE(box.text(), QStringLiteral("0.0"));
}

// Rows give the text before and after a single key or wheel action. The delta column matters only
// for wheelTurn rows; key rows leave it at 0.
void tst_filterinput_lineedit::stepping_data()
{
    QTest::addColumn<int>("act"); // a key, or wheelTurn
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("expected");

    // The key enumerators are turned into int once here, since the act column is declared as int
    // and streaming another type into it would fail the table.
    const int up = Qt::Key_Up, down = Qt::Key_Down, ret = Qt::Key_Return, enter = Qt::Key_Enter;
    QTest::addRow("Up") << up << 0 << 1.0 << 20.0 << 20000.0 << "1000"
                        << "1001";
    QTest::addRow("Down") << down << 0 << 0.1 << -12.0 << 12.0 << "3.3"
                          << "3.2";
    // At a limit the step is taken and clamped back: 12.0 + 0.1 returns to 12.0. The test still
    // expects one announcement for it.
    QTest::addRow("Up at the maximum") << up << 0 << 0.1 << -12.0 << 12.0 << "12.0"
                                       << "12.0";
    QTest::addRow("Down at the minimum") << down << 0 << 1.0 << 20.0 << 20000.0 << "20"
                                         << "20";
    // Text without a number does not block the key; the result is brought into the range, here to
    // its minimum of 20.
    QTest::addRow("no number and Up") << up << 0 << 1.0 << 20.0 << 20000.0 << "abc"
                                      << "20";
    QTest::addRow("Return clamps") << ret << 0 << 0.1 << -12.0 << 12.0 << "15000"
                                   << "12.0";
    // Return and Enter do not step. They commit the text as it stands, and "1.5" gains the second
    // decimal that step 0.01 asks for.
    QTest::addRow("Enter formats") << enter << 0 << 0.01 << 0.0 << 10.0 << "1.5"
                                   << "1.50";
    QTest::addRow("wheel up") << int(wheelTurn) << kWheelUp << 0.01 << 0.0 << 10.0 << "0.25"
                              << "0.26";
    QTest::addRow("wheel down") << int(wheelTurn) << kWheelDown << 0.5 << -40.0 << 0.0 << "-3.0"
                                << "-3.5";
    QTest::addRow("wheel up at the maximum")
        << int(wheelTurn) << kWheelUp << 1.0 << 20.0 << 20000.0 << "20000"
        << "20000";
    QTest::addRow("wheel down at the minimum")
        << int(wheelTurn) << kWheelDown << 1.0 << 20.0 << 20000.0 << "20"
        << "20";
    // A delta of 8 * 120 = 960 holds eight notches, so 500 becomes 508. The eight steps make up
    // one commit with one announcement.
    QTest::addRow("big turn steps once per notch")
        << int(wheelTurn) << 8 * kWheelUp << 1.0 << 20.0 << 20000.0 << "500"
        << "508";
    // The wheel commits through the full clamp: a number typed below the range is not announced below it.
    QTest::addRow("wheel up below the minimum")
        << int(wheelTurn) << kWheelUp << 1.0 << 20.0 << 20000.0 << "abc"
        << "20";
    QTest::addRow("wheel up above the maximum")
        << int(wheelTurn) << kWheelUp << 0.1 << -12.0 << 12.0 << "15000"
        << "12.0";
}

void tst_filterinput_lineedit::stepping()
{
    QFETCH(int, act);
    QFETCH(int, delta);
    QFETCH(double, step);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(QString, start);
    QFETCH(QString, expected);

    filterinput_lineedit box;
    box.setStep(step);
    box.setRange(minimum, maximum);
    box.setText(start);
    QSignalSpy spy(&box, &filterinput_lineedit::valuechanged_wheel);

    // wheelTurn is -1, which is no Qt key code, so one column can hold both kinds of action.
    if (act == wheelTurn)
        sendWheel(&box, delta);
    else
        QTest::keyClick(&box, Qt::Key(act));

    QCOMPARE(box.text(), expected);
    // Every commit is announced, also one that leaves the value where it was.
    QCOMPARE(spy.count(), 1);
    // Handling a key must leave the box read-only again, whatever it did in between.
    QVERIFY(box.isReadOnly());
}

// Covers how angle deltas add up to notches of 120. The start text is 500 and the step is 1, so
// the announced numbers show directly how many notches were counted and after which event.
void tst_filterinput_lineedit::wheelNotches_data()
{
    QTest::addColumn<QVector<QPoint>>("turns"); // angle deltas, one event each
    QTest::addColumn<int>("gestureStart");      // the event that begins a touchpad gesture, or -1
    QTest::addColumn<QStringList>("announced");

    // 120 / 8 = 15, so eight of these events make exactly one notch and seven do not.
    const int fine = kWheelUp / 8; // one step of a high-resolution wheel
    QTest::addRow("a notch steps once") << QVector<QPoint>{{0, kWheelUp}} << -1 << QStringList{"value 501"};
    QTest::addRow("a notch down") << QVector<QPoint>{{0, kWheelDown}} << -1 << QStringList{"value 499"};
    QTest::addRow("two notches in one event")
        << QVector<QPoint>{{0, 2 * kWheelUp}} << -1 << QStringList{"value 502"};
    QTest::addRow("no turn at all does nothing") << QVector<QPoint>{{0, kNoTurn}} << -1 << QStringList{};
    QTest::addRow("a turn under a notch does nothing") << QVector<QPoint>{{0, 60}} << -1 << QStringList{};
    QTest::addRow("eight fine turns make one notch")
        << QVector<QPoint>(8, QPoint(0, fine)) << -1 << QStringList{"value 501"};
    QTest::addRow("fine turns down make one notch down")
        << QVector<QPoint>(8, QPoint(0, -fine)) << -1 << QStringList{"value 499"};
    // The first 80 is under a notch; the second makes 160, which steps once and leaves 40; the
    // third makes 120 and steps again. Dropping the remainder after a step would lose the second
    // one.
    QTest::addRow("what is left over carries to the next event")
        << QVector<QPoint>{{0, 80}, {0, 80}, {0, 80}} << -1 << QStringList{"value 501", "value 502"};
    // The change of sign clears the sum: 100, then -30 alone, then 100 alone. If they were simply
    // added, the last event would reach 170 and step.
    QTest::addRow("turning back forgets what was left over")
        << QVector<QPoint>{{0, 100}, {0, -30}, {0, 100}} << -1 << QStringList{};
    // The second event carries ScrollBegin and starts again from zero. Without that the two would
    // add up to 200 and make a notch.
    QTest::addRow("a new gesture forgets what was left over")
        << QVector<QPoint>{{0, 100}, {0, 100}} << 1 << QStringList{};
    QTest::addRow("a sideways turn counts")
        << QVector<QPoint>{{kWheelUp, 0}} << -1 << QStringList{"value 501"};
    // The axis with the larger absolute delta counts. The first event turns 120 vertically and
    // steps up to 501; the second turns -120 sideways and steps back to 500.
    QTest::addRow("a diagonal turn follows its main axis")
        << QVector<QPoint>{{-40, kWheelUp}, {kWheelDown, 40}} << -1 << QStringList{"value 501", "value 500"};
    // Roughly 17.9 million notches arrive in one event. They must end at the limit of 1000 with a
    // single announcement, not one for every step.
    QTest::addRow("a huge turn holds to the maximum")
        << QVector<QPoint>{{0, std::numeric_limits<int>::max()}} << -1 << QStringList{"value 1000"};
    // The smallest int has no positive counterpart, so negating it or taking its absolute value as
    // an int would overflow.
    QTest::addRow("a huge turn down holds to the minimum")
        << QVector<QPoint>{{0, std::numeric_limits<int>::min()}} << -1 << QStringList{"value 0"};
}

void tst_filterinput_lineedit::wheelNotches()
{
    QFETCH(QVector<QPoint>, turns);
    QFETCH(int, gestureStart);
    QFETCH(QStringList, announced);

    filterinput_lineedit box;
    box.setRange(0, 1000);
    box.setText(QStringLiteral("500"));
    // Declared after the box so that it is destroyed before it; the log lives as long as this
    // object.
    QObject context;
    const QStringList *log = recordSignals(&box, &context);

    const QPointF at(box.width() / 2.0, box.height() / 2.0);
    for (int i = 0; i < turns.size(); ++i) {
        QWheelEvent wheel(at, box.mapToGlobal(at.toPoint()), QPoint(), turns[i], Qt::NoButton, Qt::NoModifier,
                          i == gestureStart ? Qt::ScrollBegin : Qt::NoScrollPhase, false);
        QApplication::sendEvent(&box, &wheel);
    }

    QCOMPARE(*log, announced);
    // mid(6) cuts off the six characters of "value ", leaving the number that was announced last.
    // With nothing announced the start text must be unchanged.
    QCOMPARE(box.text(), announced.isEmpty() ? QStringLiteral("500") : announced.last().mid(6));
}

// The shown column checks the filter applied while typing, the committed column the clamp and
// format applied afterwards. Keeping them apart tells a refused character from a corrected value.
void tst_filterinput_lineedit::numberCell_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("typed"); // after selecting what the cell shows
    QTest::addColumn<int>("commit");
    QTest::addColumn<QString>("shown"); // before the commit
    QTest::addColumn<QString>("committed");
    QTest::addColumn<bool>("announced");

    const int ret = Qt::Key_Return, enter = Qt::Key_Enter, up = Qt::Key_Up;
    // A delay cell (0..10 ms, shows 1.00), a mix level cell (-40..0 dB, shows -20.0) and a frequency
    // box of whole hertz (20..20000, shows 20).
    QTest::addRow("decimal comma") << 0.0 << 10.0 << 0.01 << "3,2" << ret << "3.2"
                                   << "3.20" << true;
    QTest::addRow("decimal comma, negative") << -40.0 << 0.0 << 0.5 << "-12,5" << ret << "-12.5"
                                             << "-12.5" << true;
    // Refused characters are skipped one at a time and the rest goes on: of "-1a2x" the box keeps
    // "-12".
    QTest::addRow("letters refused") << -40.0 << 0.0 << 0.5 << "-1a2x" << ret << "-12"
                                     << "-12.0" << true;
    // The minus can be typed even though the range starts at 0; the commit corrects the number,
    // not the typing.
    QTest::addRow("a number below a range from 0 is held to it") << 0.0 << 10.0 << 0.01 << "-3" << ret << "-3"
                                                                 << "0.00" << true;
    QTest::addRow("decimals beyond the step refused") << 0.0 << 10.0 << 0.01 << "3.456" << ret << "3.45"
                                                      << "3.45" << true;
    // A range up to 10 allows two digits before the point, so the 3 is refused. The remaining 12
    // is still above the range and is held to 10.00 on commit.
    QTest::addRow("whole digits beyond the range refused") << 0.0 << 10.0 << 0.01 << "123" << ret << "12"
                                                           << "10.00" << true;
    QTest::addRow("a number past the range is held to it") << -40.0 << 0.0 << 0.5 << "-55" << ret << "-55"
                                                           << "-40.0" << true;
    // 1e9 is read as a thousand million and then held to the maximum of 0, rather than being cut
    // to its leading 1.
    QTest::addRow("an exponent is a number") << -40.0 << 0.0 << 0.5 << "1e9" << ret << "1e9"
                                             << "0.0" << true;
    QTest::addRow("a third exponent digit refused") << 0.0 << 10.0 << 0.01 << "1e-999" << ret << "1e-99"
                                                    << "0.00" << true;
    // Not 125 Hz: the comma's digits do not run into the whole part.
    QTest::addRow("whole numbers take a decimal comma") << 20.0 << 20000.0 << 1.0 << "12,5" << ret << "12.5"
                                                        << "20" << true;
    QTest::addRow("whole numbers round a decimal") << 20.0 << 20000.0 << 1.0 << "1000,7" << enter << "1000.7"
                                                   << "1001" << true;
    // Not 0 dB, the loudest mix: text that is no number shows the value again and commits nothing.
    QTest::addRow("blank keeps the value") << -40.0 << 0.0 << 0.5 << "" << ret << ""
                                           << "-20.0" << false;
    QTest::addRow("a lone minus keeps the value") << -40.0 << 0.0 << 0.5 << "-" << ret << "-"
                                                  << "-20.0" << false;
    QTest::addRow("a mantissa without its exponent keeps the value")
        << -40.0 << 0.0 << 0.5 << "2e" << enter << "2e"
        << "-20.0" << false;
    // No letter gets through, so the commit sees an empty box. The frequency box goes back to 20,
    // the value it held before the typing.
    QTest::addRow("letters alone keep the value") << 20.0 << 20000.0 << 1.0 << "abc" << ret << ""
                                                  << "20" << false;
    QTest::addRow("a lone point steps from the value") << 0.0 << 10.0 << 0.01 << "." << up << "."
                                                       << "1.01" << true;
}

void tst_filterinput_lineedit::numberCell()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);
    QFETCH(QString, typed);
    QFETCH(int, commit);
    QFETCH(QString, shown);
    QFETCH(QString, committed);
    QFETCH(bool, announced);

    filterinput_lineedit box;
    box.setIndex(kIndex);
    box.setStep(step);
    box.setRange(minimum, maximum);
    makeNumberCell(&box);
    // One start value per kind of range: -20 for the level cell, 1 for the others. In the
    // frequency box 1 lies below the minimum and is raised to 20.
    box.setValue(minimum < 0 ? -20.0 : 1.0);
    QSignalSpy spy(&box, &filterinput_lineedit::valuechanged_wheel);
    QSignalSpy moved(&box, &filterinput_lineedit::keyPress_return);

    box.selectAll();
    // Deletes the selected text first, so that even the row with nothing to type commits a truly
    // empty box.
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClicks(&box, typed);
    QCOMPARE(box.text(), shown);
    QCOMPARE(spy.count(), 0);
    QTest::keyClick(&box, Qt::Key(commit));

    QCOMPARE(box.text(), committed);
    QCOMPARE(spy.count(), announced ? 1 : 0);
    // Return moves on to the next box whether or not it had a number to commit.
    QCOMPARE(moved.count(), commit == Qt::Key_Up ? 0 : 1);
}

// Left and Right step the value before they report the move: from 1000, Left announces 999 and
// then sends "left 2". Return and Enter announce the value unchanged.
void tst_filterinput_lineedit::focusMovingKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("Left") << int(Qt::Key_Left) << QStringList{"value 999", "left 2"};
    QTest::addRow("Right") << int(Qt::Key_Right) << QStringList{"value 1001", "right 2"};
    // The line edit's own returnPressed never fires: Return is the box's commit alone.
    QTest::addRow("Return") << int(Qt::Key_Return) << QStringList{"value 1000", "return 2"};
    QTest::addRow("Enter") << int(Qt::Key_Enter) << QStringList{"value 1000", "return 2"};
}

void tst_filterinput_lineedit::focusMovingKeys()
{
    QFETCH(int, key);
    QFETCH(QStringList, expected);

    filterinput_lineedit box;
    box.setIndex(kIndex);
    box.setRange(20, 20000);
    box.setText(QStringLiteral("1000"));
    QObject context;
    const QStringList *log = recordSignals(&box, &context);

    QTest::keyClick(&box, Qt::Key(key));

    // The value is announced first, so the panel reads the new value before focus moves on.
    QCOMPARE(*log, expected);
    QVERIFY(box.isReadOnly());
}

// Typed text stays uncommitted until a key such as Return commits it; neither a click nor the loss
// of focus does. That needs a second box to take the focus, and an active window for focus to move
// at all.
void tst_filterinput_lineedit::typingCommitsOnlyOnKeys()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new filterinput_lineedit(&window);
    auto *other = new filterinput_lineedit(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    // The box is passed as parent and so owns the validator, which is deleted along with it.
    box->setValidator(new QIntValidator(0, 20000, box));
    box->setRange(20, 20000);
    box->setText(QStringLiteral("1000"));
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QSignalSpy spy(box, &filterinput_lineedit::valuechanged_wheel);

    // With everything selected, the first digit replaces 1000 instead of being added to it.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("500"));
    QCOMPARE(box->text(), QStringLiteral("500"));
    QVERIFY(box->isReadOnly());
    // The mouse cannot leave the box editable: a click is no key.
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isReadOnly());

    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // Leaving the box neither restores the old 1000 nor announces the typed 500; the text waits as
    // it is.
    QCOMPARE(box->text(), QStringLiteral("500"));
    QCOMPARE(spy.count(), 0);
    QVERIFY(box->isReadOnly());

    // Return is what commits it.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), QStringLiteral("500"));
    QCOMPARE(spy.count(), 1);
}

// With keys off, digits, editing keys and commit keys leave both text and log untouched. The empty
// log also rules out the signals that would move the focus.
void tst_filterinput_lineedit::keysDisabled()
{
    filterinput_lineedit box;
    box.setIndex(kIndex);
    box.setRange(20, 20000);
    box.setText(QStringLiteral("1000"));
    box.setKeysEnabled(false);
    QObject context;
    const QStringList *log = recordSignals(&box, &context);

    QTest::keyClicks(&box, QStringLiteral("57"));
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Enter,
                        Qt::Key_Backspace, Qt::Key_Delete})
        QTest::keyClick(&box, key);

    QCOMPARE(box.text(), QStringLiteral("1000"));
    QCOMPARE(*log, QStringList());
    QVERIFY(box.isReadOnly());

    // The wheel is a separate switch and still steps.
    sendWheel(&box, kWheelUp);
    QCOMPARE(*log, QStringList{"value 1001"});
}

void tst_filterinput_lineedit::wheelDisabled()
{
    QWidget parent;
    auto *box = new filterinput_lineedit(&parent);
    box->setRange(20, 20000);
    box->setText(QStringLiteral("1000"));
    box->setWheelEnabled(false);
    QSignalSpy spy(box, &filterinput_lineedit::valuechanged_wheel);

    sendWheel(box, kWheelUp);
    QCOMPARE(box->text(), QStringLiteral("1000"));
    QCOMPARE(spy.count(), 0);

    // Keys are a separate switch and still step.
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->text(), QStringLiteral("1001"));
    QCOMPARE(spy.count(), 1);
}

void tst_filterinput_lineedit::focusStyles_data()
{
    QTest::addColumn<bool>("switching");
    QTest::addRow("style switching") << true;
    QTest::addRow("fixed style") << false;
}

// The second constructor argument decides whether focus changes the style sheet; the focusIn
// signal comes in both cases.
void tst_filterinput_lineedit::focusStyles()
{
    QFETCH(bool, switching);

    const QString normal = QStringLiteral("QLineEdit{background-color:black;}");
    const QString focus = QStringLiteral("QLineEdit{background-color:orange;}");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new filterinput_lineedit(&window, switching);
    auto *other = new filterinput_lineedit(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    box->setStyleSheets(normal, focus);
    // setStyleSheets applies the normal sheet at once, without waiting for a focus change.
    QCOMPARE(box->styleSheet(), normal);
    QSignalSpy focusSpy(box, &filterinput_lineedit::focusIn);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Showing the window can already give the first box the focus. Parking it on the other box and
    // clearing the spy makes the count below start from a known state.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    focusSpy.clear();

    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QCOMPARE(focusSpy.count(), 1);
    QCOMPARE(box->styleSheet(), switching ? focus : normal);

    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // Losing focus brings the normal sheet back, and the count on the next line shows that it
    // sends no further focusIn.
    QCOMPARE(box->styleSheet(), normal);
    QCOMPARE(focusSpy.count(), 1);
}

SORVANTI_TEST_MAIN(tst_filterinput_lineedit)
#include "tst_filterinput_lineedit.moc"
