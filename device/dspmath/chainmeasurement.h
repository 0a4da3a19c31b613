#pragma once

// A speaker's measured response, taken into the chain: on the chain's grid as complex numbers, with a
// phase computed from the magnitude when the measurement has none, and the time its sound arrived.
//
// A measurement is the speaker's own response at the listening position, at its own absolute level: the
// relative levels of the speakers are the point of a sum, so nothing here normalises it. The chain's
// level, filters and timing are applied on top (channelResponse times the measurement), so a speaker
// is measured with its channel flat, or the chain counts twice.
//
// Measurements come as plain numbers (rising frequencies in Hz, dB, optional phase in degrees), so any
// reader's result fits: copy its columns into a measuredCurve.
//
// Minimum phase: with magnitude alone the phase is taken to be the minimum phase that magnitude allows,
// from the real cepstrum of the log magnitude (the Hilbert transform relation) on a uniform FFT grid of
// kMinimumPhaseFftSize points up to kMinimumPhaseNyquistHz (or the measurement's top, when higher). What
// lies beyond the measured range bends the phase well inside it, and a measurement does not say: where
// the level falls away at an end (a speaker's roll-off), the slope of its outermost half octave goes on
// for kMinimumPhaseExtendOctaves octaves and then holds; a level that does not fall away holds at once.
// A grid far above the audio band keeps the wrap-around at its top away from the phase we show. For a
// real speaker the result leaves out whatever delay and excess phase the sound had, which a view must
// say.
//
// Arrival time: the delay the measurement program noted in its header when it noted one; otherwise
// from the phase: the excess phase (measured phase less the minimum phase of the measured magnitude) is
// what the delay makes of it, -360 f t degrees. The t whose removal leaves the excess phase most alike
// over the speaker's band (largest |sum of e^{j(excess + 2 pi f t)}|, a search that needs no unwrapping)
// is refined by a least-squares line through what it leaves, wrapped around its common angle.

#include "dspmath/chainresponse.h"

#include <limits>
#include <vector>

constexpr int kMinimumPhaseFftSize = 1 << 17;
constexpr double kMinimumPhaseNyquistHz = 192000.0;
constexpr double kMinimumPhaseExtendOctaves = 4.0;
// Nothing measured lies beyond these; a file that says so is damaged.
constexpr double kMeasuredDbLimit = 300.0;
// Where the arrival search looks, in ms: a program's timing reference may leave a little before 0.
constexpr double kArrivalSearchLowMs = -10.0;
constexpr double kArrivalSearchHighMs = 100.0;
// The fewest measured points a band must hold to time a speaker by its phase.
constexpr int kArrivalMinPoints = 8;

struct measuredCurve {
    std::vector<double> hz;  // rising, positive
    std::vector<double> db;  // one per frequency
    std::vector<double> deg; // empty (magnitude only) or one per frequency, wrapped or not
    // The arrival time the measurement program noted, in ms; not a number when it noted none.
    double headerDelayMs = std::numeric_limits<double>::quiet_NaN();
};

enum class measuredProblem {
    None,
    TooFewPoints, // fewer than 2
    SizesDiffer,  // dB or phase not one per frequency
    BadNumber,    // not finite, or a level past kMeasuredDbLimit
    NotRising,    // frequencies not positive and rising
    NoTiming,     // an arrival time was asked of a magnitude with no header delay
    NarrowBand,   // fewer than kArrivalMinPoints points in the band asked for
};

measuredProblem checkMeasured(const measuredCurve &m);

// The minimum phase of the magnitude, in degrees, at the same frequencies; empty for a magnitude that
// fails checkMeasured.
std::vector<double> minimumPhaseDegrees(const std::vector<double> &hz, const std::vector<double> &db);

// A measurement on the chain's grid. Only the points from first to last (excluded) lie within the
// measured range: the others are zeros and nothing is known there.
struct gridMeasurement {
    std::vector<cplx> values;
    std::size_t first = 0;
    std::size_t last = 0;
    bool minimumPhase = false; // the phase was computed from the magnitude
    measuredProblem problem = measuredProblem::None;
};

// Level interpolated linearly in log frequency; phase unwrapped (after taking out the delay that best
// explains it, so even a late arrival on a sparse grid unwraps) and interpolated linearly in frequency,
// which is exact for a pure delay.
gridMeasurement measuredOnGrid(const measuredCurve &m, const chainGrid &grid);

struct arrivalTime {
    double ms = 0;
    bool fromHeader = false;
    measuredProblem problem = measuredProblem::None;
};
// The arrival time over lowHz .. highHz (the speaker's own band, e.g. between its crossovers).
arrivalTime arrivalTimeOf(const measuredCurve &m, double lowHz, double highHz);
