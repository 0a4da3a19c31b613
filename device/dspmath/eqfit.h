#pragma once

// The EQ fit: a channel's 31 bands chosen so that what the listener hears (a measurement plus the
// channel's level, bands and crossovers, as the amplifier applies them) comes as near to a target as
// the bands allow.
//
// How it goes:
//  1. The measurement is smoothed (fractional octaves, over power) onto a grid of kPointsPerOctave
//     points an octave across the range. Narrow dips are found on the lightly smoothed curve: a dip
//     deeper than kNarrowDipDb below its rims that is narrower than the smoothing window at half its
//     depth. Such a dip is a cancellation that no EQ fills and a tuner never boosts into: its bottom
//     does not count in the fit, and no band that boosts may be centred on it.
//  2. The target is placed on the channel's level and, unless asked otherwise, follows the channel's
//     crossovers, so that the bands never fight the slopes the crossovers are meant to make. With
//     `alignLevel` (a measurement: its level is arbitrary) the target floats to the curve's mean away
//     from the bottoms of narrow dips; without it (a filter set) its level is absolute.
//  3. Greedy placement: a peaking band at the largest deviation (peaks before dips: a dip counts only
//     kBoostPreference of its size, so cuts win where both would do), its Q from the feature's width,
//     searched alone; every few bands a joint search of every band's frequency, gain and Q within the
//     ranges (bandsolver). It stops when the largest deviation left is below kGoodEnoughDb or the
//     bands run out; bands whose gain ends near 0 are dropped. These searches use every other grid
//     point; a few last steps use them all.
//  4. The bands are snapped to the steps the amplifier's editors store (whole hertz, 0.1 dB, Q in
//     tenths) and polished on those steps with the exact single-precision model of the graph
//     (magnitudeGrid), so that the reported curves are what the graph will draw. The bands' own sum is
//     held at or below the largest boost everywhere, and at or below 0 dB over a narrow dip.
// The same request always gives the same answer: no randomness, no time limits, one thread.
//
// In the graphic mode the bands keep their fixed frequencies (geqFreqs) and Q; only gains move.

#include "dspmath/smoothing.h"
#include "dspmath/targetcurve.h"
#include "usbctrl/tvamparam.h"

#include <array>
#include <vector>

namespace eqfit {

constexpr double kPointsPerOctave = 48.0;
constexpr double kDefaultMaxBoostDb = 6.0;
constexpr double kNarrowDipDb = 3.0;
constexpr double kBoostPreference = 0.75;
constexpr double kGoodEnoughDb = 0.3;
// The range must span at least this much of the measurement.
constexpr double kMinRangeOctaves = 1.0 / 3.0;
// The steps the band editors store: whole hertz, tenths of a dB, tenths of Q.
constexpr double kFreqStepHz = 1.0;
constexpr double kGainStepDb = 0.1;
constexpr double kQStep = 0.1;
// The Q a graphic-mode band takes when its record holds none that is sound (the mode's own Q).
constexpr float kGraphicQ = 2.0f;

enum class bandMode { Parametric, Graphic };

struct request {
    std::vector<double> freqs, db; // the measurement; both empty for a flat line (fitting to a filter set)
    targetCurve target;
    double rangeLowHz = 20.0;
    double rangeHighHz = 20000.0;
    double maxBoostDb = kDefaultMaxBoostDb; // 0 .. 12, taken down to a step of 0.1 dB
    smoothingWidth smoothing{smoothingWidth::kSixth};
    bandMode mode = bandMode::Parametric;
    std::array<bool, kPeqBands> usable; // bands the fit may set; the others stay as they are
    tvam_outchn channel;                // level, current bands, crossovers, bypass
    bool alignLevel = true;             // false: the target's level is absolute (a filter set)
    bool targetFollowsCrossovers = true;

    request();
};

enum class problem {
    None,
    BadMeasurement, // frequencies not rising and positive, levels not finite, lengths that differ
    BadRange,       // not finite, or less than kMinRangeOctaves within 20 Hz .. 20 kHz
    NoOverlap,      // the measurement covers less than kMinRangeOctaves of the range
    BadRequest,     // a boost or smoothing that is not a number, a target without points
    NoBands,        // no band the fit may use (in the graphic mode: none within the range)
};

struct deviation {
    double rmsDb = 0;
    double maxDb = 0;            // the largest, anywhere in the range
    double maxOutsideDipsDb = 0; // the largest away from the narrow dips
};

struct result {
    problem error = problem::None;
    bool ok() const { return error == problem::None; }

    std::array<paramfilter, kPeqBands> bands; // the channel's bands after the fit
    int bandsUsed = 0;                        // bands with a gain other than 0 that the fit set
    double rangeLowHz = 0, rangeHighHz = 0;   // the range fitted (within the measurement's span)

    // On the grid across the range: the smoothed measurement, what the listener hears before and after
    // (measurement + channel), and the target where it lies after the fit (level, crossovers, and the
    // offset that places it on the curve when the level floats).
    std::vector<double> freqs, measuredDb, beforeDb, afterDb, targetDb;
    std::vector<bool> narrowDip; // the points a narrow dip spoils, after smoothing
    deviation before, after;
    double offsetBeforeDb = 0, offsetAfterDb = 0;
    bool bypassed = false; // the channel's EQ is bypassed: the bands sound only once bypass is off
};

result fit(const request &r);

// The range the console suggests: the high-pass corner to the low-pass corner (a crossover that is off
// leaves its end at 20 Hz or 20 kHz).
std::array<double, 2> defaultRange(const tvam_outchn &chn);

// A value on the editor's steps and within its range.
float snapFreq(double hz);
float snapGain(double db);
float snapQ(double q);

} // namespace eqfit
