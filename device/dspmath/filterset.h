#pragma once

// The filters other programs write into EQ files, beyond the peaking filters the amplifier's bands are:
// shelves, pass filters, notches and all-passes. Their combined magnitude becomes a curve the fitter
// can fit the 31 bands to, so that such a file still comes in as near as the bands allow.
//
// Each filter is the standard second-order section of the audio EQ cookbook (R. Bristow-Johnson),
// designed and evaluated at 48 kHz, the rate such files are mostly made for:
//
//   w0 = 2 pi freq / 48000, A = 10^(gain / 40), alpha = sin(w0) / (2 Q)
//   Peaking    b = 1 + alpha A, -2 cos w0, 1 - alpha A          a = 1 + alpha / A, -2 cos w0, 1 - alpha / A
//   LowPass    b = (1 - cos w0) / 2, 1 - cos w0, (1 - cos w0) / 2      a = 1 + alpha, -2 cos w0, 1 - alpha
//   HighPass   b = (1 + cos w0) / 2, -(1 + cos w0), (1 + cos w0) / 2   a as LowPass
//   Notch      b = 1, -2 cos w0, 1                                     a as LowPass
//   AllPass    b = 1 - alpha, -2 cos w0, 1 + alpha                     a as LowPass
//   LowShelf   b = A((A+1) - (A-1)c + 2 sqrt(A) alpha), 2A((A-1) - (A+1)c), A((A+1) - (A-1)c - 2 sqrt(A)
//   alpha)
//              a = (A+1) + (A-1)c + 2 sqrt(A) alpha, -2((A-1) + (A+1)c), (A+1) + (A-1)c - 2 sqrt(A) alpha
//   HighShelf  b = A((A+1) + (A-1)c + 2 sqrt(A) alpha), -2A((A-1) + (A+1)c), A((A+1) + (A-1)c - 2 sqrt(A)
//   alpha)
//              a = (A+1) - (A-1)c + 2 sqrt(A) alpha, 2((A-1) - (A+1)c), (A+1) - (A-1)c - 2 sqrt(A) alpha
//   (c = cos w0)
//
// A shelf takes its Q, or its slope: a slope given in dB per octave is the cookbook's S = slope / 12
// (12 dB per octave is S = 1, the steepest shelf whose gain still rises or falls monotonically), and
// alpha = sin(w0) / 2 * sqrt((A + 1/A)(1/S - 1) + 2). A shelf with neither has S = 1, which is also Q
// = 1/sqrt(2). Pass filters without a Q are Butterworth sections (Q = 1/sqrt(2)); LowPass1 and
// HighPass1 are the first-order pass filters (6 dB per octave, the bilinear transform of 1 / (1 + s) with
// the corner pre-warped). An all-pass changes only the phase, which the bands cannot copy: it adds 0 dB.
// A notch's depth is held at kFloorDb, so that a curve stays finite.

#include <vector>

namespace filterset {

constexpr double kSampleRate = 48000.0;
constexpr double kButterworthQ = 0.70710678118654752;
constexpr double kDbPerOctavePerSlope = 12.0; // a shelf's slope in dB per octave for S = 1
constexpr double kMaxGainDb = 40.0;           // larger gains are no equaliser setting
constexpr double kMaxQ = 1000.0;
constexpr double kFloorDb = -120.0;

enum class kind { Peaking, LowShelf, HighShelf, LowPass, HighPass, LowPass1, HighPass1, Notch, AllPass };

struct filter {
    kind type = kind::Peaking;
    double freq = 1000.0;          // Hz
    double gainDb = 0.0;           // peaking and shelves
    double q = 0.0;                // 0: not given
    double slopeDbPerOctave = 0.0; // shelves: used when no Q is given; 0: not given
    bool on = true;                // a filter switched off adds nothing
};

enum class fault {
    None,
    BadFrequency, // not within 0 .. 24 kHz (exclusive)
    BadGain,      // not a number, or beyond kMaxGainDb
    BadQ,         // not a positive number up to kMaxQ, or missing where the filter needs one
    BadSlope,     // a shelf slope that is negative, not a number, or too steep for the shelf's gain
};

// Whether the filter can be designed; only a sound filter adds to a curve.
fault check(const filter &f);

// One filter's magnitude in dB at frequency f (0 for a filter that is off or unsound).
double responseDb(const filter &f, double freq);
// The sum of the filters' magnitudes in dB at each frequency.
std::vector<double> responseDb(const std::vector<filter> &filters, const std::vector<double> &freqs);

} // namespace filterset
