// The channel chain as complex numbers: its magnitude against the EQ graph's own curves (to 0.01 dB over
// every filter kind), its sums against textbook responses evaluated independently here, the minimum phase
// against systems whose phase is known, and sums of measured speakers against their measured sum.

#include "chainrig.h"
#include "dspmath/chainsum.h"
#include "dspmath/filtermath.h"
#include "testfixture.h"

#include <QtTest>

#include <limits>
#include <memory>

using namespace chainrig;

// Makes the enum storable in a QVariant, which the measuredProblem column of refusedMeasurements
// needs. It stands at global scope because the macro specialises a template of Qt's own.
Q_DECLARE_METATYPE(measuredProblem)

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// No filter has this index, so graphAgreement tests for it before it calls filterOf, which would
// otherwise read ahead of the band array.
constexpr int kBusyChannel = -1; // a graphAgreement row that sets every filter
// A graph this tall draws 1000 pixels per dB, so its whole-pixel sums hold the curve to 0.001 dB.
constexpr int kGraphWidth = 1700;
// This height and kTallPxPerDb belong together: 43750 pixels at 1000 pixels per dB span 43.75 dB.
// Changing one alone puts every dB value in graphCurve out of scale.
constexpr int kTallGraph = 43750;
constexpr double kTallPxPerDb = 1000.0;

// Travels through the test table as an int. textbookSums handles the first two by name and
// FirstNullAt500Hz in its default branch.
enum sumCheck { Flat, NotchAtCrossover, FirstNullAt500Hz };

// b(z^-1) / a(z^-1) of a textbook biquad at fs, its coefficients normalised by a0 and rounded to floats,
// as the amplifier's designs are stored.
cplx biquadAt(double b0, double b1, double b2, double a0, double a1, double a2, double hz, double fs)
{
    // Each quotient is worked out in double, rounded to float and widened again. The rounding
    // matters: channelNumbers compares to 1e-9, finer than the step of a float near 1 (about
    // 1e-7), so unrounded coefficients would give a slightly different filter.
    const double nb0 = float(b0 / a0), nb1 = float(b1 / a0), nb2 = float(b2 / a0);
    const double na1 = float(a1 / a0), na2 = float(a2 / a0);
    // One sample of delay at hz, a point on the unit circle. At a quarter of the sample rate the
    // angle is -90 degrees and z1 is -j.
    const cplx z1 = std::polar(1.0, -2 * kPi * hz / fs);
    return (nb0 + nb1 * z1 + nb2 * z1 * z1) / (1.0 + na1 * z1 + na2 * z1 * z1);
}

// Second-order high-pass with its gain at fd equal to q. The numerator is (1 + c) / 2 times (1 -
// z^-1) squared, so it is zero at 0 Hz and the whole response reaches 1 at half the sample rate.
cplx highPassAt(double fd, double q, double hz)
{
    // High-passes are designed at 48 kHz while lowPassAt uses 192 kHz. The two rates must stay
    // different, as they shape the curves near the top of the band.
    const double fs = 48000, w0 = 2 * kPi * fd / fs, alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    return biquadAt((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha, hz, fs);
}

// The counterpart of highPassAt: the gain is 1 at 0 Hz, q at fd, and zero at half of 192 kHz.
cplx lowPassAt(double fd, double q, double hz)
{
    const double fs = 192000, w0 = 2 * kPi * fd / fs, alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    return biquadAt((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha, hz, fs);
}

// A crossover from a row of the amplifier's section table, each section designed off the frequency by
// the row's factor.
cplx crossoverAt(int family, int slopeIndex, double freq, bool highPass, double hz)
{
    // The slope index counts from 1, one step for each 6 dB per octave, so index 4 (24 dB) reads
    // row 3. Index 0 means off elsewhere and must not come here. The row holds the Q of each
    // section, 0 for an unused one, and the frequency factor in entry 4.
    const xoverRow &row = xoverSectionTable[family][slopeIndex - 1];
    cplx h = 1;
    for (int s = 0; s < kXoverSections; ++s)
        if (row[size_t(s)] != 0)
            h *= highPass ? highPassAt(freq * row[4], row[size_t(s)], hz)
                          : lowPassAt(freq / row[4], row[size_t(s)], hz);
    // The factor moves the two kinds in opposite directions: with 1.25 at 1000 Hz a high-pass
    // would be designed at 1250 Hz and a low-pass at 800 Hz. A row without any section leaves h at
    // 1.
    return h;
}

// A channel that passes everything unchanged: 0 dB, no delay, bands at 0 dB, crossovers off.
tvam_outchn flatChannel()
{
    // The default scene fills the fields not set below, among them the bands, so their 0 dB gain
    // comes from initDefaultScene and not from this function.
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

// Gives a reference into the caller's record, so writing through it edits the channel. Indexes
// below kPeqBands are bands and kFilterHpf is the high-pass; whatever else is passed ends at the
// low-pass without complaint.
paramfilter &filterOf(tvam_outchn &c, int index)
{
    return index < kPeqBands ? c.peq[index] : index == kFilterHpf ? c.hpf : c.lpf;
}

// Every band at work and both crossovers on.
void makeBusy(tvam_outchn *c)
{
    // Gains go up by 7 dB or down by 16 dB from one band to the next and stay within -11 to 11 dB:
    // band 0 gets -11, band 1 gets -4, band 3 gets 10, band 4 gets -6. Q runs from 0.5 to 8.5 and
    // starts again every nine bands.
    for (int b = 0; b < kPeqBands; ++b)
        c->peq[b] = paramfilter{1.0f, geqFreqs[b], float((b * 7) % 23) - 11.0f, 0.5f + float(b % 9), 0.0f};
    c->peq[11].gain = 2.5f; // (77 % 23) - 11 is 0: a flat band
    // A crossover's first field is both its switch and its slope index: 4 gives 24 dB per octave
    // here, and 3 gives 18 dB on the low-pass below.
    c->hpf = paramfilter{4.0f, 80.0f, kXoverGain, familyCode(2), kHpfType};
    c->lpf = paramfilter{3.0f, 5000.0f, kXoverGain, familyCode(0), kLpfType};
}

// The graph's own curve of a channel, in dB per plot column: its 33 views and its channel sum.
struct graphCurve {
    // Builds the real filter views on the given channel and lets them draw, so the test compares
    // with what the graph computes and not with a copy of its formulas. The views get pointers
    // into c and may write to it, hence the non-const parameter.
    explicit graphCurve(tvam_outchn *c)
    {
        // The size has to be set before a view refreshes, because the views draw on this axis
        // through the pointer they are given.
        axis.resize(kGraphWidth, kTallGraph);
        std::vector<std::unique_ptr<filterView>> views;
        std::vector<const filterView *> ptrs;
        for (int i = 0; i < kFiltersPerChannel; ++i) {
            views.push_back(std::make_unique<filterView>(&axis, i, &filterOf(*c, i)));
            views.back()->refresh();
            ptrs.push_back(views.back().get());
        }
        // sumChannel takes an array of plain pointers. They stay valid while the vector of views
        // grows, since only the unique_ptrs move, not the views they own.
        QVector<int> points;
        sumChannel(ptrs.data(), c->eq_bypass > 0, &points);
        for (int i = 0; i < axis.columns(); ++i) {
            hz.push_back(axis.xToFreq(float(i)));
            // Turns whole pixels back into dB: 6020 pixels read as 6.02 dB. The constant is a
            // double, so the fraction survives the division.
            db.push_back(points[i] / kTallPxPerDb);
        }
    }
    eqAxis axis;
    std::vector<double> hz, db;
};

} // namespace

// Every test builds its own channels, grids and sums, so none depends on another having run. Qt
// Test calls the slot ending in _data first and then runs the test once for each row it added;
// sumFollowsEdits and grids have no table and run once.
class tst_chain : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void graphAgreement_data();
    void graphAgreement();
    void channelNumbers_data();
    void channelNumbers();
    void damagedRecords_data();
    void damagedRecords();
    void textbookSums_data();
    void textbookSums();
    void minimumPhase_data();
    void minimumPhase();
    void measuredSum_data();
    void measuredSum();
    void sumFollowsEdits();
    void refusedMeasurements_data();
    void refusedMeasurements();
    void grids();
};

// One row is one filter on an otherwise flat channel. The enable column is a plain switch for a
// band but the slope index for a crossover, and type holds the family's companion code kHpfType or
// kLpfType there, with the family itself in the q column.
void tst_chain::graphAgreement_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<float>("enable");
    QTest::addColumn<float>("freq");
    QTest::addColumn<float>("gain");
    QTest::addColumn<float>("q");
    QTest::addColumn<float>("type");
    QTest::addColumn<bool>("bypass");
    QTest::addRow("band: narrow cut at 63 Hz") << 3 << 1.0f << 63.0f << -12.0f << 8.0f << 0.0f << false;
    // This row and the next differ by half a hertz only, which puts them on either side of the
    // change of design rate given in their names.
    QTest::addRow("band: 1 kHz, designed at 48 kHz") << 7 << 1.0f << 1000.0f << 6.0f << 2.0f << 0.0f << false;
    QTest::addRow("band: 1000.5 Hz, designed at 192 kHz")
        << 7 << 1.0f << 1000.5f << 6.0f << 2.0f << 0.0f << false;
    QTest::addRow("band: Q 126 at 20 kHz") << 30 << 1.0f << 20000.0f << -4.0f << 126.0f << 0.0f << false;
    QTest::addRow("band: Q 0.1 at 200 Hz") << 10 << 1.0f << 200.0f << 12.0f << 0.1f << 0.0f << false;
    // From here to the bypassed band the rows describe bands that should do nothing. They check
    // that the graph and the chain agree on when a filter is left out, not just on its shape.
    QTest::addRow("band: switched off") << 5 << 0.0f << 500.0f << 9.0f << 2.0f << 0.0f << false;
    QTest::addRow("band: 0 dB") << 5 << 1.0f << 500.0f << 0.0f << 2.0f << 0.0f << false;
    QTest::addRow("band: not peaking") << 5 << 1.0f << 500.0f << 6.0f << 2.0f << 2.0f << false;
    QTest::addRow("band: EQ bypassed") << 5 << 1.0f << 500.0f << 6.0f << 2.0f << 0.0f << true;
    // The order must be that of familyCode's argument, since the loop uses one index for both. A
    // family added to the constant without a name here would leave a null pointer for the row's
    // title.
    const char *families[kXoverFamilies] = {"Butter_W", "Bessel", "Linkw-Rilay"};
    for (int family = 0; family < kXoverFamilies; ++family) {
        for (int slope = 1; slope <= kXoverSlopes; ++slope) {
            QTest::addRow("HPF %s %d dB at 500 Hz", families[family], 6 * slope)
                << kFilterHpf << float(slope) << 500.0f << kXoverGain << familyCode(family) << kHpfType
                << false;
            QTest::addRow("LPF %s %d dB at 3 kHz", families[family], 6 * slope)
                << kFilterLpf << float(slope) << 3000.0f << kXoverGain << familyCode(family) << kLpfType
                << false;
        }
    }
    QTest::addRow("HPF at 20 kHz") << kFilterHpf << 8.0f << 20000.0f << kXoverGain << familyCode(0)
                                   << kHpfType << false;
    QTest::addRow("LPF at 20 Hz") << kFilterLpf << 8.0f << 20.0f << kXoverGain << familyCode(1) << kLpfType
                                  << false;
    QTest::addRow("HPF off (slope index 0)")
        << kFilterHpf << 0.0f << 500.0f << kXoverGain << familyCode(2) << kHpfType << false;
    // Here the two sides only have to agree with each other; the row does not say which curve an
    // index past the table gives.
    QTest::addRow("LPF slope index past the table")
        << kFilterLpf << 12.0f << 3000.0f << kXoverGain << familyCode(0) << kLpfType << false;
    QTest::addRow("HPF, EQ bypassed")
        << kFilterHpf << 4.0f << 500.0f << kXoverGain << familyCode(2) << kHpfType << true;
    // The zeros are fillers: graphAgreement reads only the bypass column for a row that sets every
    // filter.
    QTest::addRow("every filter at work") << kBusyChannel << 0.0f << 0.0f << 0.0f << 0.0f << 0.0f << false;
    QTest::addRow("every filter at work, EQ bypassed")
        << kBusyChannel << 0.0f << 0.0f << 0.0f << 0.0f << 0.0f << true;
}

// Draws the channel with the graph's code, evaluates the same channel with the chain's code and
// takes the largest gap in dB. Both work at the same frequencies, so no interpolation error enters
// the comparison.
void tst_chain::graphAgreement()
{
    QFETCH(int, filter);
    QFETCH(float, enable);
    QFETCH(float, freq);
    QFETCH(float, gain);
    QFETCH(float, q);
    QFETCH(float, type);
    QFETCH(bool, bypass);
    tvam_outchn c = flatChannel();
    if (filter == kBusyChannel)
        makeBusy(&c);
    else
        filterOf(c, filter) = paramfilter{enable, freq, gain, q, type};
    c.eq_bypass = bypass ? 1.0f : 0.0f;
    // The copy has to be taken before graphCurve runs, so that the chain is given the record as
    // the row set it.
    const tvam_outchn record = c; // the graph writes the crossovers' fixed fields back
    const graphCurve graph(&c);
    // The grid consists of the frequencies of the graph's own columns, so h[i] and graph.db[i]
    // belong to the same point.
    const chainGrid grid(graph.hz);
    // The channel's filters, and the one filter alone where it is all the channel has (the bypass is
    // the channel's, not the filter's).
    std::vector<std::pair<const char *, std::vector<cplx>>> curves{{"channel", channelFilters(record, grid)}};
    if (filter != kBusyChannel && !bypass)
        curves.push_back({"filter", filterResponse(filterOf(c, filter), filter, grid)});
    for (const auto &curve : curves) {
        const std::vector<cplx> &h = curve.second;
        double worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < h.size(); ++i) {
            const double diff = std::abs(magnitudeDb(h[i]) - graph.db[i]);
            if (diff > worst) {
                worst = diff;
                at = i;
            }
        }
        // The limit of 0.01 dB equals ten pixels of the tall graph, which leaves the rounding to
        // whole pixels well below it.
        QVERIFY2(worst < 0.01,
                 qPrintable(QString("%1: %2 dB apart at %3 Hz (%4 dB against the graph's %5 dB)")
                                .arg(curve.first)
                                .arg(worst)
                                .arg(graph.hz[at])
                                .arg(magnitudeDb(h[at]))
                                .arg(graph.db[at])));
    }
}

// The first four columns are the raw fields of the record, the last four what the chain should
// read from them, with out-of-range values held at the limit and values that are not numbers
// replaced.
void tst_chain::channelNumbers_data()
{
    QTest::addColumn<float>("volOut");
    QTest::addColumn<float>("delay");
    QTest::addColumn<float>("phase");
    QTest::addColumn<float>("enable");
    QTest::addColumn<double>("gainDb");
    QTest::addColumn<double>("delayMs");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<bool>("muted");
    QTest::addRow("as set") << -6.0f << 1.25f << 0.0f << 1.0f << -6.0 << 1.25 << false << false;
    QTest::addRow("inverted") << 0.0f << 0.0f << 180.0f << 1.0f << 0.0 << 0.0 << true << false;
    // Muting does not hide the other settings: level, delay and polarity still read as set, and
    // only the response drops to zero.
    QTest::addRow("muted") << -3.0f << 2.0f << 180.0f << 0.0f << -3.0 << 2.0 << true << true;
    QTest::addRow("level not a number reads as -40")
        << kNaN << 0.0f << 0.0f << 1.0f << -40.0 << 0.0 << false << false;
    QTest::addRow("level above 0 dB held") << 6.0f << 0.0f << 0.0f << 1.0f << 0.0 << 0.0 << false << false;
    QTest::addRow("delay past 10 ms held") << 0.0f << 25.0f << 0.0f << 1.0f << 0.0 << 10.0 << false << false;
    QTest::addRow("negative delay held at 0")
        << 0.0f << -1.0f << 0.0f << 1.0f << 0.0 << 0.0 << false << false;
    QTest::addRow("delay not a number reads as 0")
        << 0.0f << kNaN << 0.0f << 1.0f << 0.0 << 0.0 << false << false;
    QTest::addRow("phase not a number is not inverted")
        << 0.0f << 0.0f << kNaN << 1.0f << 0.0 << 0.0 << false << false;
}

// Checks the four readings one by one, then the complex response they produce together with one
// band.
void tst_chain::channelNumbers()
{
    QFETCH(float, volOut);
    QFETCH(float, delay);
    QFETCH(float, phase);
    QFETCH(float, enable);
    QFETCH(double, gainDb);
    QFETCH(double, delayMs);
    QFETCH(bool, inverted);
    QFETCH(bool, muted);
    tvam_outchn c = flatChannel();
    // A band that is not flat shows that level, delay and polarity multiply the filters' response
    // and do not replace it.
    c.peq[9] = paramfilter{1.0f, 1200.0f, -5.0f, 1.5f, 0.0f};
    c.volOut = volOut;
    c.delay = delay;
    c.phase = phase;
    c.enable = enable;
    QCOMPARE(channelLevelDb(c), gainDb);
    QCOMPARE(channelDelayMs(c), delayMs);
    QCOMPARE(channelInverted(c), inverted);
    QCOMPARE(channelMuted(c), muted);
    const chainGrid grid({50.0, 1200.0, 9000.0});
    const std::vector<cplx> h = channelResponse(c, grid);
    for (size_t i = 0; i < grid.size(); ++i) {
        const double f = grid.hz(i);
        // The same band designed by hand. a is the square root of the centre gain: 10^(-5/40) is
        // about 0.750, and its square 0.562 is -5 dB at 1200 Hz. The 192 kHz rate must match the
        // chain's choice for this frequency.
        const double fs = 192000, w0 = 2 * kPi * 1200 / fs, a = std::pow(10, -5.0 / 40);
        const double alpha = std::sin(w0) / (2 * 1.5);
        const cplx band = biquadAt(1 + alpha * a, -2 * std::cos(w0), 1 - alpha * a, 1 + alpha / a,
                                   -2 * std::cos(w0), 1 - alpha / a, f, fs);
        // A level of -6 dB contributes a factor of about 0.501, inversion a factor of -1 and the
        // delay a pure rotation. Muting overrides them all.
        const cplx expected =
            muted ? cplx(0, 0)
                  : (inverted ? -1.0 : 1.0) * std::pow(10, gainDb / 20) * delayed(f, delayMs) * band;
        QVERIFY2(std::abs(h[i] - expected) < 1e-9, qPrintable(QString("at %1 Hz").arg(f)));
    }
}

// Records with values no editor should produce. A true in the last column demands an unchanged
// channel; a false demands nothing but finite numbers and does not claim that the filter has an
// effect.
void tst_chain::damagedRecords_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<float>("enable");
    QTest::addColumn<float>("freq");
    QTest::addColumn<float>("gain");
    QTest::addColumn<float>("q");
    QTest::addColumn<bool>("passes"); // the filter leaves the channel unchanged
    QTest::addRow("band frequency not a number") << 4 << 1.0f << kNaN << 6.0f << 2.0f << true;
    QTest::addRow("band gain endless") << 4 << 1.0f << 400.0f << kInf << 2.0f << true;
    // Still a finite float, though close to the largest one (about 3.4e38), so it gets past a
    // plain test for infinity and puts the arithmetic behind it under strain.
    QTest::addRow("band gain huge") << 4 << 1.0f << 400.0f << 3e38f << 2.0f << false;
    QTest::addRow("band Q 0") << 4 << 1.0f << 400.0f << 6.0f << 0.0f << true;
    QTest::addRow("band switched on by a negative") << 4 << -1.0f << 400.0f << 6.0f << 2.0f << true;
    QTest::addRow("crossover at 0 Hz") << kFilterHpf << 4.0f << 0.0f << kXoverGain << familyCode(2) << false;
    QTest::addRow("crossover at a negative frequency")
        << kFilterLpf << 4.0f << -300.0f << kXoverGain << familyCode(2) << false;
    QTest::addRow("crossover slope index between 0 and 1")
        << kFilterHpf << 0.5f << 300.0f << kXoverGain << familyCode(0) << true;
    QTest::addRow("crossover slope index endless")
        << kFilterHpf << kInf << 300.0f << kXoverGain << familyCode(0) << true;
    QTest::addRow("crossover family not a number")
        << kFilterLpf << 4.0f << 300.0f << kXoverGain << kNaN << true;
    QTest::addRow("crossover family past the table")
        << kFilterLpf << 4.0f << 300.0f << kXoverGain << 9.0f << false;
}

void tst_chain::damagedRecords()
{
    QFETCH(int, filter);
    QFETCH(float, enable);
    QFETCH(float, freq);
    QFETCH(float, gain);
    QFETCH(float, q);
    QFETCH(bool, passes);
    tvam_outchn c = flatChannel();
    // A band gets type 0 and either crossover gets kHpfType, the low-pass included. The rest of
    // the channel is flat, so a change in the response can only come from this record.
    filterOf(c, filter) = paramfilter{enable, freq, gain, q, filter < kPeqBands ? 0.0f : kHpfType};
    const chainGrid grid = chainGrid::logSpaced(kChainLowHz, kChainHighHz, 400);
    const std::vector<cplx> h = channelResponse(c, grid);
    bool changes = false;
    for (const cplx &v : h) {
        // The real and imaginary parts are checked before the derived dB and degrees, so a failure
        // shows whether the response or its conversion went wrong.
        QVERIFY(std::isfinite(v.real()) && std::isfinite(v.imag()));
        QVERIFY(std::isfinite(magnitudeDb(v)) && std::isfinite(phaseDegrees(v)));
        // The flat channel's response is exactly 1 + 0j in principle; 1e-12 leaves room for
        // rounding only.
        changes = changes || std::abs(v - cplx(1, 0)) > 1e-12;
    }
    if (passes)
        QVERIFY(!changes);
}

// Each row states the result known from theory for a low and a high channel crossed at 1 kHz. A
// family of -1 leaves both crossovers off.
void tst_chain::textbookSums_data()
{
    QTest::addColumn<int>("family"); // -1: two full-range channels
    QTest::addColumn<int>("slopeIndex");
    QTest::addColumn<bool>("invertHigh");
    QTest::addColumn<double>("delayHighMs");
    QTest::addColumn<int>("expect");
    constexpr int kLinkwitz = 2;
    // At the crossover both halves of a Linkwitz-Riley pair are at half amplitude. With 24 dB
    // slopes they are a full turn apart and 0.5 + 0.5 gives 1; with 12 dB slopes they are half a
    // turn apart and cancel until one is inverted. The next three rows follow from this.
    QTest::addRow("Linkw-Rilay 24 dB sums flat") << kLinkwitz << 4 << false << 0.0 << int(Flat);
    QTest::addRow("Linkw-Rilay 24 dB, one inverted: notch")
        << kLinkwitz << 4 << true << 0.0 << int(NotchAtCrossover);
    QTest::addRow("Linkw-Rilay 12 dB in phase: notch")
        << kLinkwitz << 2 << false << 0.0 << int(NotchAtCrossover);
    QTest::addRow("Linkw-Rilay 12 dB, one inverted, sums flat") << kLinkwitz << 2 << true << 0.0 << int(Flat);
    // At 500 Hz a period lasts 2 ms, so 1 ms is half of it and the two equal channels cancel.
    QTest::addRow("1 ms on one of two full-range channels")
        << -1 << 0 << false << 1.0 << int(FirstNullAt500Hz);
}

// Makes two comparisons: the sum at every grid point against one computed from the textbook
// sections, then the feature the row expects. The first would catch a wrong formula, the second a
// mistake shared by both computations.
void tst_chain::textbookSums()
{
    QFETCH(int, family);
    QFETCH(int, slopeIndex);
    QFETCH(bool, invertHigh);
    QFETCH(double, delayHighMs);
    QFETCH(int, expect);
    constexpr double kCrossoverHz = 1000;
    tvam_outchn low = flatChannel(), high = flatChannel();
    if (family >= 0) {
        low.lpf =
            paramfilter{float(slopeIndex), float(kCrossoverHz), kXoverGain, familyCode(family), kLpfType};
        high.hpf =
            paramfilter{float(slopeIndex), float(kCrossoverHz), kXoverGain, familyCode(family), kHpfType};
    }
    high.phase = invertHigh ? 180.0f : 0.0f;
    high.delay = float(delayHighMs);

    // Handing over a channel does not put it in the sum; that takes setChecked as well.
    chainSum sum(chainGrid::perOctave(kChainLowHz, kChainHighHz, 96));
    sum.setChannel(0, low);
    sum.setChannel(1, high);
    sum.setChecked(0, true);
    sum.setChecked(1, true);
    const chainGrid &grid = sum.grid();
    double lowest = 1e9, highest = -1e9;
    for (size_t i = 0; i < grid.size(); ++i) {
        const double f = grid.hz(i);
        // The same sum, computed here from the textbook sections of the amplifier's table.
        const cplx a = family >= 0 ? crossoverAt(family, slopeIndex, kCrossoverHz, false, f) : cplx(1, 0);
        const cplx b = (family >= 0 ? crossoverAt(family, slopeIndex, kCrossoverHz, true, f) : cplx(1, 0)) *
                       delayed(f, delayHighMs) * (invertHigh ? -1.0 : 1.0);
        // The tolerance is relative to the two amplitudes and not to their sum, because near a
        // notch the sum is almost zero and a limit relative to it could not be met.
        QVERIFY2(std::abs(sum.sum()[i] - (a + b)) < 1e-6 * (std::abs(a) + std::abs(b)),
                 qPrintable(QString("at %1 Hz").arg(f)));
        lowest = std::min(lowest, magnitudeDb(sum.sum()[i]));
        highest = std::max(highest, magnitudeDb(sum.sum()[i]));
    }
    // The notch is read on a grid of the single point 1 kHz, since a point slightly beside the
    // crossover would show it less deep.
    const std::vector<cplx> at1k = channelResponse(low, chainGrid({kCrossoverHz}));
    const cplx sumAt1k = at1k[0] + channelResponse(high, chainGrid({kCrossoverHz}))[0];
    switch (expect) {
    case Flat:
        // A small spread alone would also accept a sum that is flat at the wrong level, so both
        // extremes have to lie near 0 dB too.
        QVERIFY2(highest - lowest < 0.1 && std::abs(highest) < 0.1 && std::abs(lowest) < 0.1,
                 qPrintable(QString("from %1 to %2 dB").arg(lowest).arg(highest)));
        break;
    case NotchAtCrossover:
        // -30 dB is an amplitude of about 0.03, against the 1.0 that two halves of 0.5 give when
        // they add in phase.
        QVERIFY2(magnitudeDb(sumAt1k) < -30, qPrintable(QString("%1 dB at 1 kHz").arg(magnitudeDb(sumAt1k))));
        break;
    default: {
        // The first null of 1 + e^{-j 2 pi f 1 ms} lies where the delay is half a period.
        const chainGrid fine = chainGrid::logSpaced(kChainLowHz, 700, 4000);
        // The search grid ends at 700 Hz, which keeps out the next null at 1500 Hz, where the
        // delay is one and a half periods.
        std::vector<cplx> a = channelResponse(low, fine), b = channelResponse(high, fine);
        size_t null = 0;
        for (size_t i = 1; i < fine.size(); ++i)
            if (std::abs(a[i] + b[i]) < std::abs(a[null] + b[null]))
                null = i;
        QVERIFY2(std::abs(fine.hz(null) - 500) < 0.5,
                 qPrintable(QString("null at %1 Hz").arg(fine.hz(null))));
        // The search only finds the nearest grid point, so the depth is checked at exactly 500 Hz,
        // where 1 + e^{-j pi} is zero up to rounding.
        QVERIFY(magnitudeDb(channelResponse(low, chainGrid({500.0}))[0] +
                            channelResponse(high, chainGrid({500.0}))[0]) < -100);
    }
    }
}

void tst_chain::minimumPhase_data()
{
    // Minimum-phase systems with their own phase: analogue peaking sections (poles and zeros in the left
    // half plane) and a woofer's roll-offs. Measured far beyond the audio band, the computation itself
    // shows; measured as a program exports it (20 Hz .. 20 kHz), what lies beyond the ends is a guess, and
    // a roll-off going on past the ends keeps a woofer's phase within a few degrees over its band, where
    // holding the level flat beyond them would be off by tens.
    QTest::addColumn<QVector<double>>("peaks"); // (frequency, gain, Q) per section
    QTest::addColumn<bool>("woofer");
    QTest::addColumn<double>("measuredFrom");
    QTest::addColumn<double>("measuredTo");
    QTest::addColumn<double>("checkedFrom");
    QTest::addColumn<double>("checkedTo");
    // The largest phase error allowed. The woofer row gets 6 degrees and a narrower checked band,
    // because its roll-offs continue beyond both measured ends.
    QTest::addColumn<double>("degrees");
    const QVector<double> peaks{60, 8, 1.5, 900, -12, 6, 4000, 5, 0.7, 14000, -6, 2};
    QTest::addRow("boosts and cuts, measured wide")
        << peaks << false << 1.0 << 190000.0 << 20.0 << 20000.0 << 0.5;
    QTest::addRow("one cut, as exported")
        << QVector<double>{150, -9, 3} << false << 20.0 << 20000.0 << 20.0 << 20000.0 << 0.5;
    QTest::addRow("woofer, as exported")
        << QVector<double>{} << true << 20.0 << 20000.0 << 40.0 << 5000.0 << 6.0;
}

// Measures a system whose formula is known, recovers the phase from the levels alone and compares
// it with the formula's own phase.
void tst_chain::minimumPhase()
{
    QFETCH(QVector<double>, peaks);
    QFETCH(bool, woofer);
    QFETCH(double, measuredFrom);
    QFETCH(double, measuredTo);
    QFETCH(double, checkedFrom);
    QFETCH(double, checkedTo);
    QFETCH(double, degrees);
    // The lambda holds references to peaks and woofer, so it must not be used after this test
    // returns.
    const response system = [&](double f) {
        cplx h = woofer ? highPass2(f, 45, 0.8) * lowPass2(f, 2200, 0.6) : cplx(1, 0);
        // Reads the list in threes; the test on s + 2 keeps an incomplete group from being read,
        // and an empty list adds no section.
        for (int s = 0; s + 2 < peaks.size(); s += 3) {
            const cplx jw(0, f / peaks[s]);
            const double a = std::pow(10, peaks[s + 1] / 40), q = peaks[s + 2];
            // With frequency scaled to the centre, jw is j there and the quotient becomes a
            // squared. For 60 Hz, 8 dB, a is 10^0.2 or about 1.585, and its square 2.512 is 8 dB.
            h *= (jw * jw + jw * (a / q) + 1.0) / (jw * jw + jw / (a * q) + 1.0);
        }
        return h;
    };
    const measuredCurve m = measure(system, false, measuredFrom, measuredTo);
    const std::vector<double> deg = minimumPhaseDegrees(m.hz, m.db);
    QCOMPARE(deg.size(), m.hz.size());
    double worst = 0, at = 0;
    for (size_t k = 0; k < m.hz.size(); ++k) {
        if (m.hz[k] < checkedFrom || m.hz[k] > checkedTo)
            continue;
        // std::remainder folds the difference into -180 to 180 degrees, so 179 against -179 counts
        // as 2 degrees apart and not 358.
        const double diff = std::abs(std::remainder(deg[k] - std::arg(system(m.hz[k])) * 180 / kPi, 360.0));
        if (diff > worst) {
            worst = diff;
            at = m.hz[k];
        }
    }
    QVERIFY2(worst < degrees, qPrintable(QString("%1 degrees apart at %2 Hz").arg(worst).arg(at)));
}

void tst_chain::measuredSum_data()
{
    QTest::addColumn<bool>("chainAtWork"); // the channels' level, delay and polarity are not neutral
    QTest::addRow("two drivers as measured") << false;
    QTest::addRow("two drivers through their channels") << true;
}

void tst_chain::measuredSum()
{
    QFETCH(bool, chainAtWork);
    // A woofer and a tweeter at their own levels and distances, measured alone and together.
    const response woofer = [](double f) {
        // The woofer arrives after 3.21 ms and the tweeter after 2.87 ms. The 0.34 ms given to the
        // high channel below makes up exactly that difference.
        return 1.2 * highPass2(f, 45, 0.8) * lowPass2(f, 2200, 0.6) * delayed(f, 3.21);
    };
    const response tweeter = [](double f) {
        return 0.8 * highPass2(f, 1800, 0.9) * lowPass2(f, 30000, 0.7) * delayed(f, 2.87);
    };
    tvam_outchn low = flatChannel(), high = flatChannel();
    double highDelay = 0, lowGain = 1;
    bool invertHigh = false;
    if (chainAtWork) {
        low.volOut = -2.5f;
        lowGain = std::pow(10, -2.5 / 20);
        high.delay = 0.34f;
        // Taken back from the float in the record, so that the reference uses the delay the chain
        // really gets and not the decimal 0.34.
        highDelay = double(high.delay);
        high.phase = 180;
        invertHigh = true;
    }
    // The reference: both drivers with their channels' settings applied, as one microphone would
    // measure them playing together.
    const response together = [&](double f) {
        return lowGain * woofer(f) + (invertHigh ? -1.0 : 1.0) * delayed(f, highDelay) * tweeter(f);
    };

    chainSum sum(chainGrid::logSpaced(kChainLowHz, kChainHighHz, kChainViewPoints));
    sum.setChannel(0, low);
    sum.setChannel(1, high);
    QCOMPARE(sum.setMeasurement(0, measure(woofer)), measuredProblem::None);
    QCOMPARE(sum.setMeasurement(1, measure(tweeter)), measuredProblem::None);
    sum.setChecked(0, true);
    sum.setChecked(1, true);
    // Both measurements carry their own phase, and the sum must use it. A computed minimum phase
    // would lose the drivers' arrival times and with them the interference between the two.
    QVERIFY(!sum.minimumPhase(0));
    const gridMeasurement measured = measuredOnGrid(measure(together), sum.grid());
    // first and last bound the known part of the sum as a half-open range; the measurement of both
    // together must cover the same points before values are compared by index.
    QCOMPARE(sum.first(), measured.first);
    QCOMPARE(sum.last(), measured.last);
    int compared = 0;
    for (size_t i = sum.first(); i < sum.last(); ++i) {
        const double f = sum.grid().hz(i);
        // Between measured points a comb's notch is not in the measured sum's own table: compare where
        // the measured sum lies within 10 dB of the two levels added in phase.
        if (std::abs(together(f)) < 0.3 * (std::abs(lowGain * woofer(f)) + std::abs(tweeter(f))))
            continue;
        // Counts the points that were really compared, for the check after the loop.
        ++compared;
        const cplx predicted = sum.sum()[i], seen = measured.values[i];
        QVERIFY2(std::abs(dB(predicted) - dB(seen)) < 0.1 && std::abs(degreesBetween(predicted, seen)) < 1.0,
                 qPrintable(QString("at %1 Hz: %2 dB %3 deg predicted, %4 dB %5 deg measured")
                                .arg(f)
                                .arg(dB(predicted))
                                .arg(phaseDegrees(predicted))
                                .arg(dB(seen))
                                .arg(phaseDegrees(seen))));
    }
    // Without this the test could pass by skipping nearly everything; more than nine tenths of the
    // view's points must have been compared.
    QVERIFY(compared > kChainViewPoints * 9 / 10);
}

// Takes one chainSum through a series of edits and after each compares it with a sum computed
// afresh, so a stale stored response would show.
void tst_chain::sumFollowsEdits()
{
    // The grid is kept small because expectSum computes a channel's whole response again for each
    // single point.
    const chainGrid grid = chainGrid::logSpaced(kChainLowHz, kChainHighHz, 300);
    chainSum sum(grid);
    tvam_outchn c[3] = {flatChannel(), flatChannel(), flatChannel()};
    c[0].lpf = paramfilter{4.0f, 800.0f, kXoverGain, familyCode(2), kLpfType};
    c[1].volOut = -10;
    c[2].hpf = paramfilter{4.0f, 800.0f, kXoverGain, familyCode(2), kHpfType};
    for (int ci = 0; ci < 3; ++ci)
        sum.setChannel(ci, c[ci]);
    sum.setChecked(0, true);
    sum.setChecked(2, true);
    // Reads c by reference and so sees each edit at once, while the sum learns of it through
    // setChannel. The list names the channels that should be heard, which is not the same as those
    // checked.
    auto expectSum = [&](std::initializer_list<int> channels) {
        for (size_t i = 0; i < grid.size(); ++i) {
            cplx s = 0;
            for (int ci : channels)
                s += channelResponse(c[ci], grid)[i];
            if (std::abs(sum.sum()[i] - s) > 1e-12)
                return false;
        }
        return true;
    };
    QVERIFY(expectSum({0, 2}));
    c[2].delay = 0.6f;
    sum.setChannel(2, c[2]);
    QVERIFY(expectSum({0, 2}));
    c[0].enable = 0; // muted
    sum.setChannel(0, c[0]);
    // Channel 0 is still checked but muted, so it adds zero and channel 2 remains alone.
    QVERIFY(expectSum({2}));
    QVERIFY(
        std::all_of(sum.channel(0).begin(), sum.channel(0).end(), [](cplx v) { return v == cplx(0, 0); }));
    sum.setChecked(1, true);
    QVERIFY(expectSum({1, 2}));

    // A measurement narrows where the sum is known to where it was measured, and comes off again.
    measuredCurve m = measure([](double) { return cplx(1, 0); }, false, 100, 8000);
    QCOMPARE(sum.setMeasurement(1, m), measuredProblem::None);
    // This curve was made without phase, so the sum has to fall back on the minimum phase, unlike
    // the measurements in measuredSum.
    QVERIFY(sum.minimumPhase(1));
    // The first known point lies at or above 100 Hz and the one before it below. This needs a grid
    // that starts under 100 Hz, as first() - 1 would wrap round at index 0.
    QVERIFY(grid.hz(sum.first()) >= 100 && grid.hz(sum.first() - 1) < 100);
    // last() is one past the final known point, so it is the first index beyond 8000 Hz.
    QVERIFY(grid.hz(sum.last() - 1) <= 8000 && grid.hz(sum.last()) > 8000);
    sum.clearMeasurement(1);
    QCOMPARE(sum.first(), size_t(0));
    QCOMPARE(sum.last(), grid.size());
    QVERIFY(expectSum({1, 2}));

    // Channels the amplifier has no such number for change nothing.
    sum.setChannel(kChannelCount, c[1]);
    sum.setChecked(-1, true);
    // A channel number past the end still gives a response of the grid's length, so a caller may
    // index it like any other.
    QCOMPARE(sum.channel(kChannelCount).size(), grid.size());
    QVERIFY(expectSum({1, 2}));
}

// Each row breaks a single rule, so the expected problem does not depend on the order in which the
// rules are checked. An empty phase list is allowed and means that no phase was measured.
void tst_chain::refusedMeasurements_data()
{
    QTest::addColumn<QVector<double>>("hz");
    QTest::addColumn<QVector<double>>("db");
    QTest::addColumn<QVector<double>>("deg");
    QTest::addColumn<measuredProblem>("problem");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::addRow("one point") << QVector<double>{100} << QVector<double>{80} << QVector<double>{}
                               << measuredProblem::TooFewPoints;
    QTest::addRow("levels short") << QVector<double>{100, 200} << QVector<double>{80} << QVector<double>{}
                                  << measuredProblem::SizesDiffer;
    QTest::addRow("phase short") << QVector<double>{100, 200} << QVector<double>{80, 81} << QVector<double>{3}
                                 << measuredProblem::SizesDiffer;
    QTest::addRow("level not a number") << QVector<double>{100, 200} << QVector<double>{80, nan}
                                        << QVector<double>{} << measuredProblem::BadNumber;
    // A finite number can be refused as well: the level has to be plausible, not just a number.
    QTest::addRow("level beyond anything measured") << QVector<double>{100, 200} << QVector<double>{80, 1e6}
                                                    << QVector<double>{} << measuredProblem::BadNumber;
    QTest::addRow("phase endless") << QVector<double>{100, 200} << QVector<double>{80, 81}
                                   << QVector<double>{0, std::numeric_limits<double>::infinity()}
                                   << measuredProblem::BadNumber;
    QTest::addRow("falling") << QVector<double>{200, 100} << QVector<double>{80, 81} << QVector<double>{}
                             << measuredProblem::NotRising;
    QTest::addRow("repeated") << QVector<double>{100, 100} << QVector<double>{80, 81} << QVector<double>{}
                              << measuredProblem::NotRising;
    // The frequencies do rise here, but 0 Hz has no place on a logarithmic axis and is refused
    // under the same heading.
    QTest::addRow("0 Hz") << QVector<double>{0, 100} << QVector<double>{80, 81} << QVector<double>{}
                          << measuredProblem::NotRising;
}

void tst_chain::refusedMeasurements()
{
    QFETCH(QVector<double>, hz);
    QFETCH(QVector<double>, db);
    QFETCH(QVector<double>, deg);
    QFETCH(measuredProblem, problem);
    measuredCurve m;
    m.hz.assign(hz.begin(), hz.end());
    m.db.assign(db.begin(), db.end());
    m.deg.assign(deg.begin(), deg.end());
    const chainGrid grid = chainGrid::logSpaced(kChainLowHz, kChainHighHz, 100);
    chainSum sum(grid);
    tvam_outchn c = flatChannel();
    sum.setChannel(0, c);
    sum.setChecked(0, true);
    // A refusal must leave no trace: the channel does not count as measured and the sum stays the
    // plain response of the channel.
    QCOMPARE(sum.setMeasurement(0, m), problem);
    QVERIFY(!sum.measured(0));
    QCOMPARE(sum.sum(), channelResponse(c, grid));
    // arrivalTimeOf is given the same curve directly and must name the same problem, also for the
    // rows without phase.
    QCOMPARE(arrivalTimeOf(m, 20, 20000).problem, problem);
}

void tst_chain::grids()
{
    // The command line's 1/24-octave table runs through 1 kHz; the view's grid ends on both edges.
    const chainGrid cli = chainGrid::perOctave(kChainLowHz, kChainHighHz, kChainPointsPerOctave);
    // std::find compares exactly, so 1000 Hz has to be in the table without the least rounding
    // error.
    QVERIFY(std::find(cli.hz().begin(), cli.hz().end(), 1000.0) != cli.hz().end());
    // Within one step of the edge means that no further point would have fitted. One step of 1/24
    // octave is a factor of about 1.029; the 24 written here has to follow kChainPointsPerOctave.
    QVERIFY(cli.hz().front() >= kChainLowHz && cli.hz().front() < kChainLowHz * std::exp2(1.0 / 24));
    QVERIFY(cli.hz().back() <= kChainHighHz && cli.hz().back() > kChainHighHz / std::exp2(1.0 / 24));
    // One octave in 24 steps has 25 points, because both ends belong to the grid.
    QCOMPARE(chainGrid::perOctave(1000, 2000, 24).size(), size_t(25));
    const chainGrid view = chainGrid::logSpaced(kChainLowHz, kChainHighHz, kChainViewPoints);
    QCOMPARE(view.size(), size_t(kChainViewPoints));
    QCOMPARE(view.hz().front(), kChainLowHz);
    QCOMPARE(view.hz().back(), kChainHighHz);
    // Limits that make no range, whether reversed, zero (which has no logarithm) or not a number,
    // give an empty grid and not a failure.
    QVERIFY(chainGrid::logSpaced(100, 50, 10).empty());
    QVERIFY(chainGrid::logSpaced(0, 50, 10).empty());
    QVERIFY(chainGrid::perOctave(20, std::numeric_limits<double>::quiet_NaN(), 24).empty());
}

SORVANTI_TEST_GUILESS_MAIN(tst_chain)
#include "tst_chain.moc"
