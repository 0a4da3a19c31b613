#include "dspmath/fitcurves.h"

#include <algorithm>
#include <cmath>

namespace {

// How far to either side of a dip its rims are looked for, in smoothing windows: far enough to reach
// the crests of a comb whose dips are as wide as the window.
constexpr int kRimReach = 2;

// How many grid points half the smoothing window spans at each point.
std::vector<int> halfWindows(const std::vector<double> &grid, double pointsPerOctave, const smoothingWidth &w)
{
    std::vector<int> h(grid.size());
    for (size_t i = 0; i < grid.size(); ++i)
        h[i] = int(std::lround(w.at(grid[i]) * pointsPerOctave / 2));
    return h;
}

// The bottoms of the narrow dips of `fine` (see fitCurves::make).
std::vector<bool> narrowDips(const std::vector<double> &fine, const std::vector<int> &h, double dipDb)
{
    const int n = int(fine.size());
    std::vector<bool> core(fine.size(), false);
    // The stretch around i whose points lie below `level`.
    auto span = [&fine, n](int i, double level, int *lo, int *hi) {
        *lo = i;
        *hi = i;
        while (*lo > 0 && fine[size_t(*lo - 1)] < level)
            --*lo;
        while (*hi + 1 < n && fine[size_t(*hi + 1)] < level)
            ++*hi;
    };
    for (int i = 1; i + 1 < n; ++i) {
        const double bottom = fine[size_t(i)];
        const int window = 2 * h[size_t(i)];
        // A local minimum (the first point of a flat bottom).
        if (window == 0 || !(bottom < fine[size_t(i - 1)] && bottom <= fine[size_t(i + 1)]))
            continue;
        double left = bottom, right = bottom;
        for (int j = std::max(0, i - kRimReach * window); j < i; ++j)
            left = std::max(left, fine[size_t(j)]);
        for (int j = i + 1; j <= std::min(n - 1, i + kRimReach * window); ++j)
            right = std::max(right, fine[size_t(j)]);
        const double rim = std::min(left, right);
        const double depth = rim - bottom;
        if (!(depth > dipDb))
            continue;
        int lo = 0, hi = 0;
        span(i, bottom + depth / 2, &lo, &hi);
        if (hi - lo + 1 >= window)
            continue; // as wide as the window at half its depth: a dip the bands may fill
        span(i, rim - dipDb, &lo, &hi);
        for (int j = lo; j <= hi; ++j)
            core[size_t(j)] = true;
    }
    return core;
}

} // namespace

fitCurves fitCurves::make(const std::vector<double> &freqs, const std::vector<double> &db,
                          std::vector<double> grid, double pointsPerOctave, const smoothingWidth &width,
                          double dipDb)
{
    fitCurves c;
    const size_t n = grid.size();
    c.freqs = std::move(grid);
    c.dipCore.assign(n, false);
    c.dipSpoilt.assign(n, false);
    if (freqs.empty()) {
        c.smoothed.assign(n, 0.0);
        return c;
    }
    c.smoothed = smoothing::smoothDb(freqs, db, c.freqs, width);
    if (width.none())
        return c; // no window, so no dip is narrower than it

    // The measurement averaged over each grid cell: fine enough to see a dip, free of a dense
    // measurement's point-to-point noise.
    smoothingWidth cell;
    cell.octaves = 1.0 / pointsPerOctave;
    const std::vector<double> fine = smoothing::smoothDb(freqs, db, c.freqs, cell);
    const std::vector<int> h = halfWindows(c.freqs, pointsPerOctave, width);
    c.dipCore = narrowDips(fine, h, dipDb);
    const int count = int(n);
    for (int i = 0; i < count; ++i)
        for (int j = std::max(0, i - h[size_t(i)]); j <= std::min(count - 1, i + h[size_t(i)]); ++j)
            if (c.dipCore[size_t(j)]) {
                c.dipSpoilt[size_t(i)] = true;
                break;
            }
    return c;
}
