// Typed numbers and the wheel end to end: every numeric box of the console typed into as an installer
// types (a decimal comma, a slip of the finger, a number far past the range), and every control that
// sends turned by a touchpad's eighth of a notch and by a whole notch, checked at the wire and in what
// the virtual amplifier holds.

#include "ampform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_main.h"
#include "channels/outchn_router.h"
#include "dspmath/filtermath.h"
#include "eq/eqcurve.h"
#include "eq/eqparam.h"
#include "eq/eqwin.h"
#include "eq/filtergain.h"
#include "eq/filterinput.h"
#include "eq/mhlpf.h"
#include "menuindex.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/mvolume.h"
#include "widgets/mvolume_knob.h"
#include "widgets/mvolume_numdb.h"

#include "testfixture.h"
#include "testimages.h"
#include "tuningbench.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QSpinBox>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace tuningbench;

namespace {

constexpr int kChannel = 2;    // the strip, router and delay entries
constexpr int kEqChannel = 0;  // the band and crossover editors show the current channel
constexpr int kBand = 6;       // flat in the demo tuning
constexpr int kGraphBand = 22; // off the 0 dB line in the demo tuning, so its handle stands alone
constexpr int kRouterRow = 0;  // high-level input 1
constexpr int kNotch = 120;
constexpr int kEighth = kNotch / 8;
constexpr double kFloatSlack = 1e-4;

using boxFn = std::function<QLineEdit *(ampform *)>;
using fieldFn = std::function<double(const tuningState &)>;
using widgetFn = std::function<QWidget *(ampform *)>;
using prepareFn = std::function<void(ampform *)>;

const tvam_outchn &chnOf(const tuningState &t, int ci)
{
    return t.param.scene.outchn[ci];
}

outchn_router_out_inlevel *routerCell(ampform *w)
{
    return w->routerWindow()->column(kChannel)->cell(kRouterRow);
}

outchn_delay_out *delayRow(ampform *w)
{
    return w->delayWindow()->row(kChannel);
}

// Replaces what the box shows by typing, as the user does, and commits with Return.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void sendWheel(QWidget *w, QPoint at, int units)
{
    QWheelEvent wheel(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, units), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

// The numeric boxes, each with the record field it edits.
struct numericBox {
    const char *name;
    boxFn box;
    fieldFn field;
};

QLineEdit *bandBox(ampform *w, int band, int idx)
{
    return w->bandEditors()->input(band)->box(idx);
}

const numericBox kBandFreq{"band frequency",
                           [](ampform *w) { return bandBox(w, kBand, filterInput::FreqBox); },
                           [](const tuningState &t) { return double(chnOf(t, kEqChannel).peq[kBand].freq); }};
const numericBox kBandQ{"band Q", [](ampform *w) { return bandBox(w, kBand, filterInput::QBox); },
                        [](const tuningState &t) { return double(chnOf(t, kEqChannel).peq[kBand].q); }};
const numericBox kBandGain{"band gain", [](ampform *w) { return bandBox(w, kBand, filterInput::GainBox); },
                           [](const tuningState &t) { return double(chnOf(t, kEqChannel).peq[kBand].gain); }};
const numericBox kGraphBandQ{
    "graph band Q", [](ampform *w) { return bandBox(w, kGraphBand, filterInput::QBox); },
    [](const tuningState &t) { return double(chnOf(t, kEqChannel).peq[kGraphBand].q); }};
const numericBox kHpfFreq{
    "high-pass frequency",
    [](ampform *w) { return static_cast<QLineEdit *>(w->highPassEditor()->frequencyBox()); },
    [](const tuningState &t) { return double(chnOf(t, kEqChannel).hpf.freq); }};
const numericBox kLpfFreq{
    "low-pass frequency",
    [](ampform *w) { return static_cast<QLineEdit *>(w->lowPassEditor()->frequencyBox()); },
    [](const tuningState &t) { return double(chnOf(t, kEqChannel).lpf.freq); }};
const numericBox kLevel{"channel level",
                        [](ampform *w) {
                            return static_cast<QLineEdit *>(
                                w->strip(kChannel)->volumeControl()->numdb()->lineEdit());
                        },
                        [](const tuningState &t) { return double(chnOf(t, kChannel).volOut); }};
const numericBox kMaster{
    "master level",
    [](ampform *w) { return static_cast<QLineEdit *>(w->masterVolume()->numdb()->lineEdit()); },
    [](const tuningState &t) { return double(t.param.sys.vol_output); }};
const numericBox kStripDelay{
    "strip delay", [](ampform *w) { return static_cast<QLineEdit *>(w->strip(kChannel)->delayEdit()); },
    [](const tuningState &t) { return double(chnOf(t, kChannel).delay); }};
const numericBox kRouterLevel{
    "router level",
    [](ampform *w) {
        w->routerWindow()->show();
        return static_cast<QLineEdit *>(routerCell(w)->edit());
    },
    [](const tuningState &t) { return double(*inLevelOf(&chnOf(t, kChannel), SrcHighLevel, kRouterRow)); }};
const numericBox kDelayWindowMs{"delay window",
                                [](ampform *w) {
                                    w->delayWindow()->show();
                                    return static_cast<QLineEdit *>(
                                        delayRow(w)->cell(outchn_delay_out::MsColumn));
                                },
                                [](const tuningState &t) { return double(chnOf(t, kChannel).delay); }};

bool near(double a, double b)
{
    return std::abs(a - b) < kFloatSlack;
}

} // namespace

Q_DECLARE_METATYPE(boxFn)
Q_DECLARE_METATYPE(fieldFn)
Q_DECLARE_METATYPE(widgetFn)
Q_DECLARE_METATYPE(prepareFn)

class tst_entries : public sorvantiTestCase, protected tuningBench {
    Q_OBJECT
    void initTest() override;
    void cleanupTest() override;
    bool keepsSharedState() const override { return true; }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void typedEntries_data();
    void typedEntries();
    void wheelNotches_data();
    void wheelNotches();

private:
    // Commits `text` in `edit` and waits until the amplifier has what it was sent.
    void commitStart(QLineEdit *edit, const QString &text);
    void settle();
};

void tst_entries::initTestCase()
{
    startBench();
}

void tst_entries::initTest()
{
    benchBeforeTest();
    m_win->slot_channelchanged_outchn(kEqChannel);
}

void tst_entries::cleanupTest()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_win->routerWindow(), m_win->delayWindow()})
        w->hide();
    // The rows of both tables address the high-level inputs.
    m_win->topBar()->sourceSelector()->setCurrentIndex(SrcHighLevel);
    settle();
    benchAfterTest();
}

void tst_entries::cleanupTestCase()
{
    stopBench();
}

void tst_entries::settle()
{
    // A mix level reaches the amplifier when the router cell's window closes.
    QTRY_VERIFY(!routerCell(m_win)->isPending());
    endAction();
}

void tst_entries::commitStart(QLineEdit *edit, const QString &text)
{
    later(kQuietMs);
    typeInto(edit, text);
    settle();
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
}

void tst_entries::typedEntries_data()
{
    QTest::addColumn<boxFn>("box");
    QTest::addColumn<fieldFn>("field");
    QTest::addColumn<QString>("start"); // committed first: away from both ends of the range
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sends");
    QTest::addColumn<double>("expected"); // held by the amplifier afterwards, when the entry sends
    QTest::addColumn<QString>("shown");   // by the entry afterwards, when it sends

    struct outcome {
        double expected;
        const char *shown;
    };
    // What "-12,5" and "1e9" come to in each box: -12.5 held to the range and the box's step, and the
    // top of the range. The router sends whole dB, truncated toward 0, as every mix level it reports.
    const struct {
        numericBox entry;
        const char *start;
        outcome negative;
        outcome huge;
    } boxes[] = {
        {kBandFreq, "1000", {20.0, "20"}, {20000.0, "20000"}},
        {kBandQ, "2.0", {0.1, "0.1"}, {126.0, "126.0"}},
        {kBandGain, "3.0", {-12.0, "-12.0"}, {12.0, "12.0"}},
        {kHpfFreq, "500", {20.0, "20"}, {20000.0, "20000"}},
        {kLpfFreq, "5000", {20.0, "20"}, {20000.0, "20000"}},
        {kLevel, "-20", {-12.5, "-12.5"}, {0.0, "0.0"}},
        {kMaster, "-20", {-12.5, "-12.5"}, {6.0, "6.0"}},
        {kStripDelay, "1.5", {0.0, "0.00"}, {10.0, "10.00"}},
        {kRouterLevel, "-20", {-12.0, "-12.0"}, {0.0, "0.0"}},
        {kDelayWindowMs, "1.5", {0.0, "0.00"}, {10.0, "10.00"}},
    };
    for (const auto &b : boxes) {
        auto row = [&](const char *what, const char *typed, bool sends, outcome o) {
            QTest::addRow("%s, %s", b.entry.name, what)
                << b.entry.box << b.entry.field << QString::fromLatin1(b.start) << QString::fromLatin1(typed)
                << sends << o.expected << QString::fromLatin1(o.shown);
        };
        row("decimal comma", "-12,5", true, b.negative);
        row("blank", "", false, {});
        row("a lone minus", "-", false, {});
        row("letters", "abc", false, {});
        row("past the range", "1e9", true, b.huge);
    }
}

void tst_entries::typedEntries()
{
    QFETCH(boxFn, box);
    QFETCH(fieldFn, field);
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(bool, sends);
    QFETCH(double, expected);
    QFETCH(QString, shown);
    QLineEdit *edit = box(m_win);
    commitStart(edit, start);
    const tuningState before = liveTuning();
    const QString shownBefore = edit->text();
    m_amp->clearWireLog();

    later(kQuietMs);
    typeInto(edit, typed);

    if (!sends) {
        // Not 0 dB, 0.1 or 20 Hz: the entry shows its value again, and nothing goes to the amplifier.
        QVERIFY(!routerCell(m_win)->isPending());
        QCOMPARE(edit->text(), shownBefore);
        QCOMPARE(sentCommands(*m_amp), QVector<QByteArray>());
        QCOMPARE(bytesOf(liveTuning()), bytesOf(before));
        QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));
        return;
    }
    settle();
    QCOMPARE(edit->text(), shown);
    QVERIFY2(near(field(held(*m_amp)), expected), qPrintable(QString::number(field(held(*m_amp)))));
    QCOMPARE(sentCommands(*m_amp), expectedCommands(before, liveTuning()));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
}

void tst_entries::wheelNotches_data()
{
    QTest::addColumn<widgetFn>("control");
    QTest::addColumn<prepareFn>("prepare"); // a start away from the ends, committed through the console
    QTest::addColumn<int>("direction");     // +1 away from the user, -1 towards
    QTest::addColumn<fieldFn>("field");
    QTest::addColumn<double>("expected"); // held after one notch

    auto typed = [](const numericBox &b, const char *text) {
        return prepareFn([b, text](ampform *w) { typeInto(b.box(w), QString::fromLatin1(text)); });
    };
    auto chosen = [](std::function<QComboBox *(ampform *)> list, int index) {
        return prepareFn([list, index](ampform *w) { list(w)->setCurrentIndex(index); });
    };
    auto boxOf = [](const numericBox &b) { return widgetFn([b](ampform *w) { return b.box(w); }); };
    auto row = [](const char *name, widgetFn control, prepareFn prepare, int direction, fieldFn field,
                  double expected) {
        QTest::addRow("%s", name) << control << prepare << direction << field << expected;
    };
    auto hpf = [](ampform *w) { return w->highPassEditor(); };
    auto topBar = [](ampform *w) { return w->topBar(); };

    row("band frequency box", boxOf(kBandFreq), typed(kBandFreq, "1000"), 1, kBandFreq.field, 1001.0);
    row("band Q box", boxOf(kBandQ), typed(kBandQ, "2.0"), 1, kBandQ.field, 2.1);
    row("band gain box", boxOf(kBandGain), typed(kBandGain, "3.0"), -1, kBandGain.field, 2.9);
    row(
        "band gain slider", [](ampform *w) { return w->bandEditors()->gainSlider(kBand)->slider(); },
        typed(kBandGain, "3.0"), 1, kBandGain.field, 3.1);
    row(
        "graph band handle", [](ampform *w) { return w->graph(); },
        [typed](ampform *w) {
            typed(kGraphBandQ, "2.0")(w);
            // The wheel turns the handle picked last.
            eqwin *graph = w->graph();
            const QPoint c = graph->curve(kEqChannel).handle(kGraphBand).center();
            const QPoint at(int(graph->axis().xLeft) + c.x(), int(graph->axis().yZero) - c.y());
            QMouseEvent press(QEvent::MouseButtonPress, at, graph->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(graph, &press);
            QCOMPARE(graph->dragIndex(), kGraphBand);
        },
        1, kGraphBandQ.field, 2.1);
    row("high-pass frequency box", boxOf(kHpfFreq), typed(kHpfFreq, "500"), 1, kHpfFreq.field, 501.0);
    row(
        "high-pass family list", [hpf](ampform *w) { return hpf(w)->familyList(); },
        chosen([hpf](ampform *w) { return hpf(w)->familyList(); }, 0), -1,
        [](const tuningState &t) { return double(familyOf(chnOf(t, kEqChannel).hpf.q)); }, 1.0);
    row(
        "high-pass slope list", [hpf](ampform *w) { return hpf(w)->slopeList(); },
        chosen([hpf](ampform *w) { return hpf(w)->slopeList(); }, 3), -1,
        [](const tuningState &t) { return double(chnOf(t, kEqChannel).hpf.enable); }, 4.0);
    row("low-pass frequency box", boxOf(kLpfFreq), typed(kLpfFreq, "5000"), -1, kLpfFreq.field, 4999.0);
    row(
        "channel level knob", [](ampform *w) { return w->strip(kChannel)->volumeControl()->knob(); },
        typed(kLevel, "-20"), 1, kLevel.field, -19.9);
    row("channel level box", boxOf(kLevel), typed(kLevel, "-20"), 1, kLevel.field, -19.9);
    row("strip delay box", boxOf(kStripDelay), typed(kStripDelay, "1.5"), 1, kStripDelay.field, 1.51);
    row(
        "master level knob", [](ampform *w) { return w->masterVolume()->knob(); }, typed(kMaster, "-20"), -1,
        kMaster.field, -20.1);
    row("master level box", boxOf(kMaster), typed(kMaster, "-20"), 1, kMaster.field, -19.9);
    // The box steps half a dB; the amplifier takes the whole dB toward 0.
    row("router level box", boxOf(kRouterLevel), typed(kRouterLevel, "-20"), 1, kRouterLevel.field, -19.0);
    row(
        "router level slider", [](ampform *w) { return routerCell(w)->slider(); }, typed(kRouterLevel, "-20"),
        -1, kRouterLevel.field, -21.0);
    // Positions 3..10 belong to other channels: the list offers RR TW after RL TW.
    row(
        "router speaker list",
        [](ampform *w) {
            w->routerWindow()->show();
            return w->routerWindow()->column(kChannel)->speakerBox();
        },
        chosen([](ampform *w) { return w->routerWindow()->column(kChannel)->speakerBox(); }, 11), -1,
        [](const tuningState &t) { return double(chnOf(t, kChannel).channelNameId); }, 12.0);
    row("delay window box", boxOf(kDelayWindowMs), typed(kDelayWindowMs, "1.5"), 1, kDelayWindowMs.field,
        1.51);
    row(
        "delay window slider", [](ampform *w) { return delayRow(w)->delaySlider(); },
        typed(kDelayWindowMs, "1.5"), 1, kDelayWindowMs.field, 1.52);
    row(
        "delay window phase", [](ampform *w) { return delayRow(w)->phaseBox(); },
        [](ampform *w) {
            w->delayWindow()->show();
            delayRow(w)->phaseBox()->setValue(0);
        },
        1, [](const tuningState &t) { return double(chnOf(t, kChannel).phase); }, 180.0);
    row(
        "top bar source list", [topBar](ampform *w) { return topBar(w)->sourceSelector(); },
        chosen([topBar](ampform *w) { return topBar(w)->sourceSelector(); }, SrcHighLevel), -1,
        [](const tuningState &t) { return double(t.param.sys.inSrc); }, double(SrcLowLevel));
    // The sub source of an analogue main source: "bluetooth", "optical", "player".
    row(
        "top bar sub source list", [topBar](ampform *w) { return topBar(w)->subSourceSelector(); },
        chosen([topBar](ampform *w) { return topBar(w)->subSourceSelector(); }, 0), -1,
        [](const tuningState &t) { return double(t.w5.subSource); }, double(SrcOptical));
    // "OFF", "30%", "50%", "80%", "100%".
    row(
        "top bar sub gain list", [topBar](ampform *w) { return topBar(w)->subGainSelector(); },
        chosen([topBar](ampform *w) { return topBar(w)->subGainSelector(); }, 1), -1,
        [](const tuningState &t) { return double(t.w5.subGain); }, 0.5);
}

void tst_entries::wheelNotches()
{
    QFETCH(widgetFn, control);
    QFETCH(prepareFn, prepare);
    QFETCH(int, direction);
    QFETCH(fieldFn, field);
    QFETCH(double, expected);
    QWidget *target = control(m_win);
    later(kQuietMs);
    prepare(m_win);
    settle();
    const tuningState before = liveTuning();
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));
    QVERIFY(!near(field(before), expected));
    // The graph turns the handle picked, wherever the pointer is.
    const QPoint at = target->rect().center();
    m_amp->clearWireLog();

    // A touchpad's eighth of a notch changes nothing and sends nothing.
    later(kQuietMs);
    sendWheel(target, at, direction * kEighth);
    QVERIFY(!routerCell(m_win)->isPending());
    endAction();
    QCOMPARE(sentCommands(*m_amp), QVector<QByteArray>());
    QCOMPARE(bytesOf(liveTuning()), bytesOf(before));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));

    // The rest of the notch, and a little of the next: one step.
    sendWheel(target, at, direction * kNotch);
    settle();
    QVERIFY2(near(field(held(*m_amp)), expected), qPrintable(QString::number(field(held(*m_amp)))));
    // Every command the step needs went out. (A speaker position also sends its crossovers again, and
    // the delay window's phase the level block twice; what the amplifier ends up holding says more.)
    const QVector<QByteArray> sent = sentCommands(*m_amp);
    for (const QByteArray &command : expectedCommands(before, liveTuning()))
        QVERIFY2(sent.contains(command), command.toHex().constData());
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
}

QTEST_MAIN(tst_entries)
#include "tst_entries.moc"
