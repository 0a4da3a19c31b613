// The curve math under the measurement features, each against an independent computation written here:
// log grids, fractional-octave smoothing (brute-force integration of the power), targets (known
// values), a channel's magnitude (the EQ graph's own tables and sum, to 0.01 dB) and the combined
// response of EQ-file filters (the cookbook's sections evaluated as complex numbers).

#include "dspmath/filtermath.h"
#include "dspmath/filterset.h"
#include "dspmath/freqgrid.h"
#include "dspmath/magnitudegrid.h"
#include "dspmath/smoothing.h"
#include "dspmath/targetcurve.h"
#include "testfixture.h"

#include <QtTest>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>

using filterset::kind;

// QVariant has to know these types before addColumn and QFETCH can carry them from a data slot to
// its test. The macro needs global scope, so it stands outside the unnamed namespace below.
Q_DECLARE_METATYPE(filterset::filter)
Q_DECLARE_METATYPE(filterset::fault)
Q_DECLARE_METATYPE(targetCurve)

namespace {

const double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The smoothed level at f by brute force: the power, a straight line between the measured points on a
// log2 axis, sampled finely across the window and averaged.
double bruteSmoothed(const std::vector<double> &f, const std::vector<double> &db, double at, double width)
{
    // The window is cut at the first and last measured point, so near an end the average runs over
    // a shorter, lopsided window. At 20 Hz and 1/3 octave only the upper 1/6 octave remains.
    const double lo = std::max(std::log2(at) - width / 2, std::log2(f.front()));
    const double hi = std::min(std::log2(at) + width / 2, std::log2(f.back()));
    const int samples = 20000;
    double sum = 0;
    for (int s = 0; s < samples; ++s) {
        // Each sample sits in the middle of its strip. The strips are equally wide in log2, so the
        // average weighs octaves evenly, not hertz.
        const double x = lo + (hi - lo) * (s + 0.5) / samples;
        size_t k = 0;
        // Finds the segment that holds x. Stopping at k + 2 keeps k + 1 inside the list, so an x
        // at the very end still uses the last segment. Needs at least two rising frequencies.
        while (k + 2 < f.size() && std::log2(f[k + 1]) <= x)
            ++k;
        const double x0 = std::log2(f[k]), x1 = std::log2(f[k + 1]);
        const double t = (x - x0) / (x1 - x0);
        // The line is drawn between powers, not between dB values: halfway from 0 dB to -100 dB
        // the power is about 0.5, which is -3 dB and not -50.
        const double p0 = std::pow(10, db[k] / 10), p1 = std::pow(10, db[k + 1] / 10);
        sum += p0 + t * (p1 - p0);
    }
    return 10 * std::log10(sum / samples);
}

// A measurement with irregular spacing: sparse in the bass, dense in the treble, with a peak, a dip and
// a slope.
void sampleMeasurement(std::vector<double> *f, std::vector<double> *db)
{
    // A step of 1.3 is about 0.38 octave, wider than the widest window tested, so a bass window
    // can lie inside one segment. A step of 1.02 is about 1/35 octave, so a treble window spans
    // several points. The last point falls near 23.6 kHz.
    for (double v = 20; v < 24000; v *= v < 500 ? 1.3 : 1.02) {
        f->push_back(v);
        const double x = std::log2(v / 1000);
        // The slope is -2 dB an octave, the 6 dB peak is at 1 kHz (x = 0) and the narrower 9 dB
        // dip at 2.5 octaves above, about 5657 Hz.
        db->push_back(80 - 2 * x + 6 * std::exp(-x * x * 8) - 9 * std::exp(-(x - 2.5) * (x - 2.5) * 60));
    }
}

// |H| in dB of b0 + b1 z^-1 + b2 z^-2 over a0 + a1 z^-1 + a2 z^-2 at f (48 kHz), as complex numbers.
double complexDb(const std::array<double, 6> &c, double f)
{
    // z^-1 is a turn by minus the angle the signal advances in one sample. At 12 kHz, a quarter of
    // the rate, that is -90 degrees.
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / 48000), z2 = z1 * z1;
    // The coefficients need no division by a0: a common factor cancels in the ratio.
    return 20 * std::log10(std::abs((c[0] + c[1] * z1 + c[2] * z2) / (c[3] + c[4] * z1 + c[5] * z2)));
}

// The cookbook's sections, written out again: b0 b1 b2 a0 a1 a2.
std::array<double, 6> cookbook(const filterset::filter &flt)
{
    const double w0 = 2 * kPi * flt.freq / 48000, cw = std::cos(w0), sw = std::sin(w0);
    // The square root of the linear gain, hence 40 and not 20. A peaking section has a * a at its
    // centre: for -6 dB, a is 0.708 and the gain 0.501.
    const double a = std::pow(10, flt.gainDb / 40);
    // A Q of 0 means none was given and falls back to Butterworth, 0.707.
    double alpha = sw / (2 * (flt.q > 0 ? flt.q : 1 / std::sqrt(2.0)));
    // A shelf without Q takes its width from the slope instead, replacing the alpha above.
    if ((flt.type == kind::LowShelf || flt.type == kind::HighShelf) && flt.q == 0) {
        // 12 dB an octave is a slope parameter of 1, also used when no slope is given; 6 dB an
        // octave gives 0.5. At 1 the root below is sqrt(2), the same alpha as the Butterworth Q.
        const double s = flt.slopeDbPerOctave > 0 ? flt.slopeDbPerOctave / 12 : 1;
        alpha = sw / 2 * std::sqrt((a + 1 / a) * (1 / s - 1) + 2);
    }
    // The term both shelves share; it enters with opposite signs in the first and last coefficient
    // of each half.
    const double r = 2 * std::sqrt(a) * alpha;
    switch (flt.type) {
    case kind::Peaking:
        return {1 + alpha * a, -2 * cw, 1 - alpha * a, 1 + alpha / a, -2 * cw, 1 - alpha / a};
    case kind::LowShelf:
        return {a * ((a + 1) - (a - 1) * cw + r), 2 * a * ((a - 1) - (a + 1) * cw),
                a * ((a + 1) - (a - 1) * cw - r), (a + 1) + (a - 1) * cw + r,
                -2 * ((a - 1) + (a + 1) * cw),    (a + 1) + (a - 1) * cw - r};
    // The low shelf mirrored: the signs of the cosine terms change, so the gain a * a is reached
    // at the top of the band and 1 at 0 Hz.
    case kind::HighShelf:
        return {a * ((a + 1) + (a - 1) * cw + r), -2 * a * ((a - 1) + (a + 1) * cw),
                a * ((a + 1) + (a - 1) * cw - r), (a + 1) - (a - 1) * cw + r,
                2 * ((a - 1) - (a + 1) * cw),     (a + 1) - (a - 1) * cw - r};
    case kind::LowPass:
        return {(1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha};
    case kind::HighPass:
        return {(1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha};
    case kind::LowPass1: // 1 / (1 + s/w0) through the bilinear transform, pre-warped at w0
    case kind::HighPass1: {
        // The tangent undoes the frequency warping of the bilinear transform, so the -3 dB point
        // lands exactly on freq. The zero third coefficients keep the section first order.
        const double k = std::tan(w0 / 2);
        return flt.type == kind::LowPass1 ? std::array<double, 6>{k, k, 0, 1 + k, k - 1, 0}
                                          : std::array<double, 6>{1, -1, 0, 1 + k, k - 1, 0};
    }
    // The numerator is zero at w0, so the response there is minus infinity in dB.
    case kind::Notch:
        return {1, -2 * cw, 1, 1 + alpha, -2 * cw, 1 - alpha};
    case kind::AllPass:
        return {1 - alpha, -2 * cw, 1 + alpha, 1 + alpha, -2 * cw, 1 - alpha};
    }
    return {1, 0, 0, 1, 0, 0};
}

// A q or slope left at 0 means "not given", as cookbook() reads it. The on flag is not set here;
// the tests count on its default being on.
filterset::filter make(kind type, double freq, double gain = 0, double q = 0, double slope = 0)
{
    filterset::filter f;
    f.type = type;
    f.freq = freq;
    f.gainDb = gain;
    f.q = q;
    f.slopeDbPerOctave = slope;
    return f;
}

// The graph on a very tall plot, so that its whole-pixel sums resolve a fraction of a hundredth of a dB.
struct tallGraph {
    tallGraph()
    {
        axis.resize(kWidth, kHeight);
        initDefaultScene(&scene);
    }
    // Call it after the channel's records are filled in, so that refresh() works on the final
    // numbers. Calling it again replaces the old views.
    void bind()
    {
        tvam_outchn &c = scene.outchn[0];
        views.clear();
        for (int i = 0; i < kFiltersPerChannel; ++i) {
            // The index doubles as the filter's number: the bands come first, then the high pass
            // at kFilterHpf, and what is left is the low pass.
            paramfilter *rec = i < kPeqBands ? &c.peq[i] : i == kFilterHpf ? &c.hpf : &c.lpf;
            views.push_back(std::make_unique<filterView>(&axis, i, rec));
            views.back()->refresh();
        }
    }
    // The graph's curve of the channel in dB, one value per column.
    std::vector<double> curveDb(bool bypass)
    {
        // sumChannel takes an array of plain pointers; the views stay owned by the member vector.
        std::vector<const filterView *> ptrs;
        for (auto &v : views)
            ptrs.push_back(v.get());
        QVector<int> points;
        // The sum comes back as whole pixel rows, so turning it into dB again carries the rounding
        // of one pixel.
        sumChannel(ptrs.data(), bypass, &points);
        std::vector<double> db;
        for (int p : points)
            db.push_back(axis.yToDb(float(p)));
        return db;
    }
    // The graph's own frequency for each column, so that another curve computed at these can be
    // compared index by index.
    std::vector<double> columnFreqs() const
    {
        std::vector<double> f;
        for (int i = 0; i < axis.columns(); ++i)
            f.push_back(double(axis.xToFreq(float(i))));
        return f;
    }

    static constexpr int kWidth = 1700;
    // One pixel is 0.000625 dB, a sixteenth of the 0.01 dB the comparison allows, so the
    // truncation cannot decide a result.
    static constexpr int kHeight = 70000; // 1600 pixels a dB
    // The axis and scene are declared before the views, which are given pointers to them, so the
    // views are destroyed first.
    eqAxis axis;
    tvam_scene scene;
    std::vector<std::unique_ptr<filterView>> views;
};

} // namespace

// QtTest runs the slots in this order and calls a slot with the suffix _data first, to fill the
// rows for the test of the same name. smoothingKnownAnswers has no rows and runs once.
class tst_curvemath : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void logGrid_data();
    void logGrid();
    void smoothing_data();
    void smoothing();
    void smoothingKnownAnswers();
    void targets_data();
    void targets();
    void graphMagnitude_data();
    void graphMagnitude();
    void filterSet_data();
    void filterSet();
    void filterFaults_data();
    void filterFaults();
};

void tst_curvemath::logGrid_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("perOctave");
    QTest::addColumn<int>("points");
    // Ten octaves of 48 steps make 480 intervals, and one more point closes the last.
    QTest::addRow("ten octaves at 1/48") << 20.0 << 20480.0 << 48.0 << 481;
    // log2(1.5) * 12 is 7.02 steps, rounded up to 8 intervals and so 9 points, each 0.073 octave
    // apart instead of 0.083.
    QTest::addRow("a part of an octave is stretched to end on hi") << 100.0 << 150.0 << 12.0 << 9;
    QTest::addRow("hi below lo") << 1000.0 << 100.0 << 48.0 << 0;
    QTest::addRow("lo at 0") << 0.0 << 100.0 << 48.0 << 0;
    // Every ordering comparison with NaN is false, so a plain test for hi below lo would not catch
    // this one.
    QTest::addRow("not a number") << kNaN << 100.0 << 48.0 << 0;
    QTest::addRow("no points an octave") << 20.0 << 100.0 << 0.0 << 0;
}

void tst_curvemath::logGrid()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, perOctave);
    QFETCH(int, points);
    const std::vector<double> g = freqgrid::logGrid(lo, hi, perOctave);
    QCOMPARE(int(g.size()), points);
    // The rows with unusable input end here; front() and g[1] need a filled grid.
    if (g.empty())
        return;
    QCOMPARE(g.front(), lo);
    QCOMPARE(g.back(), hi);
    const double step = std::log2(g[1] / g[0]);
    for (size_t i = 1; i < g.size(); ++i)
        QVERIFY(std::abs(std::log2(g[i] / g[i - 1]) - step) < 1e-9);
    // The step may shrink to fit hi but must not grow: the grid is at least as dense as asked for.
    QVERIFY(step <= 1 / perOctave + 1e-12);
}

void tst_curvemath::smoothing_data()
{
    QTest::addColumn<double>("below");
    QTest::addColumn<double>("above"); // -1: the same
    QTest::addRow("1/12 octave") << smoothingWidth::kTwelfth << -1.0;
    QTest::addRow("1/6 octave") << smoothingWidth::kSixth << -1.0;
    QTest::addRow("1/3 octave") << smoothingWidth::kThird << -1.0;
    QTest::addRow("1/6, and 1/3 above 1 kHz") << smoothingWidth::kSixth << smoothingWidth::kThird;
}

void tst_curvemath::smoothing()
{
    QFETCH(double, below);
    QFETCH(double, above);
    std::vector<double> f, db;
    sampleMeasurement(&f, &db);
    smoothingWidth w;
    w.octaves = below;
    w.octavesAbove = above;
    // Points between the measured ones, on them, and at both ends where the window is cut.
    const std::vector<double> at{20, 21, 37.7, 99, 440, 999, 1001, 3000, 5657, 5800, 12345, 23800};
    const std::vector<double> smoothed = smoothing::smoothDb(f, db, at, w);
    QCOMPARE(smoothed.size(), at.size());
    for (size_t i = 0; i < at.size(); ++i) {
        // The second width counts strictly above 1 kHz and only if it is positive; -1 keeps the
        // first width everywhere.
        const double width = at[i] > 1000 && above > 0 ? above : below;
        const double expected = bruteSmoothed(f, db, at[i], width);
        QVERIFY2(std::abs(smoothed[i] - expected) < 0.01,
                 qPrintable(QStringLiteral("%1 Hz: %2 vs %3").arg(at[i]).arg(smoothed[i]).arg(expected)));
    }
}

void tst_curvemath::smoothingKnownAnswers()
{
    // Half a window at 0 dB and half far below averages the power: 3 dB down, where an average of dB
    // would sink to -50.
    const std::vector<double> f{100, 999.99, 1000.01, 10000};
    // The level drops within 0.02 Hz around 1 kHz, so a window centred there has half its width on
    // each side of the step.
    const std::vector<double> db{0, 0, -100, -100};
    const smoothingWidth third{smoothingWidth::kThird};
    QVERIFY(std::abs(smoothing::smoothDb(f, db, {1000.0}, third)[0] + 10 * std::log10(2.0)) < 0.01);
    // Without a width the points are joined by straight lines in dB on the log axis, and held beyond
    // the ends.
    const std::vector<double> plain =
        smoothing::smoothDb({100, 400}, {0, 6}, {50, 200, 1000}, smoothingWidth());
    // 200 Hz is one octave into the two from 100 to 400, hence 3 dB; 50 and 1000 Hz take the end
    // values.
    QCOMPARE(plain, (std::vector<double>{0, 3, 6}));
    // A flat curve stays flat at any width.
    for (double w : {smoothingWidth::kTwelfth, smoothingWidth::kThird})
        for (double v :
             smoothing::smoothDb({20, 500, 20000}, {75, 75, 75}, {20, 300, 19000}, smoothingWidth{w}))
            QVERIFY(std::abs(v - 75) < 1e-9);
    // Lengths that do not match give nothing rather than reading past an end.
    QVERIFY(smoothing::smoothDb({20, 30}, {1}, {25}, third).empty());
}

void tst_curvemath::targets_data()
{
    QTest::addColumn<targetCurve>("target");
    QTest::addColumn<double>("freq");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");
    const targetCurve car = targetCurve::car();
    // A tolerance of 0 asks for the exact value.
    QTest::addRow("flat") << targetCurve::flat() << 123.0 << 0.0 << 0.0;
    QTest::addRow("car: half the bass rise at 100 Hz") << car << 100.0 << 3.0 << 1e-12;
    QTest::addRow("car: most of the rise at 20 Hz") << car << 20.0 << 6.0 << 0.25;
    QTest::addRow("car: level at 1 kHz") << car << 1000.0 << 0.0 << 0.07;
    QTest::addRow("car: -3 dB a decade above 1 kHz") << car << 10000.0 << -3.0 << 1e-3;
    // log10(20) is 1.301 decades above 1 kHz, so -3.903 dB.
    QTest::addRow("car: -3.9 dB at 20 kHz") << car << 20000.0 << -3.0 * std::log10(20.0) << 1e-3;
    // Half of the 10 dB bass rise, which shows that the caller's number is used and not the
    // default of 6.
    QTest::addRow("car of the user's numbers") << targetCurve::car(10, -6) << 100.0 << 5.0 << 1e-12;
    QTest::addRow("car numbers that are no numbers take the defaults")
        << targetCurve::car(kNaN, kNaN) << 100.0 << 3.0 << 1e-12;
    const targetCurve points = targetCurve::points({100, 400, 1000}, {0, 6, -2});
    QTest::addRow("points: on a point") << points << 400.0 << 6.0 << 1e-12;
    QTest::addRow("points: halfway on the log axis") << points << 200.0 << 3.0 << 1e-12;
    QTest::addRow("points: held below the first") << points << 20.0 << 0.0 << 0.0;
    QTest::addRow("points: held above the last") << points << 20000.0 << -2.0 << 0.0;
    // Both points are at 3 dB, so joining or holding them would give 3. Only the flat fallback
    // gives 0.
    QTest::addRow("falling points give a flat target")
        << targetCurve::points({400, 100}, {3, 3}) << 200.0 << 0.0 << 0.0;
    // The expected value comes from responseDb itself, so this row checks only that the target
    // passes the filters through unchanged; filterSet checks the response.
    const std::vector<filterset::filter> shelf{make(kind::LowShelf, 100, 8, 0.7)};
    QTest::addRow("filters: their response exactly")
        << targetCurve::fromFilters(shelf) << 63.0 << filterset::responseDb(shelf, {63.0})[0] << 0.0;
}

void tst_curvemath::targets()
{
    QFETCH(targetCurve, target);
    QFETCH(double, freq);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    const double v = target.at(freq);
    // The comparison must include equality for the rows with tolerance 0. A result of NaN fails as
    // well, since it is not <= anything.
    QVERIFY2(std::abs(v - expected) <= tolerance,
             qPrintable(QStringLiteral("%1 vs %2").arg(v).arg(expected)));
}

void tst_curvemath::graphMagnitude_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("slope");
    QTest::addColumn<bool>("bypass");
    // Slopes count from 1, because 0 switches a crossover off; that case has its own row below.
    for (int family = 0; family < kXoverFamilies; ++family)
        for (int slope = 1; slope <= kXoverSlopes; ++slope)
            QTest::addRow("family %d, slope %d", family, slope) << family << slope << false;
    QTest::addRow("bypassed") << 2 << 4 << true;
    QTest::addRow("crossovers off") << 0 << 0 << false;
}

void tst_curvemath::graphMagnitude()
{
    QFETCH(int, family);
    QFETCH(int, slope);
    QFETCH(bool, bypass);
    tallGraph g;
    tvam_outchn &c = g.scene.outchn[0];
    // Bands of every kind the graph tells apart: either side of the 1 kHz rate switch, narrow and wide,
    // off, flat, and unsound numbers.
    const paramfilter bands[] = {
        {1, 31.5f, -12, 8, 0},       {1, 63, 6, 0.7f, 0},     {1, 1000, 4.5f, 2, 0},
        {1, 1000.5f, -4.5f, 2, 0},   {1, 3150, 12, 0.1f, 0},  {1, 12220, -7.3f, 126, 0},
        {0, 500, 9, 1, 0},           {1, 700, 0, 3.3f, 0},    {1, 800, 3, 0, 0},
        {1, 900, float(kNaN), 2, 0}, {1, 19999, -3, 4.4f, 0}, {0.5f, 5000, 2, 1, 0},
    };
    // Only the first twelve bands are overwritten; any further ones keep the default scene's
    // settings and enter both curves alike.
    for (size_t b = 0; b < sizeof bands / sizeof bands[0]; ++b)
        c.peq[b] = bands[b];
    // In a crossover record the first field carries the slope, where a band has its on value.
    c.hpf = paramfilter{float(slope), 70, kXoverGain, familyCode(family), kHpfType};
    c.lpf = paramfilter{float(slope), 7000, kXoverGain, familyCode(family), kLpfType};
    c.eq_bypass = bypass ? 1.0f : 0.0f;
    // A level other than 0 shows whether noLevel really leaves it out, and gives the last check
    // something to find.
    c.volOut = -7.5f;
    g.bind();
    const std::vector<double> graph = g.curveDb(bypass);
    // Built on the graph's column frequencies, so that mine[i] and graph[i] belong to the same
    // frequency.
    const magnitudeGrid grid(g.columnFreqs());
    chainParts noLevel;
    noLevel.level = false;
    const std::vector<double> mine = grid.channel(c, noLevel);
    QCOMPARE(mine.size(), graph.size());
    // Used only in the failure message, to show how much of a difference could be the graph's
    // rounding.
    const double pixel = 5.0 / double(g.axis.pxPer5dB); // the graph truncates each sum to a pixel
    for (size_t i = 0; i < mine.size(); ++i)
        QVERIFY2(std::abs(mine[i] - graph[i]) <= 0.01,
                 qPrintable(QStringLiteral("column %1 (%2 Hz): %3 vs %4 (pixel %5 dB)")
                                .arg(i)
                                .arg(grid.freqs()[i])
                                .arg(mine[i])
                                .arg(graph[i])
                                .arg(pixel)));
    // The level comes on top.
    const std::vector<double> withLevel = grid.channel(c);
    // The level shifts the whole curve by the same amount, so one column is enough.
    QCOMPARE(withLevel[100], mine[100] - 7.5);
}

// The known answers come from the theory of each filter type and not from cookbook(), so a mistake
// made alike in the library and in cookbook() would still show.
void tst_curvemath::filterSet_data()
{
    QTest::addColumn<filterset::filter>("filter");
    QTest::addColumn<double>("knownAt"); // a frequency with a known answer
    QTest::addColumn<double>("knownDb");
    QTest::addRow("peaking: its gain at its centre") << make(kind::Peaking, 1000, -6, 2) << 1000.0 << -6.0;
    QTest::addRow("low shelf with Q: half its gain at its corner")
        << make(kind::LowShelf, 120, 8, 0.9) << 120.0 << 4.0;
    // 0.001 Hz is some 17 octaves below the corner, where even this gentle slope has reached the
    // full 8 dB.
    QTest::addRow("low shelf by slope: its whole gain far below")
        << make(kind::LowShelf, 120, 8, 0, 6) << 0.001 << 8.0;
    QTest::addRow("high shelf with the default slope: half at the corner")
        << make(kind::HighShelf, 6000, -5) << 6000.0 << -2.5;
    // A second-order low pass has a gain equal to Q at its corner: 2 is 6.02 dB.
    QTest::addRow("low pass: Q at its corner")
        << make(kind::LowPass, 2000, 0, 2) << 2000.0 << 20 * std::log10(2.0);
    QTest::addRow("high pass without Q: Butterworth, -3 dB at its corner")
        << make(kind::HighPass, 80) << 80.0 << -10 * std::log10(2.0);
    QTest::addRow("first-order low pass: -3 dB at its corner")
        << make(kind::LowPass1, 500) << 500.0 << -10 * std::log10(2.0);
    QTest::addRow("first-order high pass: -3 dB at its corner")
        << make(kind::HighPass1, 500) << 500.0 << -10 * std::log10(2.0);
    // The logarithm of zero would be minus infinity; the response stops at a finite floor instead.
    QTest::addRow("notch: down to the floor at its centre")
        << make(kind::Notch, 1000, 0, 5) << 1000.0 << filterset::kFloorDb;
    QTest::addRow("all-pass: no change of level") << make(kind::AllPass, 1000, 0, 0.7) << 1000.0 << 0.0;
}

void tst_curvemath::filterSet()
{
    QFETCH(filterset::filter, filter);
    QFETCH(double, knownAt);
    QFETCH(double, knownDb);
    // Comes first because a filter that fails the check contributes 0 dB, which would make the
    // later differences misleading.
    QCOMPARE(filterset::check(filter), filterset::fault::None);
    QVERIFY2(std::abs(filterset::responseDb(filter, knownAt) - knownDb) < 1e-6,
             qPrintable(QString::number(filterset::responseDb(filter, knownAt))));
    // 1003 and not 1000 Hz, since at the notch's exact centre the unfloored complexDb would not
    // agree with the library's floor.
    const std::vector<double> at{20, 55, 120, 480, 1003, 2000, 5000, 11025, 19000};
    for (double f : at) {
        // An all-pass changes only the phase, so its level is exactly 0 dB at every frequency.
        const double expected = filter.type == kind::AllPass ? 0.0 : complexDb(cookbook(filter), f);
        QVERIFY2(std::abs(filterset::responseDb(filter, f) - expected) < 1e-6,
                 qPrintable(QStringLiteral("%1 Hz: %2 vs %3")
                                .arg(f)
                                .arg(filterset::responseDb(filter, f))
                                .arg(expected)));
    }
    // A list adds up; a filter switched off adds nothing.
    filterset::filter off = make(kind::HighShelf, 3000, 9);
    off.on = false;
    // The same filter twice must give twice its dB. The third would add up to 9 dB in the treble
    // if its off flag were ignored.
    const std::vector<double> sum = filterset::responseDb({filter, filter, off}, at);
    for (size_t i = 0; i < at.size(); ++i)
        QVERIFY(std::abs(sum[i] - 2 * filterset::responseDb(filter, at[i])) < 1e-9);
}

void tst_curvemath::filterFaults_data()
{
    QTest::addColumn<filterset::filter>("filter");
    QTest::addColumn<filterset::fault>("fault");
    QTest::addRow("at 0 Hz") << make(kind::Peaking, 0, 3, 1) << filterset::fault::BadFrequency;
    // At 24 kHz w0 is pi and its sine is 0, so alpha vanishes and the section degenerates.
    QTest::addRow("at half the sampling rate")
        << make(kind::LowPass, 24000) << filterset::fault::BadFrequency;
    QTest::addRow("a frequency that is no number")
        << make(kind::HighPass, kNaN) << filterset::fault::BadFrequency;
    QTest::addRow("an absurd gain") << make(kind::LowShelf, 100, 60) << filterset::fault::BadGain;
    // Only 0 stands for "no Q given"; a negative one is a fault even where the Q may be left out.
    QTest::addRow("a negative Q") << make(kind::LowPass, 100, 0, -1) << filterset::fault::BadQ;
    // A peaking filter has no default width, so the 0 that other types accept is a fault here.
    QTest::addRow("a peaking filter without Q") << make(kind::Peaking, 100, 3) << filterset::fault::BadQ;
    // A slope parameter of 72 / 12 = 6 with a = 1.995 makes the term under cookbook()'s root 2.496
    // * (1/6 - 1) + 2 = -0.08, which has no real root.
    QTest::addRow("a shelf steeper than its gain allows")
        << make(kind::HighShelf, 5000, 12, 0, 72) << filterset::fault::BadSlope;
    QTest::addRow("a negative slope") << make(kind::LowShelf, 100, 6, 0, -6) << filterset::fault::BadSlope;
}

void tst_curvemath::filterFaults()
{
    QFETCH(filterset::filter, filter);
    QFETCH(filterset::fault, fault);
    QCOMPARE(filterset::check(filter), fault);
    // An unsound filter adds nothing to a curve, and nothing that is not a number.
    const std::vector<double> curve = filterset::responseDb({filter}, {20.0, 1000.0, 20000.0});
    // QCOMPARE's tolerance for doubles is relative, so against 0.0 it leaves practically no room,
    // and a NaN fails too.
    for (double v : curve)
        QCOMPARE(v, 0.0);
}

// The class with Q_OBJECT is defined in a .cpp, so moc's output has to be included here, after the
// class, or its meta-object would be missing at link time.
SORVANTI_TEST_GUILESS_MAIN(tst_curvemath)
#include "tst_curvemath.moc"
