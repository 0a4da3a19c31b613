// Delays that line the speakers up: from typed distances (rows worked out by hand), from the arrival
// times measurements show, and for a pair around a crossover from the flattest sum, with planted delays
// and polarities to find.

#include "chainrig.h"
#include "dspmath/filtermath.h"
#include "dspmath/pairalignment.h"
#include "testfixture.h"

#include <QtTest>

#include <limits>

using namespace chainrig;

// addColumn and QFETCH pass values through QVariant, so both enums must be registered as
// meta-types before any _data function uses them.
Q_DECLARE_METATYPE(proposalProblem)
Q_DECLARE_METATYPE(measuredProblem)

namespace QTest {
// With this specialisation a failed QCOMPARE prints the enum's number for both sides. It has to
// stand before the first QCOMPARE on the type, which would otherwise instantiate the general
// template.
template <> char *toString(const proposalProblem &p)
{
    // The QByteArray is gone at the end of the statement, so the text is copied. Qt Test releases
    // the result with delete[], which matches qstrdup.
    return qstrdup(QByteArray::number(int(p)).constData());
}
template <> char *toString(const measuredProblem &p)
{
    return qstrdup(QByteArray::number(int(p)).constData());
}
} // namespace QTest

namespace {

// Serves as the invalid distance and the invalid crossover, and in the arrival rows as "the header
// gives no delay".
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Starts from the first output channel of the default scene and overrides the fields that would
// colour or shift the sound. Fields not listed here keep the scene's values.
tvam_outchn flatChannel()
{
    tvam_scene scene;
    initDefaultScene(&scene);
    tvam_outchn c = scene.outchn[0];
    c.volOut = 0;
    c.delay = 0;
    c.phase = 0;
    c.enable = 1;
    c.eq_bypass = 0;
    c.hpf.enable = 0;
    c.lpf.enable = 0;
    return c;
}

// Speakers whose arrival the tests plant: their own roll-offs and a pure delay.
enum driver { Tweeter, Woofer, InvertedMidrange };

// Complex response of a planted speaker at f. The delays 2.35, 4.12 and 3.03 ms are repeated as
// expectations in arrivalTimes_data and, as differences, in fromMeasuredArrivals, so a change here
// must be made there too.
cplx driverAt(int d, double f)
{
    switch (d) {
    case Tweeter:
        return 0.8 * highPass2(f, 1800, 0.9) * lowPass2(f, 30000, 0.7) * delayed(f, 2.35);
    case Woofer:
        return 1.2 * highPass2(f, 45, 0.8) * lowPass2(f, 2200, 0.6) * delayed(f, 4.12);
    default:
        // The minus sign turns the phase by half a cycle at every frequency. That leaves the slope
        // of the phase alone, so the expected arrival is still the plain 3.03 ms.
        return -highPass2(f, 300, 0.7) * lowPass2(f, 4000, 0.7) * delayed(f, 3.03);
    }
}

// The Linkwitz-Riley pair of the given order at fc, as analogue textbook responses; order 0: two
// full-range speakers of one kind, their roll-off low in the band.
cplx linkwitzLow(int order, double f, double fc)
{
    // Both halves of order 0 are this same high-pass. In step they add up to double, and with one
    // inverted they cancel completely, which is the trap the last alignsPair row sets.
    if (order == 0)
        return highPass2(f, fc / 3, kButterworthQ);
    if (order == 2)
        return lowPass2(f, fc, 0.5);
    // Two Butterworth sections in a row give half the amplitude at fc. The matching high-pass has
    // the same phase, so the two halves sum flat without any inversion.
    return lowPass2(f, fc, kButterworthQ) * lowPass2(f, fc, kButterworthQ);
}

cplx linkwitzHigh(int order, double f, double fc)
{
    if (order == 0)
        return highPass2(f, fc / 3, kButterworthQ);
    // At second order the high-pass is half a cycle away from the low-pass at every frequency. The
    // pair therefore sums flat only with one side inverted, and the 12 dB row expects an inversion
    // although none is planted.
    if (order == 2)
        return highPass2(f, fc, 0.5);
    return highPass2(f, fc, kButterworthQ) * highPass2(f, fc, kButterworthQ);
}

} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot whose name ends in _data
// is not a test itself but fills the rows for its namesake.
class tst_delayproposal : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void fromDistances_data();
    void fromDistances();
    void channelsChecked();
    void arrivalTimes_data();
    void arrivalTimes();
    void fromMeasuredArrivals();
    void alignsPair_data();
    void alignsPair();
    void pairOnTheAmplifiersCrossover();
    void pairRefusals_data();
    void pairRefusals();
};

// Expected delays are (farthest - own) / 34, with distances in cm and 34 cm to the millisecond,
// rounded to 0.01 ms. Refused rows expect an empty delay list.
void tst_delayproposal::fromDistances_data()
{
    QTest::addColumn<QVector<double>>("cm"); // channel 1, 2, ...
    QTest::addColumn<QVector<double>>("ms");
    QTest::addColumn<proposalProblem>("problem");
    QTest::addColumn<QString>("message");
    // (120 - 95) / 34 = 0.735 and (120 - 88) / 34 = 0.941 ms.
    QTest::addRow("three speakers") << QVector<double>{120, 95, 88} << QVector<double>{0, 0.74, 0.94}
                                    << proposalProblem::None << QString();
    // (200 - 60) / 34 = 4.118 and (200 - 130) / 34 = 2.059 ms.
    QTest::addRow("the farthest in the middle")
        << QVector<double>{60, 200, 130} << QVector<double>{4.12, 0, 2.06} << proposalProblem::None
        << QString();
    QTest::addRow("equal distances") << QVector<double>{100, 100} << QVector<double>{0, 0}
                                     << proposalProblem::None << QString();
    QTest::addRow("one speaker") << QVector<double>{150} << QVector<double>{0} << proposalProblem::None
                                 << QString();
    // 340 / 34 is exactly 10, so the upper limit itself is still allowed. The row also shows that
    // a distance of 0 is valid input.
    QTest::addRow("exactly the window's 10 ms")
        << QVector<double>{340, 0} << QVector<double>{0, 10} << proposalProblem::None << QString();
    // 350 / 34 = 10.294 ms.
    QTest::addRow("beyond the window")
        << QVector<double>{400, 50} << QVector<double>{} << proposalProblem::BeyondRange
        << QString("channel 2 would need 10.29 ms of delay");
    // Messages count channels from 1 while the input counts from 0, so the entry at index 1 is
    // reported as channel 2.
    QTest::addRow("a negative distance") << QVector<double>{100, -5} << QVector<double>{}
                                         << proposalProblem::BadValue << QString("channel 2: -5");
    QTest::addRow("not a number") << QVector<double>{kNaN, 100} << QVector<double>{}
                                  << proposalProblem::BadValue << QString("channel 1");
    QTest::addRow("no speakers") << QVector<double>{} << QVector<double>{} << proposalProblem::NoChannels
                                 << QString("no channels");
}

void tst_delayproposal::fromDistances()
{
    QFETCH(QVector<double>, cm);
    QFETCH(QVector<double>, ms);
    QFETCH(proposalProblem, problem);
    QFETCH(QString, message);
    std::vector<channelDistance> in;
    // The position in the row becomes the channel number, which the loop below relies on when it
    // compares channel with i.
    for (int i = 0; i < cm.size(); ++i)
        in.push_back({i, cm[i]});
    const delayProposal p = delaysFromDistances(in);
    QCOMPARE(p.refusal.kind, problem);
    QVERIFY2(QString::fromStdString(p.refusal.text()).contains(message),
             qPrintable(QString::fromStdString(p.refusal.text())));
    // Checked before the loop because QCOMPARE leaves the function on failure, so the loop never
    // indexes past the end of p.delays.
    QCOMPARE(int(p.delays.size()), ms.size());
    for (int i = 0; i < ms.size(); ++i) {
        QCOMPARE(p.delays[size_t(i)].channel, i);
        // The tight tolerance also pins the rounding: 25 / 34 = 0.7353 ms unrounded would miss the
        // expected 0.74 by far more than 1e-9.
        QVERIFY2(std::abs(p.delays[size_t(i)].ms - ms[i]) < 1e-9,
                 qPrintable(QString("channel %1: %2 ms").arg(i + 1).arg(p.delays[size_t(i)].ms)));
    }
}

// Covers the channel numbers themselves: a duplicate is refused, and so is a number equal to
// kChannelCount, since channels count from 0.
void tst_delayproposal::channelsChecked()
{
    QCOMPARE(delaysFromDistances({{0, 100}, {0, 120}}).refusal.kind, proposalProblem::BadChannel);
    QCOMPARE(delaysFromDistances({{0, 100}, {kChannelCount, 120}}).refusal.kind, proposalProblem::BadChannel);
    // Channels may be given with gaps and in any order, and the result keeps the input's order.
    // Channel 7 is 34 cm nearer than channel 2, hence 1.0 ms.
    const delayProposal p = delaysFromDistances({{7, 100}, {2, 134}});
    QVERIFY(p.ok());
    QCOMPARE(p.delays[0].channel, 7);
    QVERIFY(std::abs(p.delays[0].ms - 1.0) < 1e-9);
}

// Each band lies inside its speaker's pass band, between the two corner frequencies of driverAt.
// Rows that expect a problem put 0.0 in the ms column only to fill it.
void tst_delayproposal::arrivalTimes_data()
{
    QTest::addColumn<int>("speaker");
    QTest::addColumn<bool>("withPhase");
    QTest::addColumn<double>("headerMs");
    QTest::addColumn<double>("lowHz");
    QTest::addColumn<double>("highHz");
    QTest::addColumn<double>("ms");
    QTest::addColumn<measuredProblem>("problem");
    QTest::addRow("tweeter by its phase")
        << int(Tweeter) << true << kNaN << 3000.0 << 15000.0 << 2.35 << measuredProblem::None;
    QTest::addRow("woofer by its phase")
        << int(Woofer) << true << kNaN << 60.0 << 1500.0 << 4.12 << measuredProblem::None;
    QTest::addRow("inverted midrange by its phase")
        << int(InvertedMidrange) << true << kNaN << 400.0 << 3000.0 << 3.03 << measuredProblem::None;
    // 2.4 differs from the planted 2.35 by more than the test's 0.02 ms tolerance, so a result
    // taken from the response instead of the header would fail.
    QTest::addRow("the header's delay")
        << int(Tweeter) << false << 2.4 << 3000.0 << 15000.0 << 2.4 << measuredProblem::None;
    QTest::addRow("magnitude alone") << int(Tweeter) << false << kNaN << 3000.0 << 15000.0 << 0.0
                                     << measuredProblem::NoTiming;
    QTest::addRow("a band too narrow")
        << int(Tweeter) << true << kNaN << 3000.0 << 3100.0 << 0.0 << measuredProblem::NarrowBand;
    // An upper limit below the lower one is reported as a narrow band, not as a problem of its
    // own.
    QTest::addRow("a band upside down")
        << int(Tweeter) << true << kNaN << 15000.0 << 3000.0 << 0.0 << measuredProblem::NarrowBand;
}

void tst_delayproposal::arrivalTimes()
{
    QFETCH(int, speaker);
    QFETCH(bool, withPhase);
    QFETCH(double, headerMs);
    QFETCH(double, lowHz);
    QFETCH(double, highHz);
    QFETCH(double, ms);
    QFETCH(measuredProblem, problem);
    measuredCurve m = measure([&](double f) { return driverAt(speaker, f); }, withPhase);
    m.headerDelayMs = headerMs;
    const arrivalTime t = arrivalTimeOf(m, lowHz, highHz);
    QCOMPARE(t.problem, problem);
    // After a refusal there is no arrival to check, so the row's ms value is not looked at.
    if (problem != measuredProblem::None)
        return;
    // The delay is expected to be marked as the header's exactly when the row supplies a finite
    // one.
    QCOMPARE(t.fromHeader, std::isfinite(headerMs));
    QVERIFY2(std::abs(t.ms - ms) < 0.02, qPrintable(QString("%1 ms").arg(t.ms)));
}

void tst_delayproposal::fromMeasuredArrivals()
{
    // The woofer is heard last (4.12 ms): the tweeter waits 1.77 ms, the midrange 1.09 ms.
    const double bands[3][2] = {{3000, 15000}, {60, 1500}, {400, 3000}};
    std::vector<channelArrival> arrivals;
    // The enum value doubles as the row in bands, the channel number and the index into expected,
    // so reordering the enum means reordering both arrays.
    for (int d : {Tweeter, Woofer, InvertedMidrange}) {
        const arrivalTime t =
            arrivalTimeOf(measure([&](double f) { return driverAt(d, f); }), bands[d][0], bands[d][1]);
        QCOMPARE(t.problem, measuredProblem::None);
        arrivals.push_back({d, t.ms});
    }
    const delayProposal p = delaysFromArrivals(arrivals);
    QVERIFY(p.ok());
    const double expected[3] = {1.77, 0, 1.09};
    for (const channelDelay &d : p.delays)
        QVERIFY2(std::abs(d.ms - expected[d.channel]) < 0.02, qPrintable(QString("%1 ms").arg(d.ms)));
}

// The two Now columns are the delays already set, and lowMs and highMs are the wanted totals, not
// additions. In each row highMs - lowMs is the negative of plantedMs, which cancels the planted
// lateness.
void tst_delayproposal::alignsPair_data()
{
    QTest::addColumn<int>("order");        // Linkwitz-Riley 2 or 4
    QTest::addColumn<double>("plantedMs"); // how late the high speaker's sound is; negative: the low one's
    QTest::addColumn<bool>("plantedInverted");
    QTest::addColumn<double>("lowNowMs");
    QTest::addColumn<double>("highNowMs");
    QTest::addColumn<double>("lowMs");
    QTest::addColumn<double>("highMs");
    QTest::addColumn<bool>("highInverted");
    QTest::addRow("tweeter 0.37 ms late, inverted") << 4 << 0.37 << true << 0.0 << 0.0 << 0.37 << 0.0 << true;
    QTest::addRow("woofer 0.37 ms late") << 4 << -0.37 << false << 0.0 << 0.0 << 0.0 << 0.37 << false;
    // The tweeter's present 1 ms only adds to its lateness, so it is taken away entirely before
    // the woofer is given 0.37 ms.
    QTest::addRow("tweeter late and delayed already")
        << 4 << 0.37 << false << 0.0 << 1.0 << 0.37 << 0.0 << false;
    // The tweeter should come 0.37 ms after the woofer's 0.5, so 1.2 is cut to 0.87. Raising the
    // woofer to 0.83 would align them too, but needless delay is not expected.
    QTest::addRow("woofer late, tweeter delayed too much")
        << 4 << -0.37 << false << 0.5 << 1.2 << 0.5 << 0.87 << false;
    QTest::addRow("12 dB pair, tweeter 0.37 ms late")
        << 2 << 0.37 << false << 0.0 << 0.0 << 0.37 << 0.0 << true;
    // Cancelled to nothing, their sum would be flatter than in step: that is no alignment.
    QTest::addRow("two full-range speakers in step")
        << 0 << 0.0 << false << 0.0 << 0.0 << 0.0 << 0.0 << false;
}

void tst_delayproposal::alignsPair()
{
    QFETCH(int, order);
    QFETCH(double, plantedMs);
    QFETCH(bool, plantedInverted);
    QFETCH(double, lowNowMs);
    QFETCH(double, highNowMs);
    QFETCH(double, lowMs);
    QFETCH(double, highMs);
    QFETCH(bool, highInverted);
    constexpr double kCrossoverHz = 1000;
    const chainGrid grid = chainGrid::logSpaced(kChainLowHz, kChainHighHz, kChainViewPoints);
    pairInput low, high;
    low.channel = 0;
    high.channel = 1;
    low.last = high.last = grid.size();
    for (size_t i = 0; i < grid.size(); ++i) {
        const double f = grid.hz(i);
        // The sign of plantedMs picks the side. The max keeps both delays at zero or above, so at
        // most one speaker is made late.
        low.untimed.push_back(linkwitzLow(order, f, kCrossoverHz) * delayed(f, std::max(0.0, -plantedMs)));
        high.untimed.push_back(linkwitzHigh(order, f, kCrossoverHz) * delayed(f, std::max(0.0, plantedMs)) *
                               (plantedInverted ? -1.0 : 1.0));
    }
    // The present delays travel separately from the responses, which hold only what was planted.
    // Multiplying them into untimed as well would count them twice.
    low.timing = {lowNowMs, false};
    high.timing = {highNowMs, false};
    const pairAlignment p = alignPair(low, high, grid, kCrossoverHz);
    QVERIFY2(p.ok(), p.refusal.text().c_str());
    QVERIFY2(std::abs(p.a.delayMs - lowMs) < 0.02 && std::abs(p.b.delayMs - highMs) < 0.02,
             qPrintable(QString("%1 and %2 ms").arg(p.a.delayMs).arg(p.b.delayMs)));
    QCOMPARE(p.a.inverted, false);
    QCOMPARE(p.b.inverted, highInverted);
    // shiftMs is the change in the high speaker's delay relative to the low one's. For the tweeter
    // delayed too much it is (0.87 - 0.5) - (1.2 - 0.5) = -0.33 ms.
    QVERIFY(std::abs(p.shiftMs - ((highMs - lowMs) - (highNowMs - lowNowMs))) < 0.02);
    // In step, the pair adds up to its ideal; planted, it did not.
    QVERIFY2(
        p.shortfallAfterDb < 0.01 && p.shortfallAfterDb <= p.shortfallBeforeDb,
        qPrintable(
            QString("%1 dB short after, %2 dB before").arg(p.shortfallAfterDb).arg(p.shortfallBeforeDb)));
    // The same input gives the same answer.
    const pairAlignment again = alignPair(low, high, grid, kCrossoverHz);
    QCOMPARE(again.a.delayMs, p.a.delayMs);
    QCOMPARE(again.b.delayMs, p.b.delayMs);
}

// Unlike alignsPair, this builds both inputs with pairInputOf from a channel record and a gridded
// measurement, so the record's filter and delay have to reach the alignment.
void tst_delayproposal::pairOnTheAmplifiersCrossover()
{
    // The amplifier's own Linkw-Rilay 24 dB pair at 2.5 kHz on two full-range drivers, the tweeter's
    // sound 0.37 ms later and inverted, measured: the channels' records and the measurements go in.
    const chainGrid grid = chainGrid::logSpaced(kChainLowHz, kChainHighHz, kChainViewPoints);
    tvam_outchn lowRec = flatChannel(), highRec = flatChannel();
    lowRec.lpf = paramfilter{4.0f, 2500.0f, kXoverGain, familyCode(2), kLpfType};
    highRec.hpf = paramfilter{4.0f, 2500.0f, kXoverGain, familyCode(2), kHpfType};
    highRec.delay = 0.2f;
    // Both measurements share 3 ms of travel. Only the 0.37 ms between them may influence the
    // answer.
    const gridMeasurement lowM = measuredOnGrid(measure([](double f) { return delayed(f, 3.0); }), grid);
    const gridMeasurement highM = measuredOnGrid(measure([](double f) { return -delayed(f, 3.37); }), grid);
    const pairAlignment p =
        alignPair(pairInputOf(2, lowRec, grid, &lowM), pairInputOf(5, highRec, grid, &highM), grid, 2500);
    QVERIFY2(p.ok(), p.refusal.text().c_str());
    // The tweeter is 0.57 ms late: its own 0.2 ms go first, the woofer waits the remaining 0.37 ms.
    QVERIFY2(std::abs(p.a.delayMs - 0.37) < 0.02 && p.b.delayMs == 0.0,
             qPrintable(QString("%1 and %2 ms").arg(p.a.delayMs).arg(p.b.delayMs)));
    // The filters of this pair are in phase with each other, so the inversion found here can only
    // answer the planted minus sign.
    QVERIFY(p.b.inverted);
    // The lower bound on the ripple before proves that the starting point really was misaligned,
    // so the small value after is an achievement of the alignment.
    QVERIFY2(p.rippleAfterDb < 0.1 && p.rippleBeforeDb > 1,
             qPrintable(QString("%1 dB").arg(p.rippleAfterDb)));
    QCOMPARE(p.first, lowM.first);
    QCOMPARE(p.before.size(), grid.size());
}

void tst_delayproposal::pairRefusals_data()
{
    QTest::addColumn<float>("lowDelay");
    QTest::addColumn<bool>("lowMuted");
    QTest::addColumn<double>("crossoverHz");
    QTest::addColumn<proposalProblem>("problem");
    QTest::addColumn<QString>("message");
    // The high channel has no delay left to remove, so the low one would need its own 9.9 ms plus
    // 0.37, which is 10.27 and over the 10 ms limit.
    QTest::addRow("needs more than the window holds")
        << 9.9f << false << 1000.0 << proposalProblem::BeyondRange
        << QString("channel 1 would need 10.27 ms of delay");
    QTest::addRow("one of the pair muted")
        << 0.0f << true << 1000.0 << proposalProblem::SilentChannel << QString("channel 1 gives nothing");
    QTest::addRow("crossover beyond the grid")
        << 0.0f << false << 40000.0 << proposalProblem::TooFewPoints << QString("too few");
    QTest::addRow("crossover not a number")
        << 0.0f << false << kNaN << proposalProblem::BadValue << QString("nan");
}

// The low channel goes in without a measurement and the high one with a delayed one, so the
// refusals are also tried on a mixed pair.
void tst_delayproposal::pairRefusals()
{
    QFETCH(float, lowDelay);
    QFETCH(bool, lowMuted);
    QFETCH(double, crossoverHz);
    QFETCH(proposalProblem, problem);
    QFETCH(QString, message);
    const chainGrid grid = chainGrid::logSpaced(kChainLowHz, kChainHighHz, kChainViewPoints);
    tvam_outchn lowRec = flatChannel(), highRec = flatChannel();
    lowRec.lpf = paramfilter{4.0f, 1000.0f, kXoverGain, familyCode(2), kLpfType};
    lowRec.delay = lowDelay;
    lowRec.enable = lowMuted ? 0.0f : 1.0f;
    highRec.hpf = paramfilter{4.0f, 1000.0f, kXoverGain, familyCode(2), kHpfType};
    // The high speaker's sound arrives 0.37 ms after the low one's, delay included.
    const double lateMs = double(lowDelay) + 0.37;
    const gridMeasurement late = measuredOnGrid(measure([&](double f) { return delayed(f, lateMs); }), grid);
    const pairAlignment p =
        alignPair(pairInputOf(0, lowRec, grid), pairInputOf(1, highRec, grid, &late), grid, crossoverHz);
    QCOMPARE(p.refusal.kind, problem);
    QVERIFY2(QString::fromStdString(p.refusal.text()).contains(message), p.refusal.text().c_str());
    // A refusal proposes nothing new: the timings are the present ones.
    QCOMPARE(p.a.delayMs, double(lowDelay));
    QCOMPARE(p.b.delayMs, 0.0);
}

SORVANTI_TEST_GUILESS_MAIN(tst_delayproposal)
#include "tst_delayproposal.moc"
