// The band editors driven as the installer drives them: keys in the boxes, the gain sliders, clicks on
// the toggles, with the panel bound to one channel of the live image.

#include "consoleresources.h"
#include "demotuning.h"
#include "eq/eqparam.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "storage/linktables.h"
#include "testfixture.h"
#include "usbctrl/deviceinfo.h"
#include "virtualamp.h"
#include "widgets/filterinput_lineedit.h"

#include <QLabel>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

constexpr int kChannel = 2;
// The odd values serve loadShowsRecords(): NaN has to come out at the low end of each range, an
// infinity at the end its sign points to.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// "Key" column values meaning one wheel notch up or down.
constexpr int kWheelUp = -1;
// Qt's key codes are not negative, so the wheel markers can share an int column with them.
// boxEdits() tests for both markers before it casts the value to Qt::Key.
constexpr int kWheelDown = -2;

const QString kFocusStyle = QString::fromLatin1(filterinput_lineedit::kDefaultFocusStyle);

// One signal of the panel, with the band record as it stood at that moment.
struct announcement {
    // The tag is what order() lists and find() searches for, so the strings here and in the tests'
    // expectations must match exactly.
    QString what; // "params", "gain", "enable" or "linkeq"
    int ci = -1;
    int fi = -1;
    float deltaGain = 0, deltaFreq = 0, deltaQ = 0;
    int deltaEnable = 0;
    // Filled for "params" alone, with the pointer the signal carried; boxEdits() compares it with
    // the address of the live record.
    paramfilter *pf = nullptr;
    // A copy, not a pointer: it keeps the band as it was when the signal came, even if the panel
    // changes the record afterwards.
    paramfilter seen{};
};

// Logs four of the panel's signals in the order they arrive. The bands given must be the array the
// panel is bound to, or `seen` would show records the panel is not editing. Built after load() it
// logs the edits alone; built before, it also shows whether loading itself announces anything.
class recorder {
public:
    recorder(eqParam *panel, paramfilter *bands) : m_bands(bands)
    {
        // With m_context as the receiver the connections end with the recorder, so a panel that
        // outlives it does not call into a dead log. Panel and context live in one thread, so the
        // lambda runs inside the emit, and make() reads the record at that very moment.
        QObject::connect(panel, &eqParam::paramsChanged, &m_context, [this](int fi, paramfilter *pf) {
            announcement a = make("params", fi);
            a.pf = pf;
            m_log << a;
        });
        QObject::connect(panel, &eqParam::gainChanged, &m_context, [this](int fi, float g) {
            announcement a = make("gain", fi);
            a.deltaGain = g;
            m_log << a;
        });
        QObject::connect(panel, &eqParam::enableChanged, &m_context, [this](int fi, bool en) {
            // The signal carries the new state, so 0 or 1 is logged here, while "linkeq" logs the
            // change, which can be -1.
            announcement a = make("enable", fi);
            a.deltaEnable = en;
            m_log << a;
        });
        QObject::connect(panel, &eqParam::linkeq_filter, &m_context,
                         [this](int ci, int fi, float dg, float df, float dq, int de) {
                             announcement a = make("linkeq", fi);
                             a.ci = ci;
                             a.deltaGain = dg;
                             a.deltaFreq = df;
                             a.deltaQ = dq;
                             a.deltaEnable = de;
                             m_log << a;
                         });
    }

    QStringList order() const
    {
        QStringList names;
        for (const announcement &a : m_log)
            names << a.what;
        return names;
    }
    // Gives the first entry with that tag, or null when there is none. A test that repeats an
    // action has to clear() in between, or it reads the earlier announcement again. The pointer
    // leads into m_log, so it must not be kept across clear().
    const announcement *find(const QString &what) const
    {
        for (const announcement &a : m_log)
            if (a.what == what)
                return &a;
        return nullptr;
    }
    void clear() { m_log.clear(); }
    bool isEmpty() const { return m_log.isEmpty(); }

private:
    // Takes the snapshot of the band. An index outside the bands leaves `seen` at its defaults
    // instead of reading past the array.
    announcement make(const char *what, int fi) const
    {
        announcement a;
        a.what = QString::fromLatin1(what);
        a.fi = fi;
        if (fi >= 0 && fi < kPeqBands)
            a.seen = m_bands[fi];
        return a;
    }

    paramfilter *m_bands;
    QObject m_context;
    QList<announcement> m_log;
};

// Sends the event straight to the widget, wherever the real pointer is. Qt counts the angle in
// eighths of a degree, so a delta of 120 is 15 degrees, one notch of a common wheel; the sign
// gives the direction.
void sendWheel(QWidget *w, int delta)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent wheel(at, w->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

// Sends the press without a release: switchingBandOffAndOn() expects the toggle to have changed as
// soon as the button goes down.
void clickAt(QWidget *w, QPoint pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Returns a reference, so the same call sets a starting value and reads the stored one. An index
// that is neither the frequency nor the Q box means the gain.
float &fieldOf(paramfilter &pf, int box)
{
    return box == filterInput::FreqBox ? pf.freq : box == filterInput::QBox ? pf.q : pf.gain;
}

} // namespace

// Each test gets its own panel, bound by initTest() to kChannel. Tests write records and link
// tables first and then call load() where the panel has to show them; edits are afterwards looked
// for in three places: the box or slider, the live record and the recorder's log.
class tst_eqparam : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;
    void cleanupTest() override;

private slots:
    void initTestCase();

    void boxEdits_data();
    void boxEdits();
    void sliderMove_data();
    void sliderMove();
    void switchingBandOffAndOn();
    void loadShowsRecords_data();
    void loadShowsRecords();
    void bypassShowsFlatAndKeepsGains();
    void focusMoves_data();
    void focusMoves();
    void geqModeLocksFrequency();
    void captions_data();
    void captions();
    void layoutAtAnyScale_data();
    void layoutAtAnyScale();
    void render();

private:
    void load(int ci);
    void focus(QWidget *w);
    // A reference into the live image, so what a test writes here is what the panel's records
    // hold, with no copy to keep in step.
    tvam_outchn &chn(int ci) { return liveParam()->scene.outchn[ci]; }
    // Both indices count from 0, so band 30 is the one the row names call band 31.
    filterinput_lineedit *box(int band, int idx) { return m_panel->input(band)->box(idx); }

    eqParam *m_panel = nullptr;
};

void tst_eqparam::initTestCase()
{
    initConsoleResources();
}

void tst_eqparam::initTest()
{
    // The channel count is set before the panel is built and bound to a channel. The window must
    // also be active before a test starts, because Qt gives keyboard focus to a widget in the
    // active window, and focus() waits for exactly that.
    setCurrentOutputChannelCount(kChannelCount);
    m_panel = new eqParam;
    m_panel->resize(1620, 300);
    m_panel->show();
    QApplication::setActiveWindow(m_panel);
    QVERIFY(QTest::qWaitForWindowActive(m_panel));
    load(kChannel);
}

void tst_eqparam::cleanupTest()
{
    delete m_panel;
    m_panel = nullptr;
}

// What the main window does on every channel change.
void tst_eqparam::load(int ci)
{
    // The channel, its records and the bypass state go in first and loadBands() comes last, so the
    // boxes are filled from the new channel. The panel gets the live array itself: an edit in a
    // box is expected back in chn(ci).peq. Bypass is a float in the record, and anything above 0
    // counts as on.
    m_panel->setChannelIndex(ci);
    m_panel->setBandRecords(chn(ci).peq);
    m_panel->setBypassShown(chn(ci).eq_bypass > 0);
    m_panel->loadBands();
}

void tst_eqparam::focus(QWidget *w)
{
    // Setting the focus can take effect a little later, so the helper waits for it; keys and style
    // checks that follow depend on it.
    w->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(w->hasFocus());
}

void tst_eqparam::boxEdits_data()
{
    QTest::addColumn<int>("idx");
    QTest::addColumn<float>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<float>("stored");

    // One key step in the gain box is 0.1 dB: 11.9 goes to 12.0, the top of the range. The next
    // two rows start at the limits, where a further step must change neither the text nor the
    // record.
    QTest::addRow("gain 11.9 up") << int(filterInput::GainBox) << 11.9f << "" << int(Qt::Key_Up) << "12.0"
                                  << 12.0f;
    QTest::addRow("gain at the top, up")
        << int(filterInput::GainBox) << 12.0f << "" << int(Qt::Key_Up) << "12.0" << 12.0f;
    QTest::addRow("gain wheel at the bottom")
        << int(filterInput::GainBox) << -12.0f << "" << kWheelDown << "-12.0" << -12.0f;
    QTest::addRow("q down") << int(filterInput::QBox) << 3.3f << "" << int(Qt::Key_Down) << "3.2" << 3.2f;
    // 150 lies above the Q range, so Return stores and shows the limit, 126.0. The announced
    // difference is then 126.0 - 3.3 = 122.7, not 146.7.
    QTest::addRow("q typed beyond the range")
        << int(filterInput::QBox) << 3.3f << "150" << int(Qt::Key_Return) << "126.0" << 126.0f;
    QTest::addRow("frequency typed") << int(filterInput::FreqBox) << 1000.0f << "2500" << int(Qt::Key_Return)
                                     << "2500" << 2500.0f;
    QTest::addRow("frequency wheel") << int(filterInput::FreqBox) << 1000.0f << "" << kWheelUp << "1001"
                                     << 1001.0f;
}

// Each edit lands in its own field, and the difference travels in that field's position only.
void tst_eqparam::boxEdits()
{
    QFETCH(int, idx);
    QFETCH(float, start);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, shown);
    QFETCH(float, stored);

    const int band = 7;
    // A non-zero Link EQ group: the test expects the "linkeq" announcement, which sliderMove()
    // shows to be absent on a channel without links.
    linkEQ[kChannel] = 1;
    paramfilter &rec = chn(kChannel).peq[band];
    // The record has to hold the starting value before load(), since the box takes its text from
    // there and the step is made from it.
    fieldOf(rec, idx) = start;
    load(kChannel);
    recorder log(m_panel, chn(kChannel).peq);
    filterinput_lineedit *edit = box(band, idx);
    focus(edit);

    // Selecting the old text first makes the typed digits replace it rather than join it. Rows
    // with nothing typed test the key or wheel step alone.
    if (!typed.isEmpty()) {
        edit->selectAll();
        QTest::keyClicks(edit, typed);
    }
    if (key == kWheelUp || key == kWheelDown)
        sendWheel(edit, key == kWheelUp ? 120 : -120);
    else
        QTest::keyClick(edit, Qt::Key(key));

    QCOMPARE(edit->text(), shown);
    QCOMPARE(fieldOf(rec, idx), stored);
    // The whole log is compared, so typing the digits must announce nothing by itself: "2500" and
    // Return give one pair, not one per digit. Link partners hear of the edit before the "params"
    // listeners do.
    QCOMPARE(log.order(), QStringList({"linkeq", "params"}));
    const announcement *params = log.find("params");
    QCOMPARE(params->fi, band);
    QCOMPARE(params->pf, &rec);

    // The plain float difference, which an edit that went nowhere still announces as 0.
    const float delta = stored - start;
    const announcement *linked = log.find("linkeq");
    QCOMPARE(linked->ci, kChannel);
    QCOMPARE(linked->fi, band);
    QCOMPARE(linked->deltaGain, idx == filterInput::GainBox ? delta : 0.0f);
    QCOMPARE(linked->deltaFreq, idx == filterInput::FreqBox ? delta : 0.0f);
    QCOMPARE(linked->deltaQ, idx == filterInput::QBox ? delta : 0.0f);
    QCOMPARE(linked->deltaEnable, 0);
}

void tst_eqparam::sliderMove_data()
{
    QTest::addColumn<int>("eqGroup");
    QTest::addColumn<int>("bridge");
    QTest::addRow("not linked") << 0 << 0;
    QTest::addRow("Link EQ group") << 3 << 0;
    QTest::addRow("bridged") << 0 << 2;
}

void tst_eqparam::sliderMove()
{
    QFETCH(int, eqGroup);
    QFETCH(int, bridge);
    const bool linked = eqGroup || bridge;
    const int band = 12;
    // Either kind of link is enough for the "linkeq" announcement; the first row leaves both at 0
    // and expects none.
    linkEQ[kChannel] = eqGroup;
    linkBTL[kChannel] = bridge;
    chn(kChannel).peq[band].gain = -2.0f;
    load(kChannel);
    recorder log(m_panel, chn(kChannel).peq);

    // The slider counts in tenths of a dB, so 73 stands for 7.3 dB.
    m_panel->gainSlider(band)->slider()->setValue(73);

    // The product is taken in double and then rounded to float. The difference announced to the
    // partners is 7.3 - (-2.0) = 9.3.
    const float expected = float(73 * 0.1);
    QCOMPARE(chn(kChannel).peq[band].gain, expected);
    QCOMPARE(box(band, filterInput::GainBox)->text(), QStringLiteral("7.3"));
    QCOMPARE(log.order(),
             linked ? QStringList({"linkeq", "params", "gain"}) : QStringList({"params", "gain"}));
    QCOMPARE(log.find("gain")->deltaGain, expected);
    if (linked) {
        const announcement *link = log.find("linkeq");
        QCOMPARE(link->ci, kChannel);
        QCOMPARE(link->fi, band);
        QCOMPARE(link->deltaGain, expected - -2.0f);
        // Partners copy this channel's band when they hear of it, so it must already hold the new gain.
        QCOMPARE(link->seen.gain, expected);
    }
}

void tst_eqparam::switchingBandOffAndOn()
{
    const int band = 4;
    linkEQ[kChannel] = 2;
    chn(kChannel).peq[band].gain = 5.5f;
    load(kChannel);
    recorder log(m_panel, chn(kChannel).peq);
    filterEnable *toggle = m_panel->enableToggle(band);
    QSlider *slider = m_panel->gainSlider(band)->slider();
    QVERIFY(slider->isEnabled());

    clickAt(toggle, toggle->rect().center());
    QCOMPARE(chn(kChannel).peq[band].enable, 0.0f);
    QVERIFY(!toggle->isOn());
    QVERIFY(!slider->isEnabled());
    // The toggle announces in another order than the boxes and sliders: here "linkeq" comes last.
    QCOMPARE(log.order(), QStringList({"params", "enable", "linkeq"}));
    QCOMPARE(log.find("enable")->deltaEnable, 0);
    QCOMPARE(log.find("linkeq")->deltaEnable, -1);

    log.clear();
    clickAt(toggle, toggle->rect().center());
    QCOMPARE(chn(kChannel).peq[band].enable, 1.0f);
    QVERIFY(toggle->isOn());
    QVERIFY(slider->isEnabled());
    // Switching off must not cost the band its gain: the slider comes back at 55, which is 5.5 dB
    // in tenths.
    QCOMPARE(slider->value(), 55);
    QCOMPARE(chn(kChannel).peq[band].gain, 5.5f);
    QCOMPARE(log.find("linkeq")->deltaEnable, 1);
}

void tst_eqparam::loadShowsRecords_data()
{
    QTest::addColumn<float>("freq");
    QTest::addColumn<float>("q");
    QTest::addColumn<float>("gain");
    QTest::addColumn<float>("enable");
    QTest::addColumn<QString>("freqText");
    QTest::addColumn<QString>("qText");
    QTest::addColumn<QString>("gainText");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("on");

    // A band that is off still shows its gain at -35; what differs from the next row is the toggle
    // and the slider, which is disabled.
    QTest::addRow("band off") << 1234.0f << 2.5f << -3.5f << 0.0f << "1234"
                              << "2.5"
                              << "-3.5" << -35 << false;
    QTest::addRow("band on") << 1234.0f << 2.5f << -3.5f << 1.0f << "1234"
                             << "2.5"
                             << "-3.5" << -35 << true;
    // 4.7 * 10 is 46.99... in double precision.
    QTest::addRow("gain on its tick") << 500.0f << 3.3f << 4.7f << 1.0f << "500"
                                      << "3.3"
                                      << "4.7" << 47 << true;
    QTest::addRow("beyond the ranges") << 30000.0f << 200.0f << 15.0f << 1.0f << "20000"
                                       << "126.0"
                                       << "12.0" << 120 << true;
    // Times ten this is far outside the range of int, where the conversion is undefined, so the
    // gain has to be limited before it becomes a slider position.
    QTest::addRow("huge gain") << 1000.0f << 3.3f << -1.0e30f << 1.0f << "1000"
                               << "3.3"
                               << "-12.0" << -120 << true;
    // Comparisons with NaN are false, so a plain limit check could let it through. The panel is
    // expected to show the low ends, 20, 0.1 and -12.0, and to treat an enable value of NaN as
    // off.
    QTest::addRow("no numbers") << kNaN << kNaN << kNaN << kNaN << "20"
                                << "0.1"
                                << "-12.0" << -120 << false;
    QTest::addRow("infinities") << kInf << -kInf << kInf << kInf << "20000"
                                << "0.1"
                                << "12.0" << 120 << true;
}

// A record from the amplifier or a file is shown as it is, and odd values safely.
void tst_eqparam::loadShowsRecords()
{
    QFETCH(float, freq);
    QFETCH(float, q);
    QFETCH(float, gain);
    QFETCH(float, enable);
    QFETCH(QString, freqText);
    QFETCH(QString, qText);
    QFETCH(QString, gainText);
    QFETCH(int, position);
    QFETCH(bool, on);

    const int ci = 3;
    const int band = 5;
    // The fields go in as enable, frequency, gain, Q, which is not the order of the test's
    // columns.
    chn(ci).peq[band] = paramfilter{enable, freq, gain, q, 0.0f};
    // Built before load() on purpose: showing a record must not announce anything, or merely
    // changing channel would look like an edit.
    recorder log(m_panel, chn(ci).peq);
    load(ci);

    QVERIFY(log.isEmpty());
    QCOMPARE(box(band, filterInput::FreqBox)->text(), freqText);
    QCOMPARE(box(band, filterInput::QBox)->text(), qText);
    QCOMPARE(box(band, filterInput::GainBox)->text(), gainText);
    QCOMPARE(m_panel->gainSlider(band)->slider()->value(), position);
    QCOMPARE(m_panel->gainSlider(band)->slider()->isEnabled(), on);
    QCOMPARE(m_panel->enableToggle(band)->isOn(), on);
    // The neighbours keep their own state, so a band that is off must not switch off the ones
    // beside it.
    for (int b : {band - 1, band + 1}) {
        QVERIFY(m_panel->enableToggle(b)->isOn());
        QVERIFY(m_panel->gainSlider(b)->slider()->isEnabled());
    }

    // An edit starting from an odd record stores a number and announces a finite difference.
    linkEQ[ci] = 1;
    QTest::keyClick(box(band, filterInput::GainBox), Qt::Key_Up);
    QVERIFY(std::isfinite(chn(ci).peq[band].gain));
    QVERIFY(std::isfinite(log.find("linkeq")->deltaGain));
}

// Bypass flattens what the panel shows, and nothing done meanwhile costs the bands their gains.
void tst_eqparam::bypassShowsFlatAndKeepsGains()
{
    // Spreads whole gains from -3 to +3 dB over the bands: band 0 gets -3, band 6 gets +3, band 7
    // starts again at -3. The same formula gives the expected values further down.
    for (int b = 0; b < kPeqBands; ++b)
        chn(kChannel).peq[b].gain = float(b % 7) - 3.0f;
    chn(kChannel).eq_bypass = 1.0f;
    load(kChannel);
    recorder log(m_panel, chn(kChannel).peq);

    for (int b = 0; b < kPeqBands; ++b) {
        QCOMPARE(m_panel->gainSlider(b)->slider()->value(), 0);
        QVERIFY(!m_panel->gainSlider(b)->slider()->isEnabled());
        QCOMPARE(box(b, filterInput::GainBox)->text(), QStringLiteral("0.0"));
    }

    const int band = 3;
    // A disabled slider still takes setValue() and signals the change, as Qt blocks only the
    // user's input. The panel itself must therefore ignore the move while bypass is on.
    m_panel->gainSlider(band)->slider()->setValue(40);
    filterinput_lineedit *gainBox = box(band, filterInput::GainBox);
    focus(gainBox);
    QTest::keyClick(gainBox, Qt::Key_Up);
    sendWheel(gainBox, 120);
    QTest::keyClick(gainBox, Qt::Key_Return); // still moves on, without storing the 0 it shows
    QTRY_VERIFY(box(band + 1, filterInput::FreqBox)->hasFocus());
    QVERIFY(log.isEmpty());
    QCOMPARE(chn(kChannel).peq[band].gain, float(band % 7) - 3.0f);

    chn(kChannel).eq_bypass = 0.0f;
    load(kChannel);
    for (int b = 0; b < kPeqBands; ++b) {
        const float g = float(b % 7) - 3.0f;
        QCOMPARE(chn(kChannel).peq[b].gain, g);
        // The gains are whole numbers, so g * 10 is exact and the cast to int loses nothing: -3
        // gives -30.
        QCOMPARE(m_panel->gainSlider(b)->slider()->value(), int(g * 10));
        QVERIFY(m_panel->gainSlider(b)->slider()->isEnabled());
        QCOMPARE(box(b, filterInput::GainBox)->text(), QString::number(g, 'f', 1));
    }
    // With bypass lifted the same move is stored again, 40 as 4.0 dB, which shows that the lock
    // went with the bypass.
    m_panel->gainSlider(band)->slider()->setValue(40);
    QCOMPARE(chn(kChannel).peq[band].gain, 4.0f);
}

void tst_eqparam::focusMoves_data()
{
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("idx");
    QTest::addColumn<int>("key");
    QTest::addColumn<float>("start");
    QTest::addColumn<QString>("leftBehind");
    QTest::addColumn<int>("toBand");
    QTest::addColumn<int>("toIdx");

    const int f = filterInput::FreqBox, q = filterInput::QBox, g = filterInput::GainBox;
    // Left and Right both step the value and move the focus: 25 becomes 24 here. Left stops at the
    // first band, while Right goes from the last band round to the first.
    QTest::addRow("left in band 1 stays") << 0 << f << int(Qt::Key_Left) << 25.0f << "24" << 0 << f;
    QTest::addRow("right in band 31 wraps") << 30 << f << int(Qt::Key_Right) << 19000.0f << "19001" << 0 << f;
    QTest::addRow("left in band 6 Q") << 5 << q << int(Qt::Key_Left) << 3.3f << "3.2" << 4 << q;
    QTest::addRow("right in band 9 gain") << 8 << g << int(Qt::Key_Right) << 1.0f << "1.1" << 9 << g;
    // Return and Enter leave the value as it is and walk through a band, frequency to Q to gain,
    // then on to the next band's frequency.
    QTest::addRow("return in frequency") << 8 << f << int(Qt::Key_Return) << 1000.0f << "1000" << 8 << q;
    QTest::addRow("enter in Q") << 8 << q << int(Qt::Key_Enter) << 3.3f << "3.3" << 8 << g;
    QTest::addRow("return in band 12 gain") << 11 << g << int(Qt::Key_Return) << -1.5f << "-1.5" << 12 << f;
    QTest::addRow("return in band 31 gain wraps")
        << 30 << g << int(Qt::Key_Return) << 0.0f << "0.0" << 0 << f;
}

void tst_eqparam::focusMoves()
{
    QFETCH(int, band);
    QFETCH(int, idx);
    QFETCH(int, key);
    QFETCH(float, start);
    QFETCH(QString, leftBehind);
    QFETCH(int, toBand);
    QFETCH(int, toIdx);

    fieldOf(chn(kChannel).peq[band], idx) = start;
    load(kChannel);
    filterinput_lineedit *from = box(band, idx);
    filterinput_lineedit *to = box(toBand, toIdx);
    focus(from);

    QTest::keyClick(from, Qt::Key(key));

    QCOMPARE(from->text(), leftBehind);
    // The record must agree with the text left behind, so moving on does not lose the step.
    QCOMPARE(fieldOf(chn(kChannel).peq[band], idx), leftBehind.toFloat());
    QTRY_VERIFY(to->hasFocus());
    QCOMPARE(to->styleSheet(), kFocusStyle);
}

void tst_eqparam::geqModeLocksFrequency()
{
    // The mode is set before load(), so the boxes are filled with the graphic mode's frequencies,
    // shown without decimals.
    m_panel->setGeqMode(true);
    load(kChannel);
    for (int b = 0; b < kPeqBands; ++b) {
        filterinput_lineedit *freq = box(b, filterInput::FreqBox);
        QCOMPARE(freq->text(), QString::number(double(geqFreqs[b]), 'f', 0));
        QCOMPARE(freq->palette().color(QPalette::Text), filterInput::kGeqFreqColour);
        QVERIFY(freq->isReadOnly());
    }

    const int band = 9;
    filterinput_lineedit *freq = box(band, filterInput::FreqBox);
    const QString shown = freq->text();
    // Everything down to the isEmpty() check must go unannounced. Return and Left still move the
    // focus, but unlike in the free mode, Left does not step the frequency.
    recorder log(m_panel, chn(kChannel).peq);
    focus(freq);
    QCOMPARE(freq->palette().color(QPalette::Text), filterInput::kGeqFreqColour);
    QTest::keyClick(freq, Qt::Key_Up);
    QTest::keyClick(freq, Qt::Key_Down);
    sendWheel(freq, 120);
    sendWheel(freq, -120);
    QTest::keyClicks(freq, QStringLiteral("5"));
    QTest::keyClick(freq, Qt::Key_Return);
    QTRY_VERIFY(box(band, filterInput::QBox)->hasFocus());
    focus(freq);
    QTest::keyClick(freq, Qt::Key_Left);
    QTRY_VERIFY(box(band - 1, filterInput::FreqBox)->hasFocus());

    QCOMPARE(freq->text(), shown);
    QCOMPARE(chn(kChannel).peq[band].freq, geqFreqs[band]);
    QVERIFY(log.isEmpty());

    // Gain and Q stay editable in the graphic mode.
    QTest::keyClick(box(band, filterInput::GainBox), Qt::Key_Up);
    QCOMPARE(chn(kChannel).peq[band].gain, 0.1f);

    m_panel->setGeqMode(false);
    load(kChannel);
    QCOMPARE(freq->palette().color(QPalette::Text), QColor(Qt::white));
    QTest::keyClick(freq, Qt::Key_Up);
    // Back in the free mode a key step is 1 Hz again, counted from the frequency the band had in
    // the graphic mode.
    QCOMPARE(chn(kChannel).peq[band].freq, geqFreqs[band] + 1.0f);
}

void tst_eqparam::captions_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("texts");
    QTest::addRow("English") << int(LanguageTables::English)
                             << QStringList{"ID  ",  "Freq  ", "Q  ",   "dB  ",
                                            "+12  ", "0  ",    "-12  ", "Work  "};
    QTest::addRow("Chinese") << int(LanguageTables::Chinese)
                             << QStringList{"序号  ", "频率  ", "Q值  ", "增益  ",
                                            "+12  ",  "0  ",    "-12  ", "启用  "};
    QTest::addRow("Russian") << int(LanguageTables::Russian)
                             << QStringList{"ID  ",  "Частота  ", "Q  ",   "дБ  ",
                                            "+12  ", "0  ",       "-12  ", "Вкл.  "};
}

void tst_eqparam::captions()
{
    QFETCH(int, language);
    QFETCH(QStringList, texts);

    LanguageTables::instance().setLangMap(language);
    // The captions are read after this call, which brings the panel's labels to the language just
    // set.
    m_panel->retranslate();
    // The list position is the caption's index, so the texts of each language must stand in the
    // panel's row order. Their trailing spaces are part of the comparison.
    for (int r = 0; r < eqParam::CaptionCount; ++r) {
        QLabel *caption = m_panel->caption(r);
        QCOMPARE(caption->text(), texts.at(r));
        // Long words of other languages must still be read whole in the narrow first column.
        QVERIFY2(QFontMetrics(caption->font()).horizontalAdvance(caption->text()) <= caption->width(),
                 qPrintable(caption->text()));
    }
}

void tst_eqparam::layoutAtAnyScale_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addRow("design") << QSize(1620, 300);
    QTest::addRow("1366 x 768") << QSize(1152, 213);
    QTest::addRow("2560 x 1440") << QSize(2160, 400);
}

void tst_eqparam::layoutAtAnyScale()
{
    QFETCH(QSize, size);
    m_panel->resize(size);
    QTRY_COMPARE(m_panel->size(), size);

    // The division drops the remainder, so a column may differ from this width by a pixel.
    const int columnW = size.width() / eqParam::kColumns;
    int previousRight = m_panel->caption(0)->geometry().right();
    for (int b = 0; b < kPeqBands; ++b) {
        const QRect input = m_panel->input(b)->geometry();
        QVERIFY(input.left() > previousRight);
        QVERIFY(qAbs(input.width() - columnW) <= 1);
        previousRight = input.right();
        QVERIFY(m_panel->rect().contains(input));
        QVERIFY(m_panel->rect().contains(m_panel->enableToggle(b)->geometry()));
        QVERIFY(m_panel->gainSlider(b)->geometry().top() >= input.bottom());

        // The widest frequency reads whole in its box.
        filterinput_lineedit *freq = box(b, filterInput::FreqBox);
        QVERIFY(QFontMetrics(freq->font()).horizontalAdvance(QStringLiteral("20000")) <= freq->width());
    }
    // QRect::bottom() is top + height - 1, so this says that the toggles reach down to the panel's
    // last pixel row.
    QCOMPARE(m_panel->enableToggle(0)->geometry().bottom(), size.height() - 1);

    // The slider's handle sits on the +12 and -12 marks at the ends of its range, and the captions
    // beside them name the right lines.
    filterGain *gain = m_panel->gainSlider(0);
    QSlider *slider = gain->slider();
    const double middle = gain->height() / 2.0;
    // The marks lie 46.5 % of the height above and below the middle. For a height of 200 the
    // middle is 100 and the offset 93, which puts them at 7 and 193.
    const double offset = gain->height() * 0.465;
    const int captionTop = m_panel->caption(eqParam::PlusCaption)->geometry().center().y();
    // The marks are measured inside the gain widget and the caption inside the panel, so the
    // widget's own y is added before they are compared.
    QVERIFY(qAbs(gain->y() + middle - offset - captionTop) <= 2);
    for (int value : {slider->maximum(), slider->minimum()}) {
        slider->setValue(value);
        // QSlider::initStyleOption() is protected, so the option is filled by hand. It has to
        // match the slider's range, position and direction, or the style would compute the handle
        // for another slider.
        QStyleOptionSlider opt;
        opt.initFrom(slider);
        opt.orientation = Qt::Vertical;
        opt.minimum = slider->minimum();
        opt.maximum = slider->maximum();
        opt.sliderPosition = value;
        opt.sliderValue = value;
        opt.upsideDown = true; // a vertical slider has its maximum at the top
        opt.subControls = QStyle::SC_SliderHandle;
        const QRect handle =
            slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
        const double mark = value > 0 ? middle - offset : middle + offset;
        // The handle is measured in the slider and the mark in the gain widget around it, so the
        // check also needs both to start at the same height.
        QVERIFY2(qAbs(handle.center().y() - mark) <= 2,
                 qPrintable(QStringLiteral("handle at %1, mark at %2").arg(handle.center().y()).arg(mark)));
    }
}

// A plausible tuning at the smallest layout we design for, written as a PNG for review. The folder
// comes from SORVANTI_RENDER_DIR; without it the picture goes to a temporary folder and is dropped.
void tst_eqparam::render()
{
    {
        sim::VirtualAmp amp;
        sim::seedDemoTuning(amp);
        *liveParam() = amp.image();
    }
    // The layout size is shared by the whole program, so the end of the test puts the design size
    // back for whatever runs next.
    setLayoutSize(1366, 768);
    const int ci = 0;
    chn(ci).peq[9].enable = 0.0f;
    chn(ci).peq[17] = paramfilter{1.0f, 1180.0f, 6.5f, 4.2f, 0.0f};

    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette pal = backdrop.palette();
    pal.setColor(QPalette::Window, QColor(16, 16, 16));
    backdrop.setPalette(pal);
    const QRect area = layoutRect(9, 331, 1620, 300);
    // The left margin, area.x(), is used on all four sides, hence twice in both width and height.
    backdrop.resize(area.width() + 2 * area.x(), area.height() + 2 * area.x());
    // Changing the parent hides a widget, so it is done before backdrop.show(), which then shows
    // the panel as its child.
    m_panel->setParent(&backdrop);
    m_panel->setGeometry(area.x(), area.x(), area.width(), area.height());
    backdrop.show();
    // The panel is no longer a window of its own, so the backdrop must be the active one before a
    // box in the panel can take the focus.
    QApplication::setActiveWindow(&backdrop);
    QVERIFY(QTest::qWaitForWindowActive(&backdrop));
    load(ci);
    focus(box(17, filterInput::QBox));

    QTemporaryDir scratch;
    const QByteArray wanted = qgetenv("SORVANTI_RENDER_DIR");
    const QString folder = wanted.isEmpty() ? scratch.path() : QString::fromLocal8Bit(wanted);
    const QImage plain = backdrop.grab().toImage();
    QVERIFY(!plain.isNull());
    QVERIFY(plain.save(folder + QStringLiteral("/eq_bands.png")));

    // The second picture shows bypass and the graphic mode together; both are set before load() so
    // that the panel takes them up.
    chn(ci).eq_bypass = 1.0f;
    m_panel->setGeqMode(true);
    load(ci);
    QVERIFY(backdrop.grab().save(folder + QStringLiteral("/eq_bands_geq_bypass.png")));

    // The backdrop is a local and deletes its children when it goes. Without this line the panel
    // would be deleted there and once more in cleanupTest().
    m_panel->setParent(nullptr); // cleanupTest() deletes it
    setLayoutSize(kDesignWidth, kDesignHeight);
}

SORVANTI_TEST_MAIN(tst_eqparam)
#include "tst_eqparam.moc"
