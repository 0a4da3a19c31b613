#pragma once

// What the EQ graph draws for a channel with a measurement, as values per plot column (any rising
// frequencies): the measured response smoothed and placed on the graph's 0 dB line, the target, and what
// the listener hears (the measurement plus the channel's level, bands and crossovers).
//
// A measurement's level is arbitrary (microphone gain, the program's reference), so the graph places it:
// the mean of its smoothed level between kNormLowHz and kNormHighHz sits at 0 dB, and the user may move
// it from there by an offset. The mean is taken on a log-frequency grid, so a dense export weighs its
// treble no more than its bass. A measurement that does not reach that span is placed by the mean of what
// it covers. Columns outside the measured span hold NaN: nothing is drawn where nothing was measured.
//
// The predicted curve is recomputed on every edit and costs one addition per column: the measured
// columns are made once per measurement, smoothing, offset or plot width.

#include "dspmath/smoothing.h"
#include "dspmath/targetcurve.h"

#include <vector>

namespace measurementplot {

constexpr double kNormLowHz = 200.0;
constexpr double kNormHighHz = 2000.0;
// The grid the normalising mean is taken on.
constexpr double kNormPointsPerOctave = 48.0;
// The offset the user may give, either way.
constexpr double kMaxOffsetDb = 30.0;

// The level that the normalisation moves to 0 dB: the smoothed measurement's mean over kNormLowHz ..
// kNormHighHz (or over its whole span when it misses that). 0 for an empty or unsound measurement.
double referenceDb(const std::vector<double> &freqs, const std::vector<double> &db,
                   const smoothingWidth &width);

// The measurement smoothed, normalised and offset (held to kMaxOffsetDb), at each column frequency;
// NaN outside the measured span. Empty when the measurement is unsound (see eqfit's rules).
std::vector<float> measuredColumns(const std::vector<double> &freqs, const std::vector<double> &db,
                                   const std::vector<double> &columns, const smoothingWidth &width,
                                   double offsetDb);

// The target at each column, placed so that its own mean over kNormLowHz .. kNormHighHz is 0 dB: the
// shape to compare with the normalised measurement.
std::vector<float> targetColumns(const targetCurve &target, const std::vector<double> &columns);

// predicted[i] = measured[i] + levelDb + channel[i] * toDb over the shorter of the inputs (the channel's
// bands and crossovers as the graph sums them, in its own units); NaN stays NaN.
void predictedColumns(const std::vector<float> &measured, const float *channel, int channelCount, float toDb,
                      double levelDb, std::vector<float> *predicted);

} // namespace measurementplot
