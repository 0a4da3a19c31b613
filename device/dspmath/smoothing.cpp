#include "dspmath/smoothing.h"

#include "dspmath/freqgrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Levels beyond these are no measurement; clamping them keeps the powers finite.
constexpr double kLowestDb = -300.0;
constexpr double kHighestDb = 300.0;
// Below this share of the running total, a window's integral taken as a difference of two running totals
// may have lost more than a millionth of itself to rounding; such a window is summed point by point.
constexpr double kTrustedShare = 1e-10;

double power(double db)
{
    return std::pow(10.0, std::clamp(db, kLowestDb, kHighestDb) / 10.0);
}

// The measurement as power over x = log2 f, with running integrals, so that the average over any window is
// the difference of two integrals, each found by a binary search.
class powerCurve {
public:
    powerCurve(const std::vector<double> &freqs, const std::vector<double> &db)
        : m_x(freqs.size()), m_p(freqs.size()), m_running(freqs.size())
    {
        for (size_t i = 0; i < freqs.size(); ++i) {
            m_x[i] = std::log2(freqs[i]);
            m_p[i] = power(db[i]);
        }
        for (size_t i = 1; i < freqs.size(); ++i)
            m_running[i] = m_running[i - 1] + segment(i - 1, m_x[i - 1], m_x[i]);
    }

    double first() const { return m_x.front(); }
    double last() const { return m_x.back(); }

    // Mean power over [a, b], a < b, both within the curve's span.
    double mean(double a, double b) const
    {
        const size_t ka = segmentOf(a), kb = segmentOf(b);
        double total = upTo(kb, b) - upTo(ka, a);
        if (!(total > m_running[kb] * kTrustedShare)) {
            // A quiet stretch beside loud ones: sum it directly, where the digits are.
            total = ka == kb ? segment(ka, a, b) : segment(ka, a, m_x[ka + 1]) + segment(kb, m_x[kb], b);
            for (size_t k = ka + 1; k < kb; ++k)
                total += segment(k, m_x[k], m_x[k + 1]);
        }
        return std::max(0.0, total / (b - a));
    }

private:
    // The segment [x_k, x_k+1] that holds x (the last segment for the end point).
    size_t segmentOf(double x) const
    {
        const size_t k = size_t(std::upper_bound(m_x.begin(), m_x.end(), x) - m_x.begin());
        return std::min(k == 0 ? 0 : k - 1, m_x.size() - 2);
    }
    double at(size_t k, double x) const
    {
        const double span = m_x[k + 1] - m_x[k];
        const double t = span > 0 ? (x - m_x[k]) / span : 0.0;
        return m_p[k] + t * (m_p[k + 1] - m_p[k]);
    }
    // The exact integral of the straight line of segment k between a and b.
    double segment(size_t k, double a, double b) const { return (b - a) * (at(k, a) + at(k, b)) / 2; }
    double upTo(size_t k, double x) const { return m_running[k] + segment(k, m_x[k], x); }

    std::vector<double> m_x, m_p, m_running;
};

} // namespace

double smoothingWidth::at(double f) const
{
    const double w = octavesAbove >= 0 && f > kCornerHz ? octavesAbove : octaves;
    return w > 0 ? std::min(w, kWidest) : kNone;
}

bool smoothingWidth::none() const
{
    return at(0.0) == kNone && at(kCornerHz * 2) == kNone;
}

namespace smoothing {

std::vector<double> smoothDb(const std::vector<double> &freqs, const std::vector<double> &db,
                             const std::vector<double> &at, const smoothingWidth &width)
{
    if (freqs.empty() || freqs.size() != db.size())
        return {};
    if (width.none() || freqs.size() == 1)
        return freqgrid::interpolate(freqs, db, at);
    const std::vector<double> plain = freqgrid::interpolate(freqs, db, at);
    const powerCurve curve(freqs, db);
    std::vector<double> out(at.size());
    for (size_t i = 0; i < at.size(); ++i) {
        const double half = width.at(at[i]) / 2;
        const double x = std::log2(at[i]);
        const double a = std::max(x - half, curve.first());
        const double b = std::min(x + half, curve.last());
        if (!(b > a)) {
            // No width here, or a window that misses the measurement: the plain value.
            out[i] = plain[i];
            continue;
        }
        const double mean = curve.mean(a, b);
        out[i] = mean > 0 ? 10.0 * std::log10(mean) : kLowestDb;
    }
    return out;
}

} // namespace smoothing
