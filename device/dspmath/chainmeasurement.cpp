#include "dspmath/chainmeasurement.h"

#include "dspmath/radix2fft.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
const double kNeperPerDb = std::log(10.0) / 20;
// The arrival search: at most this many points (spread evenly in log frequency, so their spacing has
// no period that could fake a second peak), in steps no longer than this, and never longer than an
// eighth of the shortest period in the band.
constexpr std::size_t kSearchPoints = 512;
constexpr double kSearchStepMs = 0.01;
constexpr double kSearchStepsPerCycle = 8;
// The shortest step the search takes: a measurement that reaches far past the audio band is searched as
// finely as one that ends here, so its length never sets the cost.
constexpr double kSearchFinestHz = 24000.0;

double wrapped(double rad)
{
    return rad - 2 * kPi * std::round(rad / (2 * kPi));
}

// The level at f, linear in log frequency between the measured points. `from` is where the previous
// call's segment began, so rising frequencies walk the table once.
double levelBetween(const std::vector<double> &hz, const std::vector<double> &db, double f, std::size_t *from)
{
    std::size_t k = *from;
    while (k + 2 < hz.size() && hz[k + 1] <= f)
        ++k;
    *from = k;
    const double t = std::log(f / hz[k]) / std::log(hz[k + 1] / hz[k]);
    return db[k] + t * (db[k + 1] - db[k]);
}

// The level anywhere, for the minimum phase: measured within the range; beyond it a roll-off goes on
// (see the header). Holding at once would read a speaker's roll-off below the first measured point as
// flat, and bend the phase by tens of degrees well inside the range; a level that rises toward an end
// is no roll-off, and going on with it would invent a boost.
class extendedLevel {
public:
    extendedLevel(const std::vector<double> &hz, const std::vector<double> &db) : m_hz(hz), m_db(db)
    {
        std::size_t k = 0;
        const double span = std::min(kSlopeSpan, hz.back() / hz.front());
        m_lowSlope = std::max(0.0, slope(db.front(), levelBetween(hz, db, hz.front() * span, &k), span));
        k = 0;
        m_highSlope = std::min(0.0, slope(levelBetween(hz, db, hz.back() / span, &k), db.back(), span));
    }
    double at(double f)
    {
        if (f <= m_hz.front())
            return m_db.front() - m_lowSlope * octaves(m_hz.front() / std::max(f, kTiny));
        if (f >= m_hz.back())
            return m_db.back() + m_highSlope * octaves(f / m_hz.back());
        return levelBetween(m_hz, m_db, f, &m_from);
    }

private:
    static constexpr double kSlopeSpan = 1.4142135623730951; // half an octave
    static constexpr double kMaxSlope = 48.0;                // dB per octave: the steepest crossover
    static constexpr double kTiny = 1e-300;
    static double slope(double dbLow, double dbHigh, double ratio)
    {
        return std::clamp((dbHigh - dbLow) / std::log2(ratio), -kMaxSlope, kMaxSlope);
    }
    static double octaves(double ratio) { return std::min(std::log2(ratio), kMinimumPhaseExtendOctaves); }
    const std::vector<double> &m_hz, &m_db;
    double m_lowSlope = 0, m_highSlope = 0;
    std::size_t m_from = 0;
};

std::vector<double> amplitudes(const std::vector<double> &db)
{
    std::vector<double> w(db.size());
    for (std::size_t k = 0; k < db.size(); ++k)
        w[k] = std::pow(10.0, db[k] / 20);
    return w;
}

// Indices of [first, last) at least a fixed frequency ratio apart, so at most about kSearchPoints.
std::vector<std::size_t> spread(const std::vector<double> &hz, std::size_t first, std::size_t last)
{
    std::vector<std::size_t> picked;
    const double ratio = std::pow(hz[last - 1] / hz[first], 1.0 / double(kSearchPoints));
    for (std::size_t k = first; k < last; ++k)
        if (picked.empty() || hz[k] >= hz[picked.back()] * ratio)
            picked.push_back(k);
    return picked;
}

// The delay in seconds that best straightens the phases of [first, last): the t that maximises
// |sum w e^{j(phase + 2 pi f t)}|, searched from kArrivalSearchLowMs to kArrivalSearchHighMs. Also
// gives the angle of that sum, the phase left once the delay is out.
double coherentDelay(const std::vector<double> &hz, const std::vector<double> &rad,
                     const std::vector<double> &w, std::size_t first, std::size_t last, double *centre)
{
    const std::vector<std::size_t> pts = spread(hz, first, last);
    const double low = kArrivalSearchLowMs / 1000, high = kArrivalSearchHighMs / 1000;
    const double step =
        std::min(kSearchStepMs / 1000, 1 / (kSearchStepsPerCycle * std::min(hz[last - 1], kSearchFinestHz)));
    const long steps = long(std::ceil((high - low) / step));
    std::vector<cplx> p(pts.size()), turn(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const std::size_t k = pts[i];
        p[i] = std::polar(w[k], rad[k] + 2 * kPi * hz[k] * low);
        turn[i] = std::polar(1.0, 2 * kPi * hz[k] * step);
    }
    double best = -1, bestDelay = 0;
    cplx bestSum;
    for (long s = 0; s <= steps; ++s) {
        cplx sum(0, 0);
        for (std::size_t i = 0; i < p.size(); ++i) {
            sum += p[i];
            p[i] *= turn[i];
        }
        if (std::norm(sum) > best) {
            best = std::norm(sum);
            bestDelay = low + double(s) * step;
            bestSum = sum;
        }
    }
    *centre = std::arg(bestSum);
    return bestDelay;
}

// The delay refined by a weighted least-squares line through what the coarse delay leaves of the phase,
// each point wrapped around the common angle (so an inverted speaker's half turn needs no unwrapping).
double refinedDelay(const std::vector<double> &hz, const std::vector<double> &rad,
                    const std::vector<double> &w, std::size_t first, std::size_t last, double delay,
                    double centre)
{
    double sw = 0, sf = 0, sr = 0, sff = 0, sfr = 0;
    for (std::size_t k = first; k < last; ++k) {
        const double r = wrapped(rad[k] + 2 * kPi * hz[k] * delay - centre);
        sw += w[k];
        sf += w[k] * hz[k];
        sr += w[k] * r;
        sff += w[k] * hz[k] * hz[k];
        sfr += w[k] * hz[k] * r;
    }
    const double det = sw * sff - sf * sf;
    if (!(std::abs(det) > 0))
        return delay;
    const double slope = (sw * sfr - sf * sr) / det;
    return delay - slope / (2 * kPi);
}

} // namespace

measuredProblem checkMeasured(const measuredCurve &m)
{
    const std::size_t n = m.hz.size();
    if (n < 2)
        return measuredProblem::TooFewPoints;
    if (m.db.size() != n || (!m.deg.empty() && m.deg.size() != n))
        return measuredProblem::SizesDiffer;
    for (std::size_t k = 0; k < n; ++k) {
        if (!std::isfinite(m.hz[k]) || !(std::abs(m.db[k]) <= kMeasuredDbLimit) ||
            (!m.deg.empty() && !std::isfinite(m.deg[k])))
            return measuredProblem::BadNumber;
        if (!(m.hz[k] > (k ? m.hz[k - 1] : 0.0)))
            return measuredProblem::NotRising;
    }
    return measuredProblem::None;
}

std::vector<double> minimumPhaseDegrees(const std::vector<double> &hz, const std::vector<double> &db)
{
    measuredCurve m;
    m.hz = hz;
    m.db = db;
    if (checkMeasured(m) != measuredProblem::None)
        return {};
    const std::size_t n = kMinimumPhaseFftSize, half = n / 2;
    const double nyquist = std::max(kMinimumPhaseNyquistHz, hz.back());
    // The log magnitude around the whole circle (real and even), to its real cepstrum.
    std::vector<cplx> x(n);
    extendedLevel level(hz, db);
    for (std::size_t k = 0; k <= half; ++k) {
        const double lnA = level.at(nyquist * double(k) / double(half)) * kNeperPerDb;
        x[k] = lnA;
        if (k > 0 && k < half)
            x[n - k] = lnA;
    }
    fftInPlace(&x, true);
    // Folding the cepstrum onto its causal half makes the log spectrum of the minimum-phase system;
    // its imaginary part is the phase.
    for (std::size_t k = 1; k < half; ++k) {
        x[k] = 2 * x[k].real();
        x[n - k] = 0;
    }
    x[0] = x[0].real();
    x[half] = x[half].real();
    fftInPlace(&x, false);
    std::vector<double> deg(hz.size());
    for (std::size_t i = 0; i < hz.size(); ++i) {
        const double pos = hz[i] / nyquist * double(half);
        const std::size_t k = std::min(std::size_t(pos), half - 1);
        const double t = pos - double(k);
        deg[i] = (x[k].imag() + t * (x[k + 1].imag() - x[k].imag())) * 180 / kPi;
    }
    return deg;
}

gridMeasurement measuredOnGrid(const measuredCurve &m, const chainGrid &grid)
{
    gridMeasurement out;
    out.values.assign(grid.size(), cplx(0, 0));
    out.problem = checkMeasured(m);
    if (out.problem != measuredProblem::None)
        return out;
    const std::vector<double> &hz = m.hz;
    const std::size_t n = hz.size();
    out.minimumPhase = m.deg.empty();
    const std::vector<double> deg = out.minimumPhase ? minimumPhaseDegrees(hz, m.db) : m.deg;
    std::vector<double> rad(n);
    for (std::size_t k = 0; k < n; ++k)
        rad[k] = deg[k] * kPi / 180;
    // What is left once the best delay is out turns slowly, so it unwraps even where a late arrival
    // turns the raw phase by more than half a turn from one measured point to the next.
    double centre = 0;
    const double delay = coherentDelay(hz, rad, amplitudes(m.db), 0, n, &centre);
    std::vector<double> rest(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double r = wrapped(rad[k] + 2 * kPi * hz[k] * delay);
        rest[k] = k == 0 ? r : rest[k - 1] + wrapped(r - rest[k - 1]);
    }
    grid.range(hz.front(), hz.back(), &out.first, &out.last);
    std::size_t k = 0;
    for (std::size_t i = out.first; i < out.last; ++i) {
        const double f = grid.hz(i);
        while (k + 2 < n && hz[k + 1] <= f)
            ++k;
        const double tLog = std::log(f / hz[k]) / std::log(hz[k + 1] / hz[k]);
        const double tLin = (f - hz[k]) / (hz[k + 1] - hz[k]);
        const double db = m.db[k] + tLog * (m.db[k + 1] - m.db[k]);
        const double phase = rest[k] + tLin * (rest[k + 1] - rest[k]) - 2 * kPi * f * delay;
        out.values[i] = std::polar(std::pow(10.0, db / 20), phase);
    }
    return out;
}

arrivalTime arrivalTimeOf(const measuredCurve &m, double lowHz, double highHz)
{
    arrivalTime out;
    out.problem = checkMeasured(m);
    if (out.problem != measuredProblem::None)
        return out;
    if (std::isfinite(m.headerDelayMs)) {
        out.ms = m.headerDelayMs;
        out.fromHeader = true;
        return out;
    }
    if (m.deg.empty()) {
        out.problem = measuredProblem::NoTiming;
        return out;
    }
    const std::vector<double> &hz = m.hz;
    const std::size_t first = std::size_t(std::lower_bound(hz.begin(), hz.end(), lowHz) - hz.begin());
    const std::size_t last = std::size_t(std::upper_bound(hz.begin(), hz.end(), highHz) - hz.begin());
    if (!(lowHz < highHz) || !(last >= first + std::size_t(kArrivalMinPoints))) {
        out.problem = measuredProblem::NarrowBand;
        return out;
    }
    const std::vector<double> minimum = minimumPhaseDegrees(hz, m.db);
    std::vector<double> excess(hz.size());
    for (std::size_t k = 0; k < hz.size(); ++k)
        excess[k] = (m.deg[k] - minimum[k]) * kPi / 180;
    const std::vector<double> w = amplitudes(m.db);
    double centre = 0;
    const double coarse = coherentDelay(hz, excess, w, first, last, &centre);
    out.ms = refinedDelay(hz, excess, w, first, last, coarse, centre) * 1000;
    return out;
}
