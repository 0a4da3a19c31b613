#pragma once

// Fractional-octave smoothing of a measured magnitude, the way a tuner reads a measurement: each point
// becomes the average over a window a fixed fraction of an octave wide around it.
//
// The average is taken over power (|H|^2, not dB) and over log frequency: a narrow dip, which the ear
// hardly notices and no EQ can fill, pulls the average down far less than a peak of the same size
// pushes it up, and a measurement with a point every 0.4 Hz weighs its treble no more than its bass.
// Between two measured points the power is taken as a straight line on the log-frequency axis.

#include <vector>

// How wide the window is at each frequency: `octaves` up to the corner, and `octavesAbove` above it
// (the fitter may smooth the treble wider, where reflections comb the response finely).
struct smoothingWidth {
    static constexpr double kCornerHz = 1000.0;
    static constexpr double kNone = 0.0;
    static constexpr double kTwelfth = 1.0 / 12.0;
    static constexpr double kSixth = 1.0 / 6.0;
    static constexpr double kThird = 1.0 / 3.0;
    // Wider than this smooths away what anyone would tune.
    static constexpr double kWidest = 1.0;

    double octaves = kNone;
    double octavesAbove = -1.0; // below 0: the same as `octaves`

    // The width at f, limited to 0 .. kWidest; a width that is not a number counts as none.
    double at(double f) const;
    bool none() const;
};

namespace smoothing {

// The measurement (rising positive freqs, dB) smoothed and read at each frequency of `at`. With no
// width this is a straight line between the points in dB. A window that reaches past the measured
// span is cut at its end; frequencies beyond the span take the end value. Empty when freqs is empty
// or its length differs from db's.
std::vector<double> smoothDb(const std::vector<double> &freqs, const std::vector<double> &db,
                             const std::vector<double> &at, const smoothingWidth &width);

} // namespace smoothing
