/*
 * Drives an mVolume control with synthetic keys, wheel turns, mouse drags and focus events, then
 * checks that its knob, its number display and its announcements agree on one level. Many tests
 * are table-driven: a _data slot fills the rows, and the slot of the same name builds a control,
 * attaches signal spies, sends the input and compares. Helpers turn a wanted pointer angle into a
 * pixel and send events straight to a child widget, so the outcome can be read as soon as the call
 * returns. The layout scale is shared between tests, so cleanupTest() puts it back to the design
 * size.
 */
#include "consoleresources.h"
#include "layoutscale.h"
#include "testfixture.h"
#include "widgets/mvolume.h"
#include "widgets/mvolume_knob.h"
#include "widgets/mvolume_numdb.h"

#include <QPainter>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

// QtTest finds tests through the private slots and runs a slot once per row of its matching _data
// slot. cleanupTest() sits outside that section, so QtTest does not take it for a test.
class tst_mvolume : public sorvantiTestCase {
    Q_OBJECT
    void cleanupTest() override;

private slots:
    void initTestCase();

    void setValueClampsSilently_data();
    void setValueClampsSilently();
    void typedValue_data();
    void typedValue();
    void stepsFromTheShownLevel_data();
    void stepsFromTheShownLevel();
    void validatorRefusesLetters();
    void stepKeys_data();
    void stepKeys();
    void wheelNotch_data();
    void wheelNotch();
    void zeroWheelOnKnobDoesNothing();

    void pointerAngle_data();
    void pointerAngle();
    void knobDrag_data();
    void knobDrag();
    void dragCoversWholeRange();
    void dragStartsFromShownLevel_data();
    void dragStartsFromShownLevel();
    void otherButtonsDoNothing_data();
    void otherButtonsDoNothing();
    void focusIn_data();
    void focusIn();
    void badRangeRefused_data();
    void badRangeRefused();

    void layout_data();
    void layout();
    void displayLayout_data();
    void displayLayout();
    void knobPainting_data();
    void knobPainting();
    void paintsWithoutImages();
};

namespace {

// NaN compares false with everything, so an ordinary less-than or greater-than clamp lets it
// through; the tests feed it in as a level, a range end and a paint angle.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The main window's master control and a channel strip's level, at their design size.
const QSize kControlSize(153, 200);
// In pixels. At this radius one pixel is a little over one degree of turn, and the circle still
// fits inside the 137 x 164 knob of a design-size control.
constexpr int kPointerRadius = 50;

// The data tables store these as int, a type QtTest columns take without registering the enum as a
// metatype.
enum Part { Knob, Display };

// A control laid out and shown, as the main window has it; each test gets a fresh one.
std::unique_ptr<mVolume> shownControl(float minimum, float maximum)
{
    // The caller owns the control, so it goes away with its window when the test function ends,
    // including when a failed QCOMPARE returns early.
    auto control = std::make_unique<mVolume>(minimum, maximum);
    // Qt holds back the resize event of a hidden widget until it is shown. Both steps are needed
    // before the knob has the geometry that pointAt() measures from.
    control->resize(kControlSize);
    control->show();
    // Only a warning: the helper returns a value, and QVERIFY would need a void function to return
    // from.
    if (!QTest::qWaitForWindowExposed(control.get()))
        qWarning("control not exposed");
    return control;
}

// The pixel whose pointer angle is about `theta` degrees on a circle round the knob's centre.
QPoint pointAt(const QWidget *knob, double theta)
{
    // Pointer angles put 180 straight below the centre and grow clockwise from there through the
    // left, so 180 is taken off before sine gives x and cosine gives y (downwards). For theta = 90
    // the sine is -1 and the cosine 0, which is 50 px to the left. Rounding to whole pixels is why
    // the angle is only approximate.
    const double radians = qDegreesToRadians(theta - 180.0);
    return QPoint(knob->width() / 2 + qRound(kPointerRadius * std::sin(radians)),
                  knob->height() / 2 + qRound(kPointerRadius * std::cos(radians)));
}

// Takes the button that changed and the buttons held as separate arguments, so a test can describe
// a second button being down or a move with none. sendEvent() delivers synchronously.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void dragTo(QWidget *knob, const QPoint &pos)
{
    // A move changes no button, so the changed button is NoButton and the left one is reported as
    // held. Without that held state the knob sees a hover, which otherButtonsDoNothing() expects
    // it to ignore.
    sendMouse(knob, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}

void sendWheel(QWidget *target, int delta)
{
    const QPoint pos = target->rect().center();
    // The turn goes in the angle delta, where 120 is one notch of an ordinary wheel; the pixel
    // delta stays null.
    QWheelEvent event(QPointF(pos), QPointF(target->mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Reads the text of the field rather than a number, so rounding and formatting are tested along
// with the level.
QString shown(const mVolume &control)
{
    return control.numdb()->lineEdit()->text();
}

QString oneDecimal(float v)
{
    // QString::number() writes a point whatever the locale, matching the display's text: -12.34
    // becomes "-12.3".
    return QString::number(double(v), 'f', 1);
}

} // namespace

void tst_mvolume::initTestCase()
{
    // Runs once, before the first test builds a widget.
    initConsoleResources();
}

void tst_mvolume::cleanupTest()
{
    // layout() changes the scale to other window sizes. Without this reset the tests after it
    // would lay out at the last row's scale and miss their design-size rectangles.
    setLayoutSize(kDesignWidth, kDesignHeight);
}

void tst_mvolume::setValueClampsSilently_data()
{
    QTest::addColumn<float>("minimum");
    QTest::addColumn<float>("maximum");
    QTest::addColumn<float>("input");
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("value");
    QTest::addColumn<float>("angle");

    // Angles follow from a 300-degree sweep that starts at -60 for the minimum and ends at 240 for
    // the maximum, so clamping 10 dB to 6 gives 240.
    QTest::addRow("master above range") << -40.0f << 6.0f << 10.0f << "6.0" << 6.0f << 240.0f;
    QTest::addRow("channel above range") << -40.0f << 0.0f << 3.0f << "0.0" << 0.0f << 240.0f;
    QTest::addRow("channel below range") << -40.0f << 0.0f << -55.0f << "-40.0" << -40.0f << -60.0f;
    QTest::addRow("channel midpoint") << -40.0f << 0.0f << -20.0f << "-20.0" << -20.0f << 90.0f;
    // The level is 27.66 dB above the minimum in a 46 dB range: 27.66 / 46 * 300 - 60 is about
    // 120.39 degrees. Only the text is rounded; an angle worked out from -12.3 would differ.
    QTest::addRow("master keeps the float, shows tenths")
        << -40.0f << 6.0f << -12.34f << "-12.3" << -12.34f << -60.0f + 27.66f / 46.0f * 300.0f;
    // NaN ends at the quietest level, not at the loudest.
    QTest::addRow("NaN is the minimum") << -40.0f << 6.0f << kNaN << "-40.0" << -40.0f << -60.0f;
    QTest::addRow("plus infinity") << -40.0f << 6.0f << kInf << "6.0" << 6.0f << 240.0f;
    QTest::addRow("minus infinity") << -40.0f << 0.0f << -kInf << "-40.0" << -40.0f << -60.0f;
}

void tst_mvolume::setValueClampsSilently()
{
    QFETCH(float, minimum);
    QFETCH(float, maximum);
    QFETCH(float, input);
    QFETCH(QString, text);
    QFETCH(float, value);
    QFETCH(float, angle);

    mVolume control(minimum, maximum);
    // The spies must be attached before setValue(), or a signal sent during the call would go
    // unseen. Both parts are watched as well as the control, so a signal that the control
    // swallowed would still fail the test.
    QSignalSpy announced(&control, &mVolume::valueChanged_db);
    QSignalSpy knobAnnounced(control.knob(), &mVolume_knob::valueChanged_db);
    QSignalSpy displayAnnounced(control.numdb(), &mVolume_numdb::valueChanged_db);

    control.setValue(input);

    QCOMPARE(shown(control), text);
    QCOMPARE(control.knob()->value(), value);
    QCOMPARE(control.knob()->angle(), angle);
    QCOMPARE(announced.count(), 0);
    QCOMPARE(knobAnnounced.count(), 0);
    QCOMPARE(displayAnnounced.count(), 0);
}

void tst_mvolume::typedValue_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("announces");
    QTest::addColumn<float>("level"); // announced, or kept

    QTest::addRow("inside the range") << "-12.5" << int(Qt::Key_Return) << "-12.5" << true << -12.5f;
    // The comma is accepted while typing and comes back as a point once the text is committed.
    QTest::addRow("decimal comma") << "-12,5" << int(Qt::Key_Return) << "-12.5" << true << -12.5f;
    // This control ends at 0 dB, so 5 is clamped, and the clamped level is what gets announced.
    QTest::addRow("above the range") << "5" << int(Qt::Key_Return) << "0.0" << true << 0.0f;
    QTest::addRow("above the range, keypad Enter") << "5" << int(Qt::Key_Enter) << "0.0" << true << 0.0f;
    QTest::addRow("below the range") << "-55" << int(Qt::Key_Return) << "-40.0" << true << -40.0f;
    QTest::addRow("below the range, keypad Enter")
        << "-55" << int(Qt::Key_Enter) << "-40.0" << true << -40.0f;
    QTest::addRow("an exponent past the range") << "1e9" << int(Qt::Key_Return) << "0.0" << true << 0.0f;
    // Not 0 dB, the loudest level: text that is no level leaves the level as it was.
    QTest::addRow("empty text keeps the level") << "" << int(Qt::Key_Return) << "-20.0" << false << -20.0f;
    QTest::addRow("empty text, keypad Enter") << "" << int(Qt::Key_Enter) << "-20.0" << false << -20.0f;
    QTest::addRow("a lone minus keeps the level") << "-" << int(Qt::Key_Return) << "-20.0" << false << -20.0f;
    // The validator drops each letter as it is typed, so Return acts on an empty field and the row
    // ends like the empty ones.
    QTest::addRow("letters keep the level") << "abc" << int(Qt::Key_Return) << "-20.0" << false << -20.0f;
}

void tst_mvolume::typedValue()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(bool, announces);
    QFETCH(float, level);

    mVolume control(-40.0f, 0.0f);
    // A starting level away from both ends and from 0 shows whether rejected text kept the level
    // or fell back to a limit.
    control.setValue(-20.0f);
    QLineEdit *edit = control.numdb()->lineEdit();
    QSignalSpy spy(&control, &mVolume::valueChanged_db);

    edit->clear();
    QTest::keyClicks(edit, typed);
    // Clearing and typing must not announce anything; the level changes only when Return or Enter
    // commits the text.
    QCOMPARE(spy.count(), 0);
    QTest::keyClick(edit, Qt::Key(key));

    QCOMPARE(edit->text(), text);
    QCOMPARE(spy.count(), announces ? 1 : 0);
    // With no announcement there is no first entry to read, so the kept level is checked through
    // the knob alone.
    if (announces)
        QCOMPARE(spy.at(0).at(0).toFloat(), level);
    QCOMPARE(control.knob()->value(), level);
}

// Half-typed text is no level: the keys and the wheel step from the level shown, not from 0 dB.
void tst_mvolume::stepsFromTheShownLevel_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("act"); // a key, or 0 for a wheel notch down

    // From -20.0 one step down is -20.1. Reading the blank field as 0 would give -0.1 instead, a
    // jump of almost 20 dB.
    QTest::addRow("blank, Down") << "" << int(Qt::Key_Down);
    QTest::addRow("a lone minus, Down") << "-" << int(Qt::Key_Down);
    QTest::addRow("blank, wheel down") << "" << 0;
}

void tst_mvolume::stepsFromTheShownLevel()
{
    QFETCH(QString, typed);
    QFETCH(int, act);

    mVolume control(-40.0f, 0.0f);
    control.setValue(-20.0f);
    QLineEdit *edit = control.numdb()->lineEdit();
    QSignalSpy spy(&control, &mVolume::valueChanged_db);

    // Leaves the field half-edited without a commit, so its text and the control's level disagree
    // when the step arrives.
    edit->clear();
    QTest::keyClicks(edit, typed);
    if (act == 0)
        sendWheel(edit, -120);
    else
        QTest::keyClick(edit, Qt::Key(act));

    QCOMPARE(edit->text(), QString("-20.1"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toFloat(), -20.1f);
}

void tst_mvolume::validatorRefusesLetters()
{
    mVolume control(-40.0f, 0.0f);
    control.setValue(-12.5f);
    QLineEdit *edit = control.numdb()->lineEdit();
    QSignalSpy spy(&control, &mVolume::valueChanged_db);

    // None of these letters is "e", which the validator does let through as part of an exponent,
    // as the second half of the test shows.
    QTest::keyClicks(edit, "abc");
    QCOMPARE(edit->text(), QString("-12.5"));

    // An exponent is part of a number; the letters around it are not.
    edit->clear();
    // Of the five characters, x and y are refused where they stand, and 1, e, 1 build up a number.
    // The spy stays empty because nothing was committed.
    QTest::keyClicks(edit, "x1e1y");
    QCOMPARE(edit->text(), QString("1e1"));
    QCOMPARE(spy.count(), 0);
}

void tst_mvolume::stepKeys_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("announced");

    QTest::addRow("up") << -10.0f << int(Qt::Key_Up) << "-9.9" << -9.9f;
    QTest::addRow("down") << -10.0f << int(Qt::Key_Down) << "-10.1" << -10.1f;
    // A step against the end stop still announces once, with the unchanged level, and so does the
    // one at the minimum.
    QTest::addRow("up at the maximum stays") << 0.0f << int(Qt::Key_Up) << "0.0" << 0.0f;
    QTest::addRow("down at the minimum stays") << -40.0f << int(Qt::Key_Down) << "-40.0" << -40.0f;
}

void tst_mvolume::stepKeys()
{
    QFETCH(float, start);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(float, announced);

    mVolume control(-40.0f, 0.0f);
    control.setValue(start);
    QSignalSpy spy(&control, &mVolume::valueChanged_db);

    QTest::keyClick(control.numdb()->lineEdit(), Qt::Key(key));

    QCOMPARE(shown(control), text);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toFloat(), announced);
    // The step enters through the display, so this checks that the knob was moved along with it.
    QCOMPARE(control.knob()->value(), announced);
}

void tst_mvolume::wheelNotch_data()
{
    QTest::addColumn<int>("part");
    QTest::addColumn<float>("start");
    // The row's events go to the same control one after another, which lets part-notches add up
    // across them.
    QTest::addColumn<QVector<int>>("deltas"); // one wheel event each
    QTest::addColumn<QVector<float>>("announced");

    // Eight events of 15 add up to 120, one full notch, so the whole series gives a single 0.1 dB
    // step.
    const QVector<int> eightFine(8, 15);
    QTest::addRow("knob, one notch up") << int(Knob) << -10.0f << QVector<int>{120} << QVector<float>{-9.9f};
    QTest::addRow("knob, a fine turn under a notch does nothing")
        << int(Knob) << -10.0f << QVector<int>{15} << QVector<float>{};
    QTest::addRow("knob, eight fine turns make a notch")
        << int(Knob) << -10.0f << eightFine << QVector<float>{-9.9f};
    // 960 is eight notches in one event: the level rises by 0.8 dB to -9.2, and the eight steps
    // are announced together, once.
    QTest::addRow("knob, big delta steps once per notch")
        << int(Knob) << -10.0f << QVector<int>{960} << QVector<float>{-9.2f};
    QTest::addRow("knob, one notch down")
        << int(Knob) << -10.0f << QVector<int>{-120} << QVector<float>{-10.1f};
    QTest::addRow("knob, up at the maximum")
        << int(Knob) << 0.0f << QVector<int>{120} << QVector<float>{0.0f};
    QTest::addRow("display, one notch up")
        << int(Display) << -10.0f << QVector<int>{120} << QVector<float>{-9.9f};
    QTest::addRow("display, a fine turn under a notch does nothing")
        << int(Display) << -10.0f << QVector<int>{15} << QVector<float>{};
    // Three events of -40 make -120, so the first two are silent and the third brings the step
    // down.
    QTest::addRow("display, fine turns down make a notch")
        << int(Display) << -10.0f << QVector<int>{-40, -40, -40} << QVector<float>{-10.1f};
    // -720 is six notches, so the level drops 0.6 dB in one announcement.
    QTest::addRow("display, big delta steps once per notch")
        << int(Display) << -10.0f << QVector<int>{-720} << QVector<float>{-10.6f};
    QTest::addRow("display, down at the minimum")
        << int(Display) << -40.0f << QVector<int>{-120} << QVector<float>{-40.0f};
}

void tst_mvolume::wheelNotch()
{
    QFETCH(int, part);
    QFETCH(float, start);
    QFETCH(QVector<int>, deltas);
    QFETCH(QVector<float>, announced);

    mVolume control(-40.0f, 0.0f);
    control.setValue(start);
    QSignalSpy spy(&control, &mVolume::valueChanged_db);

    for (int delta : deltas) {
        if (part == Knob)
            sendWheel(control.knob(), delta);
        else
            sendWheel(control.numdb()->lineEdit(), delta);
    }

    // QCOMPARE returns from the test on failure, so checking the count first keeps the loop below
    // from reading past the recorded signals.
    QCOMPARE(spy.count(), announced.size());
    for (int i = 0; i < announced.size(); ++i)
        QCOMPARE(spy.at(i).at(0).toFloat(), announced[i]);
    // An empty list means that the level must still be the start; last() must not be called on an
    // empty vector.
    const float level = announced.isEmpty() ? start : announced.last();
    QCOMPARE(control.knob()->value(), level);
    QCOMPARE(shown(control), oneDecimal(level));
}

void tst_mvolume::zeroWheelOnKnobDoesNothing()
{
    mVolume control(-40.0f, 0.0f);
    control.setValue(-10.0f);
    QSignalSpy spy(&control, &mVolume::valueChanged_db);

    sendWheel(control.knob(), 0);

    QCOMPARE(spy.count(), 0);
    QCOMPARE(control.knob()->value(), -10.0f);
    // -10 is 30 dB up a 40 dB range: 30 / 40 * 300 - 60 = 165 degrees, the same angle setValue()
    // left.
    QCOMPARE(control.knob()->angle(), 165.0f);
}

void tst_mvolume::pointerAngle_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<float>("angle");

    // The knob is 101 x 81: its centre is the integer halves (50, 40).
    QTest::addRow("straight below") << QPoint(50, 70) << 180.0f;
    QTest::addRow("left") << QPoint(10, 40) << 90.0f;
    // Straight above reads 360, not 0. The jump between small angles and 360 therefore lies on the
    // upward line, which is the seam the drag tests cross.
    QTest::addRow("above") << QPoint(50, 5) << 360.0f;
    QTest::addRow("right") << QPoint(90, 40) << 270.0f;
    // 30 px left and 30 px down from (50, 40), halfway between left at 90 and straight below at
    // 180.
    QTest::addRow("lower left") << QPoint(20, 70) << 135.0f;
    QTest::addRow("upper right") << QPoint(80, 10) << 315.0f;
}

void tst_mvolume::pointerAngle()
{
    QFETCH(QPoint, point);
    QFETCH(float, angle);

    mVolume_knob knob;
    knob.resize(101, 81);
    QCOMPARE(knob.pointerAngle(point), angle);
}

void tst_mvolume::knobDrag_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("moves");

    // The pointer moves about two degrees, but its angle changes by about -358. Taken at face
    // value that would throw the knob to its end stop, so a crossing must leave it where it is.
    QTest::addRow("across the seam, 359 to 1") << 359.0 << 1.0 << false;
    QTest::addRow("across the seam, 1 to 359") << 1.0 << 359.0 << false;
    QTest::addRow("clockwise") << 200.0 << 190.0 << true;
    QTest::addRow("counter-clockwise") << 190.0 << 200.0 << true;
    QTest::addRow("clockwise just right of the seam") << 359.0 << 340.0 << true;
}

void tst_mvolume::knobDrag()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, moves);

    const auto control = shownControl(-40.0f, 0.0f);
    control->setValue(-20.0f);
    mVolume_knob *knob = control->knob();
    const QPoint start = pointAt(knob, from);
    const QPoint end = pointAt(knob, to);
    // Measured from the two rounded pixels instead of taken as to minus from, since each pixel can
    // be a fraction of a degree off the angle asked for.
    const float turn = knob->pointerAngle(end) - knob->pointerAngle(start);
    QSignalSpy spy(control.get(), &mVolume::valueChanged_db);

    QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, start);
    dragTo(knob, end);

    // Turning the pointer clockwise lowers its angle and raises the knob's.
    const float angle = moves ? 90.0f - turn : 90.0f;
    QCOMPARE(knob->angle(), angle);
    // The inverse of the sweep: at 90 degrees, 150 / 300 * 40 - 40 = -20 dB. The clockwise row
    // turns by about -10, which gives an angle near 100 and a level near -18.7.
    const float value = -40.0f + (angle + 60.0f) / 300.0f * 40.0f;
    QCOMPARE(knob->value(), value);
    // Also holds for the seam rows: a move that leaves the knob in place still announces its
    // level.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toFloat(), value);
    QCOMPARE(shown(*control), oneDecimal(value));
    QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, end);
}

void tst_mvolume::dragCoversWholeRange()
{
    const auto control = shownControl(-40.0f, 6.0f);
    control->setValue(-40.0f);
    mVolume_knob *knob = control->knob();
    QCOMPARE(knob->angle(), -60.0f);
    QSignalSpy spy(control.get(), &mVolume::valueChanged_db);

    // Clockwise from just right of the seam round to just left of it: 320 degrees, more than the sweep.
    QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, pointAt(knob, 340.0));
    bool sawUnroundLevel = false;
    // Sixteen moves of about 20 degrees. Short moves keep clear of the seam and show the level
    // following step by step; 300 degrees are enough to reach the top, so the last move runs into
    // the end stop.
    for (int theta = 320; theta >= 20; theta -= 20) {
        dragTo(knob, pointAt(knob, theta));
        const float announced = spy.last().at(0).toFloat();
        QCOMPARE(announced, knob->value());
        QCOMPARE(shown(*control), oneDecimal(announced));
        const float tenths = announced * 10.0f;
        // 20 degrees are 20 / 300 * 46, about 3.07 dB, so the levels on the way fall between
        // tenths. The 0.01 margin keeps float error from passing for such a level.
        sawUnroundLevel = sawUnroundLevel || std::fabs(tenths - std::round(tenths)) > 0.01f;
    }
    QVERIFY2(sawUnroundLevel, "the drag announces the knob's own float, not a rounded level");
    QCOMPARE(knob->angle(), 240.0f);
    QCOMPARE(spy.last().at(0).toFloat(), 6.0f);
    QCOMPARE(shown(*control), QString("6.0"));

    // And back counter-clockwise to the bottom end.
    for (int theta = 40; theta <= 340; theta += 20)
        dragTo(knob, pointAt(knob, theta));
    QCOMPARE(knob->angle(), -60.0f);
    QCOMPARE(spy.last().at(0).toFloat(), -40.0f);
    QCOMPARE(shown(*control), QString("-40.0"));
    QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, pointAt(knob, 340.0));
}

void tst_mvolume::dragStartsFromShownLevel_data()
{
    QTest::addColumn<bool>("fill");
    QTest::addColumn<int>("wheelNotches");
    QTest::addColumn<bool>("widenKnob");
    QTest::addColumn<float>("level");

    // A fresh channel control: its knob was built for the master's range and then given the channel's.
    QTest::addRow("fresh channel control") << false << 0 << false << 0.0f;
    QTest::addRow("after wheel turns on the knob") << true << 3 << false << -19.7f;
    // On -60 to 0, -20 dB belongs at 140 degrees. Keeping the old 90 would make the drag announce
    // -30 dB.
    QTest::addRow("after the knob's range changed") << true << 0 << true << -20.0f;
}

// A press and a move that does not turn the pointer must announce the level the control shows:
// the knob's angle has to be in step with its value whatever set it last.
void tst_mvolume::dragStartsFromShownLevel()
{
    QFETCH(bool, fill);
    QFETCH(int, wheelNotches);
    QFETCH(bool, widenKnob);
    QFETCH(float, level);

    const auto control = shownControl(-40.0f, 0.0f);
    mVolume_knob *knob = control->knob();
    if (fill)
        control->setValue(-20.0f);
    for (int i = 0; i < wheelNotches; ++i)
        sendWheel(knob, 120);
    // Changes the knob alone; the display keeps -40 to 0, and -20 lies inside both ranges.
    if (widenKnob)
        knob->setRange(-60.0f, 0.0f);
    // Attached after the setup, because the wheel turns announce levels of their own and would
    // spoil the count.
    QSignalSpy spy(control.get(), &mVolume::valueChanged_db);

    // Pressing and moving on the same pixel makes the turn exactly zero, so the announced level
    // comes purely from the angle the knob already held.
    const QPoint spot = pointAt(knob, 200.0);
    QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, spot);
    dragTo(knob, spot);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toFloat(), level);
    QCOMPARE(shown(*control), oneDecimal(level));
    QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, spot);
}

void tst_mvolume::otherButtonsDoNothing_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("buttons");

    QTest::addRow("right button") << int(Qt::RightButton) << int(Qt::RightButton);
    QTest::addRow("middle button") << int(Qt::MiddleButton) << int(Qt::MiddleButton);
    // The left button alone would start a drag; with the right one also down, neither the press
    // nor the move may count.
    QTest::addRow("left with right held") << int(Qt::LeftButton) << int(Qt::LeftButton | Qt::RightButton);
    QTest::addRow("hover without a button") << int(Qt::NoButton) << int(Qt::NoButton);
}

void tst_mvolume::otherButtonsDoNothing()
{
    QFETCH(int, button);
    QFETCH(int, buttons);

    const auto control = shownControl(-40.0f, 0.0f);
    control->setValue(-20.0f);
    mVolume_knob *knob = control->knob();
    QSignalSpy announced(control.get(), &mVolume::valueChanged_db);
    QSignalSpy focused(control.get(), &mVolume::focusIn);

    const Qt::MouseButton pressed = Qt::MouseButton(button);
    const Qt::MouseButtons held = Qt::MouseButtons(buttons);
    // The hover row has no button to press, so it sends just the move.
    if (pressed != Qt::NoButton)
        sendMouse(knob, QEvent::MouseButtonPress, pointAt(knob, 200.0), pressed, held);
    // 50 degrees clockwise of the press, far enough that a wrongly accepted drag would show in the
    // angle and the level.
    sendMouse(knob, QEvent::MouseMove, pointAt(knob, 150.0), Qt::NoButton, held);

    QCOMPARE(announced.count(), 0);
    QCOMPARE(focused.count(), 0);
    QCOMPARE(knob->angle(), 90.0f);
    QCOMPARE(knob->value(), -20.0f);
}

void tst_mvolume::focusIn_data()
{
    QTest::addColumn<int>("part");

    QTest::addRow("left press on the knob") << int(Knob);
    QTest::addRow("focus into the display") << int(Display);
}

void tst_mvolume::focusIn()
{
    QFETCH(int, part);

    mVolume control(-40.0f, 0.0f);
    QSignalSpy focused(&control, &mVolume::focusIn);
    QSignalSpy announced(&control, &mVolume::valueChanged_db);

    if (part == Knob) {
        // With no position given, QtTest presses the middle of the widget. Taking the focus must
        // not announce a level.
        QTest::mousePress(control.knob(), Qt::LeftButton);
    } else {
        // The control is not shown here, so its field cannot gain real focus; the event is handed
        // to it directly.
        QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(control.numdb()->lineEdit(), &event);
    }

    QCOMPARE(focused.count(), 1);
    QCOMPARE(announced.count(), 0);
}

void tst_mvolume::badRangeRefused_data()
{
    QTest::addColumn<float>("minimum");
    QTest::addColumn<float>("maximum");

    QTest::addRow("empty") << 0.0f << 0.0f;
    QTest::addRow("reversed") << 0.0f << -40.0f;
    QTest::addRow("NaN end") << kNaN << 0.0f;
    QTest::addRow("infinite end") << -40.0f << kInf;
}

// A control given a range it cannot sweep keeps the one it had, so the knob never divides by zero.
void tst_mvolume::badRangeRefused()
{
    QFETCH(float, minimum);
    QFETCH(float, maximum);

    // Registered before the constructor runs, since the warnings come from there. QtTest fails the
    // test if an expected message does not appear, so the display and the knob must each refuse
    // the range.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^mVolume_numdb: range .* refused$"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^mVolume_knob: range .* refused$"));
    mVolume control(minimum, maximum);

    QCOMPARE(control.knob()->minimum(), -40.0f);
    QCOMPARE(control.knob()->maximum(), 6.0f);
    QCOMPARE(control.numdb()->minimum(), -40.0f);
    QCOMPARE(control.numdb()->maximum(), 6.0f);
    // The midpoint of the kept range: 23 / 46 * 300 - 60 = 90 degrees, so the control still works
    // after the refusal.
    control.setValue(-17.0f);
    QVERIFY(std::isfinite(control.knob()->angle()));
    QCOMPARE(shown(control), QString("-17.0"));
}

void tst_mvolume::layout_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("control");
    QTest::addColumn<QRect>("display");
    QTest::addColumn<QRect>("knob");

    QTest::addRow("design size") << QSize(1920, 1080) << QSize(153, 200) << QRect(6, 6, 141, 26)
                                 << QRect(8, 34, 137, 164);
    // Sizes are cut to whole pixels after each scaling, so the knob's side margin goes 8 -> 5 px
    // -> 3 px here. Scaling once would leave it at 5.
    QTest::addRow("1366x768") << QSize(1366, 768) << QSize(108, 142) << QRect(4, 4, 98, 18)
                              << QRect(3, 24, 100, 115);
    // The knob's side margin is scaled twice: 8 -> 10 px -> 13 px.
    QTest::addRow("2560x1440") << QSize(2560, 1440) << QSize(204, 266) << QRect(8, 8, 188, 34)
                               << QRect(13, 45, 177, 217);
}

void tst_mvolume::layout()
{
    QFETCH(QSize, window);
    QFETCH(QSize, control);
    QFETCH(QRect, display);
    QFETCH(QRect, knob);

    // Set before the control is built and sized, so every step of its layout sees the row's window
    // size.
    setLayoutSize(window.width(), window.height());
    mVolume volume(-40.0f, 6.0f);
    volume.resize(control);
    volume.show();
    // The children get their places once the held-back resize event arrives with the show, so
    // their geometry is read after that.
    QVERIFY(QTest::qWaitForWindowExposed(&volume));

    QCOMPARE(volume.numdb()->geometry(), display);
    QCOMPARE(volume.knob()->geometry(), knob);
}

void tst_mvolume::displayLayout_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("number");
    QTest::addColumn<QRect>("unit");
    QTest::addColumn<double>("points");

    QTest::addRow("design size") << QSize(141, 26) << QRect(8, 1, 75, 24) << QRect(83, 1, 50, 24) << 10.8;
    // The split changes between 50 and 49 px: the number takes about 60 % of the inner width in
    // the wide form and about 70 % in the narrow one. The font changes too: 8.1 points is 0.45 of
    // the 18 px height, 6.0 a third of it.
    QTest::addRow("50 wide is still wide")
        << QSize(50, 20) << QRect(3, 1, 26, 18) << QRect(29, 1, 18, 18) << 8.1;
    QTest::addRow("49 wide is narrow") << QSize(49, 20) << QRect(2, 1, 31, 18) << QRect(33, 1, 14, 18) << 6.0;
}

void tst_mvolume::displayLayout()
{
    QFETCH(QSize, size);
    QFETCH(QRect, number);
    QFETCH(QRect, unit);
    QFETCH(double, points);

    mVolume_numdb display;
    display.resize(size);
    display.show();
    QVERIFY(QTest::qWaitForWindowExposed(&display));

    QCOMPARE(display.lineEdit()->geometry(), number);
    QCOMPARE(display.unitLabel()->geometry(), unit);
    QCOMPARE(display.unitLabel()->text(), QString("dB"));
    const QFont font = display.lineEdit()->font();
    QCOMPARE(font.family(), QString("Arial"));
    QVERIFY(font.bold());
    QCOMPARE(font.pointSizeF(), points);
    // Number and unit must share one font, or their text would differ in size side by side.
    QCOMPARE(display.unitLabel()->font(), font);
}

void tst_mvolume::knobPainting_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<QPoint>("marker");

    // The test image carries a marker at the middle of its left edge; it lands 40 px from the centre
    // of a 100 x 100 knob, turned clockwise by the angle.
    QTest::addRow("0 degrees: left") << 0.0f << QPoint(10, 50);
    QTest::addRow("90 degrees: top") << 90.0f << QPoint(50, 10);
    // 60 degrees counter-clockwise from the left: x = 50 - 40 * cos 60 = 30 and y = 50 + 40 * sin
    // 60, about 85.
    QTest::addRow("bottom end stop: lower left") << -60.0f << QPoint(30, 85);
    QTest::addRow("top end stop: lower right") << 240.0f << QPoint(70, 85);
}

void tst_mvolume::knobPainting()
{
    QFETCH(float, angle);
    QFETCH(QPoint, marker);

    // Only the 150 x 150 source area is drawn; the strip past it must not show.
    QImage face(160, 150, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled; leftovers could pass for the red
    // marker or the blue strip.
    face.fill(Qt::transparent);
    {
        QPainter p(&face);
        // The marker's middle is (15, 75), 60 px left of the source centre. Shrinking 150 to 100
        // turns that into the 40 px used in the table.
        p.fillRect(0, 60, 30, 30, Qt::red);
        p.fillRect(150, 0, 10, 150, Qt::blue);
    }
    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is read; the face above is closed the
        // same way before it becomes a pixmap.
        QPainter painter(&canvas);
        paintKnob(painter, canvas.size(), angle, QPixmap::fromImage(face));
    }

    QCOMPARE(canvas.pixelColor(marker), QColor(Qt::red));
    // The point mirrored through the centre, which would be red if the face were turned half a
    // circle too far.
    const QPoint opposite = QPoint(100, 100) - marker;
    QVERIFY(canvas.pixelColor(opposite) != QColor(Qt::red));
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x)
            QVERIFY2(canvas.pixelColor(x, y).blue() < 200, "drawn from outside the 150 x 150 source");
    }
}

void tst_mvolume::paintsWithoutImages()
{
    // Whether or not the images are in the resources yet, painting must be harmless: here with no
    // image at all, and with the real control whatever it finds.
    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        paintKnob(painter, canvas.size(), 90.0f, QPixmap());
        // An angle that is not a number comes on top of the null pixmap; the canvas must stay
        // fully transparent after both calls.
        paintKnob(painter, canvas.size(), kNaN, QPixmap());
    }
    QCOMPARE(canvas.pixelColor(50, 50).alpha(), 0);

    const auto control = shownControl(-40.0f, 6.0f);
    control->setValue(kNaN);
    const QImage image = control->grab().toImage();
    // x = 2 lies left of the display and the knob, which start at 6 and 8 at this size, so the
    // pixel shows the control's own background.
    QCOMPARE(image.pixelColor(2, kControlSize.height() / 2), QColor(46, 46, 46));
    // The corner lies outside the rounded background.
    QVERIFY(image.pixelColor(0, 0) != QColor(46, 46, 46));
}

// The test class is declared in a .cpp file, so its generated moc code has to be included at the
// end for Q_OBJECT to link.
SORVANTI_TEST_MAIN(tst_mvolume)
#include "tst_mvolume.moc"
