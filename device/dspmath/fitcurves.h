#pragma once

// The curves the EQ fit works on, made from a measurement on the fit's grid: the smoothed curve that is
// fitted, shown and judged, and where its narrow dips lie (see eqfit.h).

#include "dspmath/smoothing.h"

#include <vector>

struct fitCurves {
    std::vector<double> freqs;    // the grid, evenly spaced on the log axis
    std::vector<double> smoothed; // the measurement at the chosen smoothing
    std::vector<bool> dipCore;    // the bottoms of narrow dips: more than the dip threshold below the rim
    std::vector<bool> dipSpoilt;  // points whose smoothed value a narrow dip pulls down (the core and
                                  // half a smoothing window either side)

    // A measurement (empty: a flat line) on `grid`, whose spacing is pointsPerOctave. A narrow dip is
    // deeper than dipDb below the lower of its rims (the highest points two smoothing windows to either
    // side) and, at half its depth, narrower than the smoothing window.
    static fitCurves make(const std::vector<double> &freqs, const std::vector<double> &db,
                          std::vector<double> grid, double pointsPerOctave, const smoothingWidth &width,
                          double dipDb);
};
