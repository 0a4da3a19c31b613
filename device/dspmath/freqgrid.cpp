/*
 * Builds logarithmically spaced frequency grids and reads curves between their points, linearly
 * over log frequency. The lookup is a binary search, so frequencies must ascend; soundCurve tests
 * that, whereas interpolate checks only for emptiness and matching sizes.
 */
#include "dspmath/freqgrid.h"

#include <algorithm>
#include <cmath>

namespace freqgrid {

std::vector<double> logGrid(double lo, double hi, double pointsPerOctave)
{
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo > 0) || !(hi > lo) || !(pointsPerOctave > 0))
        return {};
    const double octaves = std::log2(hi / lo);
    const double perOctave = std::min(pointsPerOctave, kMaxPointsPerOctave);
    // Rounding up keeps the spacing at least as fine as perOctave: 100 to 300 Hz at 2 per octave
    // is 3.17, so 4 steps and 5 points. The 1e-9 stops rounding error from adding a step to a
    // whole number.
    const size_t steps = std::max<size_t>(1, size_t(std::ceil(octaves * perOctave - 1e-9)));
    std::vector<double> grid(steps + 1);
    for (size_t i = 0; i <= steps; ++i)
        grid[i] = lo * std::exp2(octaves * double(i) / double(steps));
    // Rounding must not leave the last point a hair off the bound someone asked for.
    grid.back() = hi;
    return grid;
}

size_t pointAtOrBelow(const std::vector<double> &freqs, double f)
{
    // For 100, 200, 400 and f = 200, above is the 400, so the result is 1. Below the first point,
    // or with no points, it is 0.
    const auto above = std::upper_bound(freqs.begin(), freqs.end(), f);
    return above == freqs.begin() ? 0 : size_t(above - freqs.begin()) - 1;
}

std::vector<double> interpolate(const std::vector<double> &freqs, const std::vector<double> &values,
                                const std::vector<double> &at)
{
    if (freqs.empty() || freqs.size() != values.size())
        return {};
    std::vector<double> out(at.size());
    const size_t last = freqs.size() - 1;
    for (size_t i = 0; i < at.size(); ++i) {
        const double f = at[i];
        // NaN also lands here. A single-point curve always leaves through one of these two exits,
        // so last - 1 below cannot wrap.
        if (!(f > freqs.front())) {
            out[i] = values.front();
            continue;
        }
        if (!(f < freqs.back())) {
            out[i] = values.back();
            continue;
        }
        const size_t k = std::min(pointAtOrBelow(freqs, f), last - 1);
        const double t = std::log(f / freqs[k]) / std::log(freqs[k + 1] / freqs[k]);
        out[i] = values[k] + t * (values[k + 1] - values[k]);
    }
    return out;
}

bool soundCurve(const std::vector<double> &freqs, const std::vector<double> &values)
{
    if (freqs.size() != values.size())
        return false;
    for (size_t i = 0; i < freqs.size(); ++i) {
        if (!std::isfinite(freqs[i]) || !(freqs[i] > 0) || !std::isfinite(values[i]))
            return false;
        // Equal neighbours fail too, since interpolate would divide by log(1) = 0.
        if (i > 0 && !(freqs[i] > freqs[i - 1]))
            return false;
    }
    return true;
}

} // namespace freqgrid
