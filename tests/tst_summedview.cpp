// "Summed response…" end to end: the real main window on the virtual amplifier. The window opens from the
// options menu with a row per channel of the model, follows every kind of edit and an undo, proposes
// delays from distances and from measurements, aligns a crossover pair, and "Apply" sends the proposal
// as one step of the history that Ctrl+Z takes back, on the amplifier and on the screen. A proposal
// beyond the delay window's range is refused with its message and sends nothing.

#include "ampform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_main.h"
#include "dspmath/chainresponse.h"
#include "eq/eqwin.h"
#include "eq/mhlpf.h"
#include "languagetables.h"
#include "menuindex.h"
#include "sum/sumgraph.h"
#include "sum/summedview.h"
#include "tuning/channelmeasurements.h"
#include "widgets/captionfit.h"
#include "widgets/mbtl.h"

#include "testfixture.h"
#include "testimages.h"
#include "tuningbench.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cmath>
#include <map>

using namespace tuningbench;

namespace {

// The bench's channels as the demo tunes them.
constexpr int kTweeter = 0;  // FL TW: high-pass 5 kHz
constexpr int kMidrange = 2; // FL MR: 500 Hz .. 6 kHz
constexpr int kWoofer = 4;   // FL WF: 60 .. 800 Hz

enum editKind { Level, Mute, Delay, Phase, Crossover, Band };

// A measured speaker: flat at `db` from 20.2 Hz to 21 kHz, every 1/48 octave; with the phase of a delay of
// `phaseMs`, or magnitude only with the delay the measurement program noted (NaN: none).
measuredCurve speaker(double db, bool withPhase, double phaseMs, double headerMs)
{
    measuredCurve m;
    for (int k = -270; k <= 211; ++k) {
        const double f = 1000 * std::exp2(k / 48.0);
        m.hz.push_back(f);
        m.db.push_back(db);
        if (withPhase)
            m.deg.push_back(std::remainder(-360 * f * phaseMs / 1000, 360.0));
    }
    m.headerDelayMs = headerMs;
    return m;
}

} // namespace

Q_DECLARE_METATYPE(editKind)

class tst_summedview : public sorvantiTestCase, protected tuningBench {
    Q_OBJECT
    void initTest() override { benchBeforeTest(); }
    void cleanupTest() override;
    bool keepsSharedState() const override { return true; }

private slots:
    void initTestCase() { startBench(); }
    void cleanupTestCase() { stopBench(); }

    void opensWithTheModelsChannels();
    void followsEveryEdit_data();
    void followsEveryEdit();
    void distancesApplyAsOneStep();
    void proposalsRefused_data();
    void proposalsRefused();
    void crossoverPairApplyAsOneStep();
    void fromMeasurements();
    void measurementsOfTheConsole();
    void applyNeedsTheAmplifier();
    void applyWaitsForAReading();
    void bridgedPartnerKeepsOneTiming();

private:
    summedview *open();
    // The lookup the main window gave the view: the console's own measurements. Tests that plant theirs
    // put it back.
    measurementLookup m_consoleLookup;
    // Only these channels checked.
    void checkOnly(std::initializer_list<int> channels);
    // Delays proposed from the distances of the tweeter (120 cm) and the midrange (95 cm), alone checked.
    void proposeTweeterAndMidrange(summedview *v);
    // The woofer and the midrange chosen as the crossover pair, as the user picks them.
    void chooseWooferAndMidrange(summedview *v);
    bool sameCurve(int ci) const;
};

void tst_summedview::cleanupTest()
{
    if (summedview *v = m_win->summedView()) {
        v->setMeasurementLookup(m_consoleLookup);
        for (int ci = 0; ci < kChannelCount; ++ci) {
            v->channelBox(ci)->setChecked(true);
            v->distanceEdit(ci)->clear();
        }
        v->close();
    }
    benchAfterTest();
}

summedview *tst_summedview::open()
{
    later(kQuietMs);
    entry(menuindex::CmdSummed)->trigger();
    endAction();
    summedview *v = m_win->summedView();
    if (v && !m_consoleLookup)
        m_consoleLookup = v->measurementLookupInUse();
    return v && QTest::qWaitForWindowExposed(v) ? v : nullptr;
}

void tst_summedview::proposeTweeterAndMidrange(summedview *v)
{
    checkOnly({kTweeter, kMidrange});
    QTest::keyClicks(v->distanceEdit(kTweeter), QStringLiteral("120"));
    QTest::keyClicks(v->distanceEdit(kMidrange), QStringLiteral("95"));
    QTest::mouseClick(v->fromDistancesButton(), Qt::LeftButton);
}

void tst_summedview::chooseWooferAndMidrange(summedview *v)
{
    for (int k : {0, 1}) {
        const int ci = k == 0 ? kWoofer : kMidrange;
        v->pairBox(k)->setCurrentIndex(ci);
        emit v->pairBox(k)->activated(ci);
    }
}

void tst_summedview::checkOnly(std::initializer_list<int> channels)
{
    summedview *v = m_win->summedView();
    for (int ci = 0; ci < kChannelCount; ++ci)
        v->channelBox(ci)->setChecked(std::find(channels.begin(), channels.end(), ci) != channels.end());
}

// The window's curve of channel ci is the chain of the record the console holds now.
bool tst_summedview::sameCurve(int ci) const
{
    const summedview *v = m_win->summedView();
    return v->sum().channel(ci) == channelResponse(chn(ci), v->sum().grid());
}

void tst_summedview::opensWithTheModelsChannels()
{
    QVERIFY(entry(menuindex::CmdSummed)->isEnabled());
    summedview *v = open();
    QVERIFY(v);
    QVERIFY(v->isVisible());
    // Beside the main window, not in front of it: the user goes on editing there.
    QCOMPARE(v->windowModality(), Qt::NonModal);
    QCOMPARE(captionfit::caption(v->channelBox(0)), QStringLiteral("CH 1  FL TW"));
    QCOMPARE(captionfit::caption(v->channelBox(9)), QStringLiteral("CH 10  SUB2"));
    for (int ci = 0; ci < kChannelCount; ++ci) {
        QCOMPARE(v->channelBox(ci)->isVisible(), ci < kBenchChannels);
        if (ci < kBenchChannels)
            QVERIFY(sameCurve(ci));
    }
    QCOMPARE(captionfit::caption(v->delayLabel(0)), QStringLiteral("2.35"));
    QCOMPARE(captionfit::caption(v->delayLabel(9)), QStringLiteral("3.10  180°"));
    QCOMPARE(captionfit::caption(v->modelNote()),
             QStringLiteral("The prediction follows the console's model of the filters."));
    QCOMPARE(captionfit::caption(v->phaseNote()),
             QStringLiteral("No measurements: this is the electrical sum."));
    // The sum of every channel, with each channel's own curve behind it.
    QVERIFY(!v->graph()->sumLine().isEmpty());
    QVERIFY(!v->graph()->channelLine(kWoofer).isEmpty());
    QVERIFY(v->graph()->channelLine(10).isEmpty());
    // The pair starts as the first two channels; they share no crossover, so the user types one.
    QCOMPARE(v->pairBox(0)->currentIndex(), 0);
    QCOMPARE(v->pairBox(1)->currentIndex(), 1);
    QVERIFY(v->crossoverEdit()->text().isEmpty());
    QVERIFY(!v->applyButton()->isEnabled());
    // The sum is of the model's channels that are checked, and of no other: a channel unchecked leaves
    // it, and its curve the graph.
    v->channelBox(kWoofer)->setChecked(false);
    QVERIFY(v->graph()->channelLine(kWoofer).isEmpty());
    const chainGrid &grid = v->sum().grid();
    std::vector<std::complex<double>> expected(grid.size());
    for (int ci = 0; ci < kBenchChannels; ++ci) {
        if (ci == kWoofer)
            continue;
        const std::vector<std::complex<double>> h = channelResponse(chn(ci), grid);
        for (std::size_t i = 0; i < grid.size(); ++i)
            expected[i] += h[i];
    }
    QCOMPARE(v->sum().first(), std::size_t(0));
    QCOMPARE(v->sum().last(), grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i)
        QVERIFY2(std::abs(v->sum().sum()[i] - expected[i]) <= 1e-9 * (1 + std::abs(expected[i])),
                 qPrintable(QStringLiteral("%1 Hz").arg(grid.hz(i))));
}

void tst_summedview::followsEveryEdit_data()
{
    QTest::addColumn<editKind>("kind");
    QTest::addRow("level on the strip") << Level;
    QTest::addRow("mute on the strip") << Mute;
    QTest::addRow("delay in the delay window") << Delay;
    QTest::addRow("phase on the strip") << Phase;
    QTest::addRow("crossover in its editor") << Crossover;
    QTest::addRow("band on the graph") << Band;
}

void tst_summedview::followsEveryEdit()
{
    QFETCH(editKind, kind);
    summedview *v = open();
    QVERIFY(v);
    const int ci = kMidrange;
    m_win->slot_channelchanged_outchn(ci);
    const tvam_outchn before = chn(ci);
    const QPolygonF sumBefore = v->graph()->sumLine();
    const quint64 version = v->graph()->contentVersion();
    later(kQuietMs);
    // Each editor's own way: the record written in place, then its signal.
    switch (kind) {
    case Level:
        m_win->strip(ci)->slot_level_db(-15.0f);
        break;
    case Mute:
        m_win->strip(ci)->muteButton()->click();
        break;
    case Delay:
        chn(ci).delay = 4.5f;
        emit m_win->delayWindow()->outdelaychanged(ci);
        break;
    case Phase:
        m_win->strip(ci)->phaseButton()->click();
        break;
    case Crossover:
        chn(ci).hpf.freq = 1200.0f;
        emit m_win->highPassEditor()->filterChanged(kFilterHpf, &chn(ci).hpf);
        break;
    case Band:
        chn(ci).peq[12].gain = 9.0f;
        emit m_win->graph()->filterchanged(ci, 12, &chn(ci).peq[12]);
        break;
    }
    endAction();
    QVERIFY(bytesOf(chn(ci)) != bytesOf(before));
    QVERIFY(sameCurve(ci));
    QVERIFY(v->graph()->contentVersion() > version);
    QVERIFY(v->graph()->sumLine() != sumBefore);
    if (kind == Delay)
        QCOMPARE(captionfit::caption(v->delayLabel(ci)), QStringLiteral("4.50"));

    // An undo is shown there as everywhere.
    later(kQuietMs);
    key(Qt::Key_Z);
    QVERIFY(bytesOf(chn(ci)) == bytesOf(before));
    QVERIFY(sameCurve(ci));
    QCOMPARE(v->graph()->sumLine(), sumBefore);
}

void tst_summedview::distancesApplyAsOneStep()
{
    summedview *v = open();
    QVERIFY(v);
    checkOnly({kTweeter, kMidrange, kWoofer});
    const std::map<int, const char *> distances{{kTweeter, "120"}, {kMidrange, "95"}, {kWoofer, "88"}};
    for (const auto &[ci, cm] : distances)
        QTest::keyClicks(v->distanceEdit(ci), QLatin1String(cm));
    // A distance on an unchecked channel is not asked for and not used.
    QTest::keyClicks(v->distanceEdit(1), QStringLiteral("50"));
    QTest::mouseClick(v->fromDistancesButton(), Qt::LeftButton);
    // 25 cm and 32 cm at 34 cm per ms, on the 0.01 ms step; the farthest gets none.
    QCOMPARE(captionfit::caption(v->proposedLabel(kTweeter)), QStringLiteral("0.00"));
    QCOMPARE(captionfit::caption(v->proposedLabel(kMidrange)), QStringLiteral("0.74"));
    QCOMPARE(captionfit::caption(v->proposedLabel(kWoofer)), QStringLiteral("0.94"));
    QCOMPARE(captionfit::caption(v->proposedLabel(1)), QString());
    QCOMPARE(v->statusLabel()->text(), QStringLiteral("Proposed from the distances at 340 m/s: the farthest "
                                                      "speaker plays without delay."));
    QVERIFY(v->applyButton()->isEnabled());

    const tuningState before = liveTuning();
    tuningState wanted = before;
    wanted.param.scene.outchn[kTweeter].delay = 0.0f;
    wanted.param.scene.outchn[kMidrange].delay = float(0.74);
    wanted.param.scene.outchn[kWoofer].delay = float(0.94);
    const int done = m_win->history().doneCount();
    m_amp->clearWireLog();
    later(kQuietMs);
    QTest::mouseClick(v->applyButton(), Qt::LeftButton);
    endAction();
    QCOMPARE(sentCommands(*m_amp), expectedCommands(before, wanted));
    QVERIFY(bytesOf(held(*m_amp)) == bytesOf(wanted));
    QVERIFY(bytesOf(liveTuning()) == bytesOf(wanted));
    QCOMPARE(m_win->history().doneCount(), done + 1);
    QVERIFY(!m_win->history().stepOpen());
    QCOMPARE(captionfit::caption(v->delayLabel(kMidrange)), QStringLiteral("0.74"));
    QVERIFY(sameCurve(kMidrange));
    QCOMPARE(v->statusLabel()->text(), QStringLiteral("Sent as one step: Ctrl+Z takes it back."));

    // Ctrl+Z where "Apply" was pressed takes all three back, on the amplifier and on the screen.
    v->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(v));
    m_amp->clearWireLog();
    later(kQuietMs);
    QTest::keyClick(v, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(sentCommands(*m_amp), expectedCommands(wanted, before));
    QVERIFY(bytesOf(held(*m_amp)) == bytesOf(before));
    QVERIFY(bytesOf(liveTuning()) == bytesOf(before));
    QCOMPARE(m_win->history().doneCount(), done);
    QCOMPARE(captionfit::caption(v->delayLabel(kMidrange)), QStringLiteral("2.20"));
    QVERIFY(sameCurve(kMidrange));
    // "Sent" is no longer true once undone; the proposal stays, to be sent again.
    QCOMPARE(v->statusLabel()->text(), QString());
    QVERIFY(v->applyButton()->isEnabled());
}

void tst_summedview::proposalsRefused_data()
{
    QTest::addColumn<QStringList>("distances"); // channels 1, 2, 3 checked; "" leaves one empty
    QTest::addColumn<QString>("message");
    // 400 cm / 34 = 11.76 ms: past the delay window's 10 ms.
    QTest::addRow("beyond the delay range")
        << QStringList{"0", "400", "20"}
        << "CH 1 would need 11.76 ms of delay; the delay window holds 0 to 10 ms, so nothing is proposed.";
    QTest::addRow("a step beyond it")
        << QStringList{"340.5", "0", "0"}
        << "CH 2 would need 10.01 ms of delay; the delay window holds 0 to 10 ms, "
           "so nothing is proposed.";
    QTest::addRow("a distance past any car")
        << QStringList{"0", "9e9", "0"}
        << "CH 1 would need 2.65e+08 ms of delay; the delay window holds 0 to 10 ms, so nothing is proposed.";
    QTest::addRow("a distance missing")
        << QStringList{"120", "", "88"} << "Type the distance to the listener of CH 2 (cm).";
    QTest::addRow("a half-typed number")
        << QStringList{"120", ".", "88"} << "CH 2: \u201c.\u201d is not a distance in cm.";
    QTest::addRow("a negative distance")
        << QStringList{"120", "-3", "88"} << "CH 2: -3 is not a value a proposal can use.";
    QTest::addRow("nothing checked") << QStringList{} << "Check the channels to propose delays for.";
}

void tst_summedview::proposalsRefused()
{
    QFETCH(QStringList, distances);
    QFETCH(QString, message);
    summedview *v = open();
    QVERIFY(v);
    // A proposal made before is not left to be applied by mistake.
    checkOnly({5, 6});
    QTest::keyClicks(v->distanceEdit(5), QStringLiteral("100"));
    QTest::keyClicks(v->distanceEdit(6), QStringLiteral("90"));
    QTest::mouseClick(v->fromDistancesButton(), Qt::LeftButton);
    QCOMPARE(int(v->proposal().size()), 2);
    checkOnly({});
    for (int ci = 0; ci < distances.size(); ++ci) {
        v->channelBox(ci)->setChecked(true);
        QTest::keyClicks(v->distanceEdit(ci), distances.at(ci));
    }

    m_amp->clearWireLog();
    QTest::mouseClick(v->fromDistancesButton(), Qt::LeftButton);
    QCOMPARE(v->statusLabel()->text(), message);
    QVERIFY(v->proposal().empty());
    for (int ci = 0; ci < kChannelCount; ++ci)
        QCOMPARE(captionfit::caption(v->proposedLabel(ci)), QString());
    QVERIFY(!v->applyButton()->isEnabled());
    QTest::mouseClick(v->applyButton(), Qt::LeftButton);
    QVERIFY(sentCommands(*m_amp).isEmpty());
}

void tst_summedview::crossoverPairApplyAsOneStep()
{
    summedview *v = open();
    QVERIFY(v);
    // Midrange and woofer hand over where the woofer's 800 Hz low-pass meets the midrange's 500 Hz
    // high-pass: their geometric mean, 632 Hz.
    chooseWooferAndMidrange(v);
    QCOMPARE(v->crossoverEdit()->text(), QStringLiteral("632"));
    QTest::mouseClick(v->alignButton(), Qt::LeftButton);
    QVERIFY2(v->graph()->showsPair(), qPrintable(v->statusLabel()->text()));
    QVERIFY(v->statusLabel()->text().startsWith(QStringLiteral("Around 632 Hz the pair's sum lies ")));
    QVERIFY(!v->graph()->afterLine().isEmpty());
    // The graph shows the pair alone: its two channels behind its two sums.
    QVERIFY(v->graph()->sumLine().isEmpty());
    QVERIFY(v->graph()->channelLine(kTweeter).isEmpty());
    QVERIFY(!v->graph()->channelLine(kMidrange).isEmpty());
    const std::vector<sumTiming> proposal = v->proposal();
    QCOMPARE(int(proposal.size()), 2);
    QCOMPARE(proposal[0].channel, kWoofer);
    QCOMPARE(proposal[1].channel, kMidrange);

    const tuningState before = liveTuning();
    tuningState wanted = before;
    for (const sumTiming &t : proposal) {
        QVERIFY(t.phase == 0 || t.phase == 180);
        QVERIFY(t.delayMs >= 0 && t.delayMs <= 10);
        wanted.param.scene.outchn[t.channel].delay = float(t.delayMs);
        wanted.param.scene.outchn[t.channel].phase = float(t.phase);
    }
    // Something to apply: the demo's pair is not aligned already.
    QVERIFY(bytesOf(wanted) != bytesOf(before));
    const int done = m_win->history().doneCount();
    m_amp->clearWireLog();
    later(kQuietMs);
    QTest::mouseClick(v->applyButton(), Qt::LeftButton);
    endAction();
    QCOMPARE(sentCommands(*m_amp), expectedCommands(before, wanted));
    QVERIFY(bytesOf(held(*m_amp)) == bytesOf(wanted));
    QCOMPARE(m_win->history().doneCount(), done + 1);
    // The pair's records changed: its proposal is done with, and the graph shows the whole sum again.
    QVERIFY(!v->graph()->showsPair());
    QVERIFY(v->proposal().empty());
    QCOMPARE(v->statusLabel()->text(), QStringLiteral("Sent as one step: Ctrl+Z takes it back."));

    later(kQuietMs);
    key(Qt::Key_Z);
    QVERIFY(bytesOf(held(*m_amp)) == bytesOf(before));
    QVERIFY(bytesOf(liveTuning()) == bytesOf(before));
    QCOMPARE(m_win->history().doneCount(), done);
}

void tst_summedview::fromMeasurements()
{
    summedview *v = open();
    QVERIFY(v);
    // The tweeter measured without phase, its program noting 2.0 ms; the midrange with the phase of
    // 1.5 ms; the woofer not at all.
    v->setMeasurementLookup([](int ci) -> std::optional<measuredCurve> {
        if (ci == kTweeter)
            return speaker(-20, false, 0, 2.0);
        if (ci == kMidrange)
            return speaker(-20, true, 1.5, NAN);
        return std::nullopt;
    });
    checkOnly({kTweeter, kMidrange, kWoofer});
    QVERIFY(v->sum().measured(kTweeter));
    QVERIFY(v->sum().minimumPhase(kTweeter));
    QVERIFY(!v->sum().minimumPhase(kMidrange));
    QCOMPARE(captionfit::caption(v->phaseNote()),
             QStringLiteral("Measured without phase: CH 1. Their phase is taken as minimum phase."));
    // The sum is known where every checked measurement reaches: not down to 20 Hz.
    QVERIFY(v->sum().first() > 0);

    QTest::mouseClick(v->fromMeasurementsButton(), Qt::LeftButton);
    QCOMPARE(v->statusLabel()->text(), QStringLiteral("CH 5 has no measurement."));
    QVERIFY(v->proposal().empty());

    v->channelBox(kWoofer)->setChecked(false);
    QCOMPARE(captionfit::caption(v->phaseNote()),
             QStringLiteral("Measured without phase: CH 1. Their phase is taken as minimum phase."));
    QTest::mouseClick(v->fromMeasurementsButton(), Qt::LeftButton);
    QCOMPARE(v->statusLabel()->text(), QStringLiteral("Proposed from the measured arrival times: the speaker "
                                                      "heard last plays without delay."));
    // 2.0 ms from the header, 1.5 ms from the phase: the midrange waits 0.5 ms for the tweeter.
    QCOMPARE(captionfit::caption(v->proposedLabel(kTweeter)), QStringLiteral("0.00"));
    QCOMPARE(captionfit::caption(v->proposedLabel(kMidrange)), QStringLiteral("0.50"));

    // Without phase and without a noted delay the tweeter cannot be timed.
    v->setMeasurementLookup([](int ci) -> std::optional<measuredCurve> {
        return ci == kTweeter ? std::optional<measuredCurve>(speaker(-20, false, 0, NAN)) : std::nullopt;
    });
    checkOnly({kTweeter});
    QTest::mouseClick(v->fromMeasurementsButton(), Qt::LeftButton);
    QCOMPARE(v->statusLabel()->text(),
             QStringLiteral("CH 1: its measurement has no phase and names no delay, "
                            "so its arrival time is unknown."));
    QVERIFY(v->proposal().empty());
}

// What the user attaches with "Load measurement…" is what the view sums: attached, it counts at once;
// cleared, the channel is summed electrically again.
void tst_summedview::measurementsOfTheConsole()
{
    summedview *v = open();
    QVERIFY(v);
    checkOnly({kTweeter, kMidrange});
    QVERIFY(!v->sum().measured(kTweeter));
    QByteArray text("* tweeter at the listening position\n");
    const measuredCurve m = speaker(-20, false, 0, NAN);
    for (size_t i = 0; i < m.hz.size(); ++i)
        text += QByteArray::number(m.hz[i], 'f', 3) + ' ' + QByteArray::number(m.db[i], 'f', 2) + '\n';
    QVERIFY(m_win->measurements()->attachBytes(kTweeter, text).ok());
    QVERIFY(v->sum().measured(kTweeter));
    QVERIFY(v->sum().minimumPhase(kTweeter));
    QVERIFY(!v->sum().measured(kMidrange));
    QCOMPARE(captionfit::caption(v->phaseNote()),
             QStringLiteral("Measured without phase: CH 1. Their phase is taken as minimum phase."));
    QVERIFY(m_win->measurements()->clear(kTweeter).ok());
    QVERIFY(!v->sum().measured(kTweeter));
}

void tst_summedview::applyNeedsTheAmplifier()
{
    summedview *v = open();
    QVERIFY(v);
    proposeTweeterAndMidrange(v);
    QVERIFY(v->applyButton()->isEnabled());
    m_amp->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!m_win->topBar()->isSynchronised(), kSyncWaitMs);
    QVERIFY(!v->applyButton()->isEnabled());
    // The window goes on showing: the proposal stays for when the amplifier is back.
    QCOMPARE(captionfit::caption(v->proposedLabel(kMidrange)), QStringLiteral("0.74"));
}

// The two halves of a bridged output drive one speaker: a delay and polarity applied to one go to both,
// as the delay window keeps them.
// While the console cannot be sure what the amplifier holds (a recall whose read-back failed), a proposal
// is not sent against what the screen shows: Apply is refused with the top bar's status, as undo is.
void tst_summedview::applyWaitsForAReading()
{
    summedview *v = open();
    QVERIFY(v);
    proposeTweeterAndMidrange(v);
    QVERIFY(!v->proposal().empty());
    expectRefusedWhileUnsure([v] { v->apply(); }, "summed");
}

void tst_summedview::bridgedPartnerKeepsOneTiming()
{
    constexpr int kBridge = 1; // channels 3 and 4
    m_win->bridgeToggle(kBridge)->setChecked(true);
    m_win->slot_btlChange(kBridge, true);
    // A level on the master strip, which the bridge gives its partner too: the two halves match.
    editLevel(kMidrange, -4.0f);
    QCOMPARE(chn(kMidrange + 1).volOut, -4.0f);
    summedview *v = open();
    QVERIFY(v);
    chooseWooferAndMidrange(v);
    QTest::mouseClick(v->alignButton(), Qt::LeftButton);
    QVERIFY2(v->graph()->showsPair(), qPrintable(v->statusLabel()->text()));
    const sumTiming midrange = v->proposal().at(1);
    QCOMPARE(midrange.channel, kMidrange);
    later(kQuietMs);
    QTest::mouseClick(v->applyButton(), Qt::LeftButton);
    endAction();
    for (int ci : {kMidrange, kMidrange + 1}) {
        QCOMPARE(double(m_amp->image().scene.outchn[ci].delay), double(float(midrange.delayMs)));
        QCOMPARE(double(m_amp->image().scene.outchn[ci].phase), double(midrange.phase));
    }
    QVERIFY(bytesOf(held(*m_amp)) == bytesOf(liveTuning()));
}

SORVANTI_TEST_MAIN(tst_summedview)
#include "tst_summedview.moc"
