// The EQ fit on synthetic cases with known answers, every curve it reports checked against one
// computed here from the amplifier's peaking sections (as complex numbers) and the cookbook's filters:
// measurements made of known peaking filters are fitted back, narrow dips are left alone and broad ones
// filled, every band holds to the editors' ranges and steps, the same input gives the same bands, a
// file's shelves and pass filters come in within the deviation the fit reports, and bad requests are
// refused with the bands left as they were.

#include "dspmath/eqfit.h"
#include "dspmath/filtermath.h"
#include "dspmath/filterset.h"
#include "dspmath/freqgrid.h"
#include "testfixture.h"

#include <QtTest>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>

using filterset::kind;

Q_DECLARE_METATYPE(eqfit::problem)
Q_DECLARE_METATYPE(eqfit::request)

namespace {

const double kPi = 3.14159265358979323846;

struct band {
    double freq, gain, q;
};

// One of the amplifier's peaking bands in dB at f: its sampling rate by its frequency, its coefficients
// rounded to floats as the amplifier stores them, evaluated as a complex transfer function.
double bandDb(double f0, double gain, double q, double f)
{
    if (gain == 0)
        return 0;
    const double fs = f0 > 1000 ? 192000 : 48000;
    const double w0 = 2 * kPi * f0 / fs, a = std::pow(10, gain / 40), alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha / a;
    const double b0 = float((1 + alpha * a) / a0), b1 = float(-2 * std::cos(w0) / a0),
                 b2 = float((1 - alpha * a) / a0), a1 = b1, a2 = float((1 - alpha / a) / a0);
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs), z2 = z1 * z1;
    return 20 * std::log10(std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2)));
}

double bandsDb(const std::vector<band> &bands, double f)
{
    double v = 0;
    for (const band &b : bands)
        v += bandDb(b.freq, b.gain, b.q, f);
    return v;
}

std::vector<band> fittedBands(const eqfit::result &r)
{
    std::vector<band> out;
    for (const paramfilter &p : r.bands)
        if (p.enable > 0 && p.gain != 0)
            out.push_back({p.freq, p.gain, p.q});
    return out;
}

// A measurement on a fine log grid: a flat line at 80 dB plus `shape` at each frequency.
template <typename Shape> void measure(eqfit::request *r, Shape shape)
{
    r->freqs.clear();
    r->db.clear();
    for (double f = 15; f <= 22000; f *= std::exp2(1.0 / 96)) {
        r->freqs.push_back(f);
        r->db.push_back(80 + shape(f));
    }
}

struct stats {
    double rms, max;
};

// Deviation of a curve from 0 dB over the points, its mean taken off when the level floats.
stats deviationOf(const std::vector<double> &d, bool align)
{
    double mean = 0;
    for (double v : d)
        mean += v;
    mean = align ? mean / double(d.size()) : 0.0;
    stats s{0, 0};
    for (double v : d) {
        s.rms += (v - mean) * (v - mean);
        s.max = std::max(s.max, std::abs(v - mean));
    }
    s.rms = std::sqrt(s.rms / double(d.size()));
    return s;
}

bool onSteps(float v)
{
    return v == float(std::round(double(v) * 10) / 10);
}

} // namespace

Q_DECLARE_METATYPE(band)

class tst_eqfit : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void knownFilters_data();
    void knownFilters();
    void narrowDips_data();
    void narrowDips();
    void rangesHold_data();
    void rangesHold();
    void sameAnswer();
    void shapingIsNotFought();
    void filterFile();
    void refused_data();
    void refused();
};

void tst_eqfit::knownFilters_data()
{
    QTest::addColumn<std::vector<band>>("planted");
    QTest::addColumn<bool>("graphic");
    QTest::addRow("one cut") << std::vector<band>{{250, -6, 2}} << false;
    QTest::addRow("a bass boost and a treble cut") << std::vector<band>{{80, 4, 1.5}, {3000, -8, 4}} << false;
    QTest::addRow("five across the band")
        << std::vector<band>{{40, -10, 6}, {150, 3, 0.8}, {1200, -4, 3}, {5000, 5, 2}, {12000, -6, 1}}
        << false;
    QTest::addRow("two overlapping") << std::vector<band>{{500, -6, 2}, {700, -5, 3}} << false;
    QTest::addRow("graphic bands at their own frequencies")
        << std::vector<band>{{63, 4, 2}, {250, -3, 2}, {1000, 2.5, 2}, {4000, -5, 2}, {10000, 3, 2}} << true;
}

void tst_eqfit::knownFilters()
{
    QFETCH(std::vector<band>, planted);
    QFETCH(bool, graphic);
    eqfit::request r;
    measure(&r, [&planted](double f) { return bandsDb(planted, f); });
    r.smoothing = smoothingWidth();
    r.maxBoostDb = 12; // so that every planted cut can be undone
    if (graphic) {
        r.mode = eqfit::bandMode::Graphic;
        for (paramfilter &b : r.channel.peq)
            b.q = 2.0f;
    }
    const eqfit::result res = eqfit::fit(r);
    QVERIFY(res.ok());
    QVERIFY2(res.after.rmsDb <= 0.2, qPrintable(QString::number(res.after.rmsDb)));
    QVERIFY(res.before.rmsDb > 1.0);

    // What the fit reports is what the bands do: the planted shape plus the fitted bands, computed here.
    std::vector<double> left;
    for (double f : res.freqs)
        left.push_back(bandsDb(planted, f) + bandsDb(fittedBands(res), f));
    const stats s = deviationOf(left, true);
    QVERIFY2(std::abs(s.rms - res.after.rmsDb) < 0.02,
             qPrintable(QStringLiteral("%1 vs %2").arg(s.rms).arg(res.after.rmsDb)));
    QVERIFY(std::abs(s.max - res.after.maxDb) < 0.05);
    if (planted.size() == 1) {
        // A single cut comes back as a single boost of the same shape.
        const std::vector<band> got = fittedBands(res);
        QCOMPARE(int(got.size()), 1);
        QVERIFY(std::abs(got[0].freq - 250) <= 3);
        QVERIFY(std::abs(got[0].gain - 6) <= 0.15);
        QVERIFY(std::abs(got[0].q - 2) <= 0.15);
    }
}

void tst_eqfit::narrowDips_data()
{
    QTest::addColumn<double>("dipQ");
    QTest::addColumn<double>("dipDb");
    QTest::addColumn<bool>("filled");
    QTest::addRow("a narrow deep dip is left alone") << 25.0 << -18.0 << false;
    QTest::addRow("a narrow shallower dip too") << 20.0 << -8.0 << false;
    QTest::addRow("a broad dip is filled") << 1.2 << -5.0 << true;
}

void tst_eqfit::narrowDips()
{
    QFETCH(double, dipQ);
    QFETCH(double, dipDb);
    QFETCH(bool, filled);
    const double centre = 2000;
    eqfit::request r;
    // The dip beside a broad peak that needs a cut, so the fit has work to do either way.
    measure(&r, [&](double f) { return bandsDb({{centre, dipDb, dipQ}, {300, 5, 1}}, f); });
    const eqfit::result res = eqfit::fit(r);
    QVERIFY(res.ok());
    const size_t at = freqgrid::pointAtOrBelow(res.freqs, centre);
    const double lift = res.afterDb[at] - res.beforeDb[at];
    if (filled) {
        QVERIFY2(lift > 3.0, qPrintable(QString::number(lift)));
        QVERIFY(!res.narrowDip[at]);
        return;
    }
    QVERIFY(res.narrowDip[at]);
    QVERIFY2(lift <= 0.3, qPrintable(QString::number(lift)));
    for (const band &b : fittedBands(res))
        QVERIFY2(b.gain <= 0 || std::abs(std::log2(b.freq / centre)) > 1.0 / 3,
                 qPrintable(QStringLiteral("a boost of %1 dB at %2 Hz").arg(b.gain).arg(b.freq)));
    QVERIFY(res.after.maxOutsideDipsDb < res.after.maxDb);
}

void tst_eqfit::rangesHold_data()
{
    QTest::addColumn<eqfit::request>("req");
    // A response no set of bands can fully follow: deep wide holes, steep peaks, a slope.
    eqfit::request wild;
    measure(&wild, [](double f) {
        return bandsDb({{35, -14, 1}, {90, 14, 4}, {400, -12, 0.7}, {2500, 12, 8}, {9000, -15, 1}}, f) +
               2 * std::log2(f / 1000);
    });
    QTest::addRow("largest boost 6 dB") << wild;
    eqfit::request cutsOnly = wild;
    cutsOnly.maxBoostDb = 0;
    QTest::addRow("cuts only") << cutsOnly;
    eqfit::request small = wild;
    small.maxBoostDb = 3;
    small.rangeLowHz = 200;
    small.rangeHighHz = 5000;
    QTest::addRow("largest boost 3 dB, 200 Hz .. 5 kHz") << small;
    eqfit::request graphic = wild;
    graphic.mode = eqfit::bandMode::Graphic;
    QTest::addRow("graphic mode") << graphic;
    eqfit::request some = wild;
    for (int b = 0; b < 10; ++b) {
        some.usable[size_t(b)] = false;
        some.channel.peq[b] = paramfilter{1, 100.0f + 10 * b, 1.5f, 0.7f, 0};
    }
    some.channel.peq[3] = paramfilter{0, 37.5f, -2.5f, 3.3f, 0};
    QTest::addRow("ten bands kept as they are") << some;
}

void tst_eqfit::rangesHold()
{
    QFETCH(eqfit::request, req);
    const eqfit::result res = eqfit::fit(req);
    QVERIFY(res.ok());
    QVERIFY(res.bandsUsed > 0);
    const bool graphic = req.mode == eqfit::bandMode::Graphic;
    std::vector<band> fitted;
    for (int b = 0; b < kPeqBands; ++b) {
        const paramfilter &p = res.bands[size_t(b)];
        if (!req.usable[size_t(b)]) {
            QVERIFY(std::memcmp(&p, &req.channel.peq[b], sizeof p) == 0);
            continue;
        }
        QVERIFY(p.gain >= kBandGainMin && p.gain <= std::min(kBandGainMax, float(req.maxBoostDb)));
        QVERIFY(onSteps(p.gain));
        QVERIFY(p.q >= kBandQMin && p.q <= kBandQMax);
        QVERIFY(p.freq >= kBandFreqMin && p.freq <= kBandFreqMax);
        QVERIFY(p.enable == 0.0f || p.enable == 1.0f);
        QCOMPARE(p.type, 0.0f);
        if (graphic) {
            QCOMPARE(p.freq, geqFreqs[b]);
        } else if (p.gain != 0) {
            QCOMPARE(p.freq, std::round(p.freq));
            QVERIFY(onSteps(p.q));
            QVERIFY(p.freq >= std::floor(res.rangeLowHz) && p.freq <= std::ceil(res.rangeHighHz));
        }
        if (p.gain != 0)
            fitted.push_back({p.freq, p.gain, p.q});
    }
    // The bands together never boost past the largest boost, between the fit's points too.
    for (double f = res.rangeLowHz; f <= res.rangeHighHz; f *= std::exp2(1.0 / 200))
        QVERIFY2(bandsDb(fitted, f) <= req.maxBoostDb + 0.1,
                 qPrintable(QStringLiteral("%1 dB at %2 Hz").arg(bandsDb(fitted, f)).arg(f)));
}

void tst_eqfit::sameAnswer()
{
    eqfit::request r;
    measure(&r, [](double f) {
        return bandsDb({{60, 7, 5}, {130, -6, 6}, {900, 3, 1}, {3300, -18, 30}, {7000, 4, 2}}, f) +
               0.4 * std::sin(f / 37.0);
    });
    r.target = targetCurve::car();
    const eqfit::result a = eqfit::fit(r);
    const eqfit::result b = eqfit::fit(r);
    QVERIFY(a.ok());
    QVERIFY(std::memcmp(a.bands.data(), b.bands.data(), sizeof a.bands) == 0);
    QVERIFY(a.afterDb == b.afterDb);
    QCOMPARE(a.after.rmsDb, b.after.rmsDb);
}

void tst_eqfit::shapingIsNotFought()
{
    // A flat speaker behind crossovers and a lowered level needs no band: the target follows the
    // crossovers and sits at the channel's level.
    eqfit::request r;
    measure(&r, [](double) { return 0.0; });
    r.channel.volOut = -10;
    r.channel.hpf = paramfilter{4, 100, kXoverGain, familyCode(2), kHpfType};
    r.channel.lpf = paramfilter{4, 5000, kXoverGain, familyCode(2), kLpfType};
    const std::array<double, 2> range = eqfit::defaultRange(r.channel);
    QCOMPARE(range[0], 100.0);
    QCOMPARE(range[1], 5000.0);
    r.rangeLowHz = range[0];
    r.rangeHighHz = range[1];
    const eqfit::result res = eqfit::fit(r);
    QVERIFY(res.ok());
    QCOMPARE(res.bandsUsed, 0);
    QVERIFY(res.after.maxDb < 0.01);
    // Every band of the channel goes to 0 dB, keeping its place.
    for (int b = 0; b < kPeqBands; ++b) {
        QCOMPARE(res.bands[size_t(b)].gain, 0.0f);
        QCOMPARE(res.bands[size_t(b)].freq, r.channel.peq[b].freq);
    }
}

void tst_eqfit::filterFile()
{
    // Shelves and pass filters as a measurement program wrote them, fitted with the bands alone.
    std::vector<filterset::filter> file(4);
    file[0].type = kind::LowShelf;
    file[0].freq = 90;
    file[0].gainDb = 6;
    file[0].q = 0.7;
    file[1].type = kind::HighShelf;
    file[1].freq = 8000;
    file[1].gainDb = -4;
    file[1].slopeDbPerOctave = 6;
    file[2].type = kind::HighPass;
    file[2].freq = 25;
    file[2].q = 0.7;
    file[3].type = kind::Peaking;
    file[3].freq = 1000;
    file[3].gainDb = -3;
    file[3].q = 1.4;
    eqfit::request r;
    r.target = targetCurve::fromFilters(file);
    r.alignLevel = false;
    r.smoothing = smoothingWidth();
    const eqfit::result res = eqfit::fit(r);
    QVERIFY(res.ok());

    // The file's curve, computed here from the cookbook, and the fitted bands.
    auto fileDb = [](double f) {
        const double w = 2 * kPi * f / 48000;
        const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
        auto h = [&](double b0, double b1, double b2, double a0, double a1, double a2) {
            return 20 * std::log10(std::abs((b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2)));
        };
        double v = 0;
        { // low shelf 90 Hz, +6 dB, Q 0.7
            const double w0 = 2 * kPi * 90 / 48000, a = std::pow(10, 6.0 / 40), c = std::cos(w0);
            const double r2 = 2 * std::sqrt(a) * std::sin(w0) / 1.4;
            v += h(a * ((a + 1) - (a - 1) * c + r2), 2 * a * ((a - 1) - (a + 1) * c),
                   a * ((a + 1) - (a - 1) * c - r2), (a + 1) + (a - 1) * c + r2, -2 * ((a - 1) + (a + 1) * c),
                   (a + 1) + (a - 1) * c - r2);
        }
        { // high shelf 8 kHz, -4 dB, 6 dB an octave: S = 0.5
            const double w0 = 2 * kPi * 8000 / 48000, a = std::pow(10, -4.0 / 40), c = std::cos(w0);
            const double alpha = std::sin(w0) / 2 * std::sqrt((a + 1 / a) * (1 / 0.5 - 1) + 2);
            const double r2 = 2 * std::sqrt(a) * alpha;
            v += h(a * ((a + 1) + (a - 1) * c + r2), -2 * a * ((a - 1) + (a + 1) * c),
                   a * ((a + 1) + (a - 1) * c - r2), (a + 1) - (a - 1) * c + r2, 2 * ((a - 1) - (a + 1) * c),
                   (a + 1) - (a - 1) * c - r2);
        }
        { // high pass 25 Hz, Q 0.7
            const double w0 = 2 * kPi * 25 / 48000, c = std::cos(w0), alpha = std::sin(w0) / 1.4;
            v += h((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
        }
        { // peaking 1 kHz, -3 dB, Q 1.4
            const double w0 = 2 * kPi * 1000 / 48000, a = std::pow(10, -3.0 / 40), c = std::cos(w0);
            const double alpha = std::sin(w0) / 2.8;
            v += h(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
        }
        return v;
    };
    std::vector<double> deviation;
    for (double f : res.freqs)
        deviation.push_back(bandsDb(fittedBands(res), f) - fileDb(f));
    const stats s = deviationOf(deviation, false);
    QVERIFY2(std::abs(s.rms - res.after.rmsDb) < 0.01,
             qPrintable(QStringLiteral("%1 vs %2").arg(s.rms).arg(res.after.rmsDb)));
    QVERIFY2(std::abs(s.max - res.after.maxDb) < 0.01,
             qPrintable(QStringLiteral("%1 vs %2").arg(s.max).arg(res.after.maxDb)));
    // Between the fit's points the deviation is no larger to speak of.
    for (double f = 20; f <= 20000; f *= std::exp2(1.0 / 300))
        QVERIFY(std::abs(bandsDb(fittedBands(res), f) - fileDb(f)) <= res.after.maxDb + 0.05);
    QVERIFY2(res.after.maxDb < 1.0, qPrintable(QString::number(res.after.maxDb)));
}

void tst_eqfit::refused_data()
{
    QTest::addColumn<eqfit::request>("req");
    QTest::addColumn<eqfit::problem>("problem");
    eqfit::request good;
    measure(&good, [](double f) { return bandDb(500, 5, 2, f); });
    for (int b = 0; b < kPeqBands; ++b)
        good.channel.peq[b].gain = float(b % 5) - 2;

    eqfit::request falling = good;
    std::swap(falling.freqs[10], falling.freqs[11]);
    QTest::addRow("falling frequencies") << falling << eqfit::problem::BadMeasurement;
    eqfit::request nan = good;
    nan.db[5] = std::numeric_limits<double>::quiet_NaN();
    QTest::addRow("a level that is no number") << nan << eqfit::problem::BadMeasurement;
    eqfit::request narrow = good;
    narrow.rangeLowHz = 1000;
    narrow.rangeHighHz = 1100;
    QTest::addRow("a range of a seventh of an octave") << narrow << eqfit::problem::BadRange;
    eqfit::request beside = good;
    beside.freqs.erase(beside.freqs.begin(), beside.freqs.begin() + 700);
    beside.db.erase(beside.db.begin(), beside.db.begin() + 700);
    beside.rangeHighHz = 150;
    QTest::addRow("a range beside the measurement") << beside << eqfit::problem::NoOverlap;
    eqfit::request none = good;
    none.usable.fill(false);
    QTest::addRow("no band to use") << none << eqfit::problem::NoBands;
    eqfit::request gap = good;
    gap.mode = eqfit::bandMode::Graphic;
    gap.rangeLowHz = 12500;
    gap.rangeHighHz = 15900;
    QTest::addRow("no graphic band in the range") << gap << eqfit::problem::NoBands;
    eqfit::request boost = good;
    boost.maxBoostDb = std::numeric_limits<double>::quiet_NaN();
    QTest::addRow("a largest boost that is no number") << boost << eqfit::problem::BadRequest;
    eqfit::request target = good;
    target.target.type = targetCurve::kind::Points;
    QTest::addRow("a target without points") << target << eqfit::problem::BadRequest;
}

void tst_eqfit::refused()
{
    QFETCH(eqfit::request, req);
    QFETCH(eqfit::problem, problem);
    const eqfit::result res = eqfit::fit(req);
    QCOMPARE(res.error, problem);
    // Nothing is lost: the bands come back as they were.
    QVERIFY(std::memcmp(res.bands.data(), req.channel.peq, sizeof res.bands) == 0);
}

SORVANTI_TEST_GUILESS_MAIN(tst_eqfit)
#include "tst_eqfit.moc"
