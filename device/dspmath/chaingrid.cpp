/*
 * Builds the frequency lists that filter responses are evaluated on. Both factories check their
 * range, compute rising frequencies and pass them to the constructor, which tabulates cosines and
 * sines for two sampling rates. The range lookup then relies on that rising order for its binary
 * searches.
 */
#include "dspmath/chaingrid.h"

#include "dspmath/filtermath.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Forgives the rounding of 2^(k/n) so a grid asked to end at a grid frequency includes it.
constexpr double kEdgeSlack = 1e-9;

bool soundRange(double low, double high)
{
    // Without the finite test an infinite high would pass both comparisons.
    return std::isfinite(low) && std::isfinite(high) && low > 0 && high > low;
}
} // namespace

chainGrid::chainGrid(std::vector<double> hz) : m_hz(std::move(hz))
{
    const std::size_t n = m_hz.size();
    m_cosLow.resize(n);
    m_sinLow.resize(n);
    m_cosHigh.resize(n);
    m_sinHigh.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double wLow = 2 * kPi * m_hz[i] / kFsLow;
        const double wHigh = 2 * kPi * m_hz[i] / kFsHigh;
        m_cosLow[i] = std::cos(wLow);
        m_sinLow[i] = std::sin(wLow);
        m_cosHigh[i] = std::cos(wHigh);
        m_sinHigh[i] = std::sin(wHigh);
    }
}

chainGrid chainGrid::logSpaced(double low, double high, int count)
{
    if (count < 2 || !soundRange(low, high))
        return chainGrid();
    std::vector<double> hz(static_cast<std::size_t>(count));
    const double span = std::log(high / low);
    for (int i = 0; i < count; ++i)
        hz[std::size_t(i)] = low * std::exp(span * i / (count - 1));
    // Going through log and exp can miss high by a rounding error, so the end is set exactly.
    hz.back() = high;
    return chainGrid(std::move(hz));
}

chainGrid chainGrid::perOctave(double low, double high, int pointsPerOctave)
{
    if (pointsPerOctave < 1 || !soundRange(low, high))
        return chainGrid();
    const double n = pointsPerOctave;
    // Rounds inward: 20 Hz at 24 points gives 24 * log2(0.02) = -135.45, so kLow is -135, about
    // 20.26 Hz.
    const int kLow = int(std::ceil(n * std::log2(low / kChainOctaveAnchorHz) - kEdgeSlack));
    const int kHigh = int(std::floor(n * std::log2(high / kChainOctaveAnchorHz) + kEdgeSlack));
    std::vector<double> hz;
    for (int k = kLow; k <= kHigh; ++k)
        hz.push_back(kChainOctaveAnchorHz * std::exp2(k / n));
    return chainGrid(std::move(hz));
}

void chainGrid::range(double low, double high, std::size_t *first, std::size_t *last) const
{
    *first = std::size_t(std::lower_bound(m_hz.begin(), m_hz.end(), low) - m_hz.begin());
    *last = std::size_t(std::upper_bound(m_hz.begin(), m_hz.end(), high) - m_hz.begin());
    // With low above high the two searches can cross; this makes the result empty instead.
    if (*last < *first)
        *last = *first;
}
