// The response math checked against the textbook transfer functions, evaluated here independently as
// complex numbers on the unit circle rather than with the console's closed-form magnitude.

#include "dspmath/filtermath.h"
#include "testfixture.h"

#include <QtTest>

#include <cmath>
#include <complex>
#include <limits>

namespace {

using cplx = std::complex<double>;
// The reference is computed in double so that its own error stays well below the tolerances used
// in the comparisons.
const double kPi = 3.14159265358979323846;
// Float, like the record fields these two special values are written into.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// |H(e^jw)| in dB of b0 + b1 z^-1 + b2 z^-2 over a0 + a1 z^-1 + a2 z^-2. The console stores its
// coefficients as floats after normalising by a0, and far below a corner that rounding matters, so the
// reference rounds them the same way before evaluating.
double magnitudeDb(double b0, double b1, double b2, double a0, double a1, double a2, double w)
{
    // Dividing by a0 makes the leading denominator coefficient exactly 1, which is why 1.0 stands
    // in its place in the quotient below.
    const double nb0 = float(b0 / a0), nb1 = float(b1 / a0), nb2 = float(b2 / a0);
    const double na1 = float(a1 / a0), na2 = float(a2 / a0);
    // On the unit circle z is e^(jw), so z^-1 is the unit vector at angle -w and its square is
    // z^-2.
    const cplx z1 = std::polar(1.0, -w);
    const cplx z2 = z1 * z1;
    return 20 * std::log10(std::abs((nb0 + nb1 * z1 + nb2 * z2) / (1.0 + na1 * z1 + na2 * z2)));
}

// Reference for one peaking band. a is the square root of the linear gain, and at f0 the quotient
// reduces to a * a: 6 dB gives 10^(6/20), about 2. With a gain of 0, a is 1 and numerator equals
// denominator, so the curve is flat.
double peakingDb(double f0, double gainDb, double q, double f)
{
    // The design rate changes above 1000 Hz: 1000 itself still uses 48 kHz, 1000.5 uses 192 kHz. f
    // must be converted with the same rate as f0.
    const double fs = f0 > 1000 ? 192000 : 48000;
    const double w0 = 2 * kPi * f0 / fs, a = std::pow(10, gainDb / 40), alpha = std::sin(w0) / (2 * q);
    return magnitudeDb(1 + alpha * a, -2 * std::cos(w0), 1 - alpha * a, 1 + alpha / a, -2 * std::cos(w0),
                       1 - alpha / a, 2 * kPi * f / fs);
}

// One second-order high-pass section, at 48 kHz whatever its corner. The three numerator terms
// cancel at 0 Hz, and at the corner the magnitude equals q, so q = 0.7071 gives about -3 dB there.
double highPassDb(double fd, double q, double f)
{
    const double w0 = 2 * kPi * fd / 48000, alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    return magnitudeDb((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha, 2 * kPi * f / 48000);
}

// The low-pass counterpart, at 192 kHz. Its numerator cancels at half the sample rate instead of
// at 0 Hz.
double lowPassDb(double fd, double q, double f)
{
    const double w0 = 2 * kPi * fd / 192000, alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    return magnitudeDb((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha, 2 * kPi * f / 192000);
}

// A channel's 33 records and views on a graph of the given size.
struct channelFixture {
    explicit channelFixture(int w = 1700, int h = 280)
    {
        // The axis gets its size before the first refresh, because the views compute their tables
        // on its columns.
        axis.resize(w, h);
        initDefaultScene(&scene);
        tvam_outchn &c = scene.outchn[0];
        // The loop index is also the filter index: the bands come first, then kFilterHpf is told
        // apart, and what remains is the low-pass. view(i) relies on this order.
        for (int i = 0; i < kFiltersPerChannel; ++i) {
            paramfilter *rec = i < kPeqBands ? &c.peq[i] : i == kFilterHpf ? &c.hpf : &c.lpf;
            views.push_back(std::make_unique<filterView>(&axis, i, rec));
            views.back()->refresh();
        }
    }
    filterView &view(int i) { return *views[size_t(i)]; }
    // Adds up the tables as they stand and refreshes nothing, so a test can write table entries by
    // hand and sum exactly those.
    QVector<int> sum(bool bypass = false)
    {
        std::vector<const filterView *> ptrs;
        for (auto &v : views)
            ptrs.push_back(v.get());
        QVector<int> points;
        sumChannel(ptrs.data(), bypass, &points);
        return points;
    }
    // Cuts the position down to a whole column, so the column may lie slightly below the asked
    // frequency. Tests convert it back with xToFreq before they compute a reference.
    int columnOf(float f) const { return int(axis.freqToX(f)); }

    // The views hold pointers to the axis and to records inside the scene. Both are declared
    // before them and so outlive them, and copying the two elsewhere would leave the views on the
    // old ones.
    eqAxis axis;
    tvam_scene scene;
    std::vector<std::unique_ptr<filterView>> views;
};

} // namespace

class tst_filtermath : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void familyEncoding_data();
    void familyEncoding();
    void slopeRows_data();
    void slopeRows();
    void axisMapping();
    void peakingBand_data();
    void peakingBand();
    void crossovers_data();
    void crossovers();
    void silentFilters_data();
    void silentFilters();
    void channelSum();
    void edits();
    void recordsFromOutside_data();
    void recordsFromOutside();
    void bandGainFromOutside_data();
    void bandGainFromOutside();
};

// A crossover keeps its filter family as a code in the q field. Values between or outside the
// codes must still give an index from 0 to 2: 0.5 falls to 0, 5.0 to 2, and NaN to 0.
void tst_filtermath::familyEncoding_data()
{
    QTest::addColumn<float>("q");
    QTest::addColumn<int>("family");
    QTest::addRow("Butter_W") << familyCode(0) << 0;
    QTest::addRow("Bessel") << familyCode(1) << 1;
    QTest::addRow("Linkw-Rilay") << familyCode(2) << 2;
    QTest::addRow("literal 0.72010677") << 0.72010677f << 1;
    QTest::addRow("literal 0.73310677") << 0.73310677f << 2;
    QTest::addRow("below the base") << 0.5f << 0;
    QTest::addRow("past the table") << 5.0f << 2;
    QTest::addRow("NaN") << kNaN << 0;
    QTest::addRow("+inf") << kInf << 2;
    QTest::addRow("-inf") << -kInf << 0;
}

void tst_filtermath::familyEncoding()
{
    QFETCH(float, q);
    QFETCH(int, family);
    QCOMPARE(familyOf(q), family);
}

// The row is the whole part of the slope minus one, so 4.7 gives 3, and it is capped at 7.
// Anything below 1, and NaN, gives -1 for a filter that is off.
void tst_filtermath::slopeRows_data()
{
    QTest::addColumn<float>("slopeIndex");
    QTest::addColumn<int>("row");
    QTest::addRow("off") << 0.0f << -1;
    QTest::addRow("below 1") << 0.9f << -1;
    QTest::addRow("6 dB") << 1.0f << 0;
    QTest::addRow("fraction") << 4.7f << 3;
    QTest::addRow("48 dB") << 8.0f << 7;
    QTest::addRow("past the table") << 12.0f << 7;
    QTest::addRow("NaN") << kNaN << -1;
}

void tst_filtermath::slopeRows()
{
    QFETCH(float, slopeIndex);
    QFETCH(int, row);
    QCOMPARE(slopeRow(slopeIndex), row);
}

// At 1700 by 280 the layout gives whole numbers: 4 % of the width is 68, 92 % is 1564, 80 % of the
// height is 224, and a seventh of that is 32 pixels per 5 dB.
void tst_filtermath::axisMapping()
{
    eqAxis a;
    a.resize(1700, 280);
    QCOMPARE(a.xLeft, 68.0f);
    QCOMPARE(a.plotWidth, 1564.0f);
    QCOMPARE(a.plotHeight, 224.0f);
    QCOMPARE(a.pxPer5dB, 32.0f);
    QCOMPARE(a.yZero, 28.0f + 96.0f);
    QCOMPARE(a.columns(), 1564);
    QVERIFY(std::abs(a.freqToX(20) - 9.0f) < 1e-4f);
    // Frequencies are held to 2 to 24000 Hz before the logarithm, and NaN goes to the low end, so
    // a position is finite for such input too.
    QCOMPARE(a.freqToX(1.0f), a.freqToX(2.0f));
    QCOMPARE(a.freqToX(30000.0f), a.freqToX(24000.0f));
    QCOMPARE(a.freqToX(kNaN), a.freqToX(2.0f));
    for (float f : {20.0f, 1000.0f, 12220.0f, 20000.0f})
        QVERIFY(std::abs(a.xToFreq(a.freqToX(f)) - f) / f < 1e-5f);
    // The right edge lies at about 25831 Hz, beyond the 24000 Hz at which freqToX stops. Columns
    // near the edge can be read as frequencies that no handle reaches.
    QVERIFY(std::abs(a.xToFreq(a.plotWidth) - 25831.0f) < 1.0f);
    QCOMPARE(a.dbToY(5.0f), 32.0f);
    QCOMPARE(a.yToDb(-64.0f), -10.0f);
    int x, y;
    a.widgetToPlot(100.6, 50.4, &x, &y); // rounded to (101, 50) first
    // Plot x starts at the left margin: 101 - 68 = 33. Plot y counts upwards from the 0 dB line,
    // so widget y is subtracted from it: 124 - 50 = 74.
    QCOMPARE(x, 33);
    QCOMPARE(y, 74);
}

// The first two rows lie on either side of the change of design rate; the others stretch q and
// frequency towards their ends.
void tst_filtermath::peakingBand_data()
{
    QTest::addColumn<float>("freq");
    QTest::addColumn<float>("gain");
    QTest::addColumn<float>("q");
    QTest::addRow("1 kHz boost, designed at 48 kHz") << 1000.0f << 6.0f << 2.0f;
    QTest::addRow("1000.5 Hz, designed at 192 kHz") << 1000.5f << 6.0f << 2.0f;
    QTest::addRow("narrow cut at 63 Hz") << 63.0f << -12.0f << 8.0f;
    QTest::addRow("wide boost at 12.22 kHz") << 12220.0f << 3.5f << 0.4f;
    QTest::addRow("Q 126 at 20 kHz") << 20000.0f << -4.0f << 126.0f;
}

void tst_filtermath::peakingBand()
{
    QFETCH(float, freq);
    QFETCH(float, gain);
    QFETCH(float, q);
    channelFixture ch;
    ch.scene.outchn[0].peq[7] = paramfilter{1.0f, freq, gain, q, 0.0f};
    filterView &v = ch.view(7);
    // The record was changed behind the view's back, so the table has to be rebuilt before it is
    // read.
    v.refresh();
    QCOMPARE(bandSampleRate(freq), freq > 1000.0f ? 192000.0 : 48000.0);
    // Takes in the first and last of the 1564 columns and the centre of the band, where a narrow
    // filter has its whole effect.
    for (int col : {0, 200, ch.columnOf(freq), 900, 1300, 1563}) {
        const double f = ch.axis.xToFreq(float(col));
        // Table entries are pixels, not dB: at 32 pixels per 5 dB, 6 dB becomes 38.4.
        const double expected = peakingDb(freq, gain, q, f) * 32 / 5;
        // The tolerance has a fixed part for values near zero and a part that grows with the
        // value: at 38.4 pixels it is 0.002 + 0.00384.
        QVERIFY2(std::abs(v.respTable[col] - expected) < 2e-3 + 1e-4 * std::abs(expected),
                 qPrintable(QString("column %1: %2 vs %3").arg(col).arg(v.respTable[col]).arg(expected)));
    }
}

void tst_filtermath::crossovers_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("slope");
    QTest::addColumn<float>("freq");
    for (int family = 0; family < kXoverFamilies; ++family) {
        for (int slope : {1, 2, 4, 7, 8}) {
            QTest::addRow("HPF family %d, slope %d", family, slope) << kFilterHpf << family << slope << 80.0f;
            QTest::addRow("LPF family %d, slope %d", family, slope)
                << kFilterLpf << family << slope << 3000.0f;
        }
    }
}

void tst_filtermath::crossovers()
{
    QFETCH(int, index);
    QFETCH(int, family);
    QFETCH(int, slope);
    QFETCH(float, freq);
    channelFixture ch;
    paramfilter &rec = index == kFilterHpf ? ch.scene.outchn[0].hpf : ch.scene.outchn[0].lpf;
    // For a crossover, enable carries the slope and q the family code. Gain and type are written
    // as 0 on purpose, so that the next checks can see refresh fill them in.
    rec = paramfilter{float(slope), freq, 0.0f, familyCode(family), 0.0f};
    filterView &v = ch.view(index);
    v.refresh();
    QCOMPARE(rec.gain, -3.0f);
    QCOMPARE(rec.type, index == kFilterHpf ? 3.0f : 4.0f);
    QCOMPARE(v.y, ch.axis.dbToY(-3.0f)); // the handle sits on the cut-off at -3 dB

    const xoverRow &row = xoverSectionTable[family][slope - 1];
    // The fifth entry of a row scales the corner frequency, and the two filter kinds apply it in
    // opposite directions: the high-pass multiplies, the low-pass divides.
    const double fd = index == kFilterHpf ? freq * row[4] : freq / row[4];
    for (int col : {0, 300, ch.columnOf(freq), 1000, 1500}) {
        const double f = ch.axis.xToFreq(float(col));
        double expected = 0;
        // The sections run in series, so their dB values add up. A q of 0 marks an unused place in
        // the row and must be skipped, since the reference divides by q.
        for (int s = 0; s < 4; ++s)
            if (row[size_t(s)] != 0)
                expected += index == kFilterHpf ? highPassDb(fd, row[size_t(s)], f)
                                                : lowPassDb(fd, row[size_t(s)], f);
        expected *= 32.0 / 5;
        QVERIFY2(std::abs(v.respTable[col] - expected) < 5e-3 + 1e-4 * std::abs(expected),
                 qPrintable(QString("column %1: %2 vs %3").arg(col).arg(v.respTable[col]).arg(expected)));
    }
}

// Rows that must give exactly zero, not merely a small number: switched off, without gain, or with
// a q, gain or slope that cannot be computed with.
void tst_filtermath::silentFilters_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<float>("enable");
    QTest::addColumn<float>("gain");
    QTest::addColumn<float>("q");
    QTest::addRow("band with gain 0") << 3 << 1.0f << 0.0f << 0.3f;
    QTest::addRow("band switched off") << 3 << 0.0f << 9.0f << 0.3f;
    QTest::addRow("band with q 0") << 3 << 1.0f << 9.0f << 0.0f;
    QTest::addRow("band with NaN gain") << 3 << 1.0f << kNaN << 2.0f;
    QTest::addRow("band with infinite q") << 3 << 1.0f << 6.0f << kInf;
    QTest::addRow("crossover off") << kFilterLpf << 0.0f << -3.0f << familyCode(1);
    QTest::addRow("crossover with NaN slope") << kFilterHpf << kNaN << -3.0f << familyCode(0);
}

void tst_filtermath::silentFilters()
{
    QFETCH(int, index);
    QFETCH(float, enable);
    QFETCH(float, gain);
    QFETCH(float, q);
    channelFixture ch;
    paramfilter &rec = index == kFilterHpf   ? ch.scene.outchn[0].hpf
                       : index == kFilterLpf ? ch.scene.outchn[0].lpf
                                             : ch.scene.outchn[0].peq[index];
    rec.enable = enable;
    rec.gain = gain;
    rec.q = q;
    ch.view(index).refresh();
    // Default crossovers sit at 20 Hz and 20 kHz; measure the sum away from both.
    const QVector<float> &t = ch.view(index).respTable;
    QVERIFY(std::all_of(t.begin(), t.end(), [](float v) { return v == 0.0f; }));
    // The other crossover would add its own slope to the sum, so it is switched off. No refresh is
    // needed, as the sum reads enable from the record.
    ch.scene.outchn[0].hpf.enable = 0;
    ch.scene.outchn[0].lpf.enable = index == kFilterLpf ? enable : 0;
    const QVector<int> sum = ch.sum();
    QVERIFY(std::all_of(sum.begin(), sum.end(), [](int v) { return v == 0; }));
}

// Puts one hand-written entry into each tested column, so a wrong total points to a single filter.
// The small graph of 184 columns is enough, since no real response is involved.
void tst_filtermath::channelSum()
{
    channelFixture ch(200, 140);
    const int n = ch.axis.columns();
    for (auto &v : ch.views)
        std::fill(v->respTable.begin(), v->respTable.end(), 0.0f);
    ch.view(0).respTable[0] = -0.9f;
    ch.view(1).respTable[1] = 3.7f;
    ch.view(2).respTable[2] = 2.0f; // band 2 is switched off below: not counted
    ch.view(kFilterHpf).respTable[3] = -5.5f;
    ch.view(kFilterLpf).respTable[4] = 1.2f;
    ch.scene.outchn[0].peq[2].enable = 0;
    QVector<int> expected(n, 0);
    // Fractions are cut towards zero, not rounded down: 3.7 gives 3, -5.5 gives -5 and not -6, and
    // the -0.9 in column 0 gives 0.
    expected[1] = 3;
    expected[3] = -5;
    expected[4] = 1;
    QCOMPARE(ch.sum(), expected);
    // Bypass flattens the bands, never the crossovers.
    expected[1] = 0;
    QCOMPARE(ch.sum(true), expected);
    // A crossover that is off adds nothing.
    ch.scene.outchn[0].hpf.enable = 0;
    expected[3] = 0;
    QCOMPARE(ch.sum(true), expected);
    // Absurd entries are held to a finite pixel range.
    ch.view(kFilterLpf).respTable[5] = 3e30f;
    // 3e30 does not fit an int, and converting it directly is undefined in C++. The sign is
    // checked rather than the exact limit.
    QVERIFY(ch.sum(true)[5] > 0);
}

// Setters hold their value to the filter's limits before storing it in the record: 12 dB either
// way and 20 to 20000 Hz for a band.
void tst_filtermath::edits()
{
    channelFixture ch;
    filterView &band = ch.view(12);
    band.setGain(20.0f);
    QCOMPARE(band.filter->gain, 12.0f);
    band.setGain(-30.0f);
    QCOMPARE(band.filter->gain, -12.0f);
    band.setFreq(5.0f);
    QCOMPARE(band.filter->freq, 20.0f);
    band.setFreq(30000.0f);
    QCOMPARE(band.filter->freq, 20000.0f);
    QCOMPARE(band.x, ch.axis.freqToX(20000.0f));
    band.filter->q = 126.0f;
    // stepQ returns the step it was asked for even when the limit swallows it, so the result does
    // not tell whether q changed.
    QCOMPARE(band.stepQ(0.1f), 0.1f);
    QCOMPARE(band.filter->q, 126.0f);
    band.filter->q = 0.15f;
    QCOMPARE(band.stepQ(-0.1f), -0.1f);
    // 0.15 - 0.1 would be 0.05, which is held to the minimum of 0.1.
    QCOMPARE(band.filter->q, 0.1f);

    filterView &hpf = ch.view(kFilterHpf);
    hpf.setGain(20.0f);
    // The gain of a crossover is fixed at -3 dB, so setting it has no effect.
    QCOMPARE(hpf.filter->gain, -3.0f);
    for (float step : {-1.0f, 0.0f, 2.0f}) {
        hpf.filter->enable = 0.0f; // off: the wheel switches it on at 6 dB/oct, whichever way
        // A crossover moves by one whole slope step whatever the size of the turn: 2.0 returns 1.
        // A step of 0 counts as upwards.
        QCOMPARE(hpf.stepQ(step), step < 0 ? -1.0f : 1.0f);
        QCOMPARE(hpf.filter->enable, 1.0f);
        QCOMPARE(hpf.model()->slopeRow(), 0);
    }
    hpf.filter->enable = 8.0f;
    hpf.stepQ(1.0f);
    QCOMPARE(hpf.filter->enable, 8.0f);
    hpf.setQ(familyCode(2));
    QCOMPARE(hpf.model()->family(), 2);
    hpf.setFreq(125.0f);
    QCOMPARE(hpf.model()->frequency(), 125.0f);
}

// Crossover records as they might arrive unchecked. The indexes have to be held inside the section
// table and the frequency to a range the formulas can take.
void tst_filtermath::recordsFromOutside_data()
{
    QTest::addColumn<float>("enable");
    QTest::addColumn<float>("freq");
    QTest::addColumn<float>("q");
    QTest::addRow("family past the table") << 4.0f << 500.0f << 7.0f;
    QTest::addRow("slope past the table") << 12.0f << 500.0f << familyCode(1);
    QTest::addRow("NaN frequency") << 4.0f << kNaN << familyCode(0);
    QTest::addRow("huge frequency") << 4.0f << 3e9f << familyCode(2);
    QTest::addRow("zero frequency") << 4.0f << 0.0f << familyCode(2);
}

void tst_filtermath::recordsFromOutside()
{
    QFETCH(float, enable);
    QFETCH(float, freq);
    QFETCH(float, q);
    channelFixture ch;
    for (paramfilter *rec : {&ch.scene.outchn[0].hpf, &ch.scene.outchn[0].lpf})
        *rec = paramfilter{enable, freq, -3.0f, q, 0.0f};
    ch.view(kFilterHpf).refresh();
    ch.view(kFilterLpf).refresh();
    for (int i : {kFilterHpf, kFilterLpf}) {
        const QVector<float> &t = ch.view(i).respTable;
        QVERIFY(std::all_of(t.begin(), t.end(), [](float v) { return std::isfinite(v); }));
        QVERIFY(std::isfinite(ch.view(i).x) && std::isfinite(ch.view(i).y));
    }
    // The records themselves are not rewritten by drawing them.
    QCOMPARE(ch.scene.outchn[0].hpf.enable, enable);
    QCOMPARE(ch.scene.outchn[0].hpf.q, q);
    QCOMPARE(ch.sum().size(), ch.axis.columns());
}

void tst_filtermath::bandGainFromOutside_data()
{
    QTest::addColumn<float>("gain");
    QTest::addRow("huge boost") << 1e38f;
    QTest::addRow("huge cut") << -3e9f;
}

void tst_filtermath::bandGainFromOutside()
{
    QFETCH(float, gain);
    channelFixture ch;
    ch.scene.outchn[0].peq[9].gain = gain;
    filterView &v = ch.view(9);
    // At 6.4 pixels per dB, 1e38 would go past the largest float and become infinite, while -3e9
    // would stay finite but miss the int range. The check below needs both cases.
    v.refresh();
    // The graph turns the handle into a pixel position: far off the plot it must still fit an int.
    QVERIFY(std::isfinite(v.y) && std::fabs(v.y) < float(std::numeric_limits<int>::max() / 2));
    // The product may overflow to infinity for the huge boost, which still compares greater than
    // 0.
    QVERIFY(v.y * gain > 0); // on the side the gain says
    // Unlike setGain, refresh leaves an excessive gain in the record and limits only what is
    // drawn.
    QCOMPARE(ch.scene.outchn[0].peq[9].gain, gain);
}

// No test here creates a widget. One that did would need a QApplication first, which Qt requires
// before any QWidget is constructed.
SORVANTI_TEST_GUILESS_MAIN(tst_filtermath)
#include "tst_filtermath.moc"
