#pragma once

// Frequency grids on a logarithmic axis, and curves carried from one set of frequencies to another.
// Every curve here is a value per frequency (dB, degrees ...), the frequencies rising.

#include <cstddef>
#include <vector>

namespace freqgrid {

// The finest grid anyone asks for; a finer one only costs memory.
constexpr double kMaxPointsPerOctave = 1000.0;

// From lo to hi inclusive, evenly spaced in log frequency with about pointsPerOctave points an octave
// (the spacing is stretched a little so that hi is a point). Empty when the bounds are not finite,
// lo is not above 0 or hi not above lo, or pointsPerOctave is not a positive number.
std::vector<double> logGrid(double lo, double hi, double pointsPerOctave);

// The curve given at freqs (rising, positive) at each frequency of `at`: straight lines between points
// on a log-frequency axis, the end values held beyond the ends. Empty when freqs is empty or its
// length differs from values'.
std::vector<double> interpolate(const std::vector<double> &freqs, const std::vector<double> &values,
                                const std::vector<double> &at);

// Whether a curve can be drawn or fitted: one finite value per frequency, the frequencies finite,
// above 0 and rising. An empty curve passes; whoever needs points asks for them.
bool soundCurve(const std::vector<double> &freqs, const std::vector<double> &values);

// The index of the last point at or below f (0 when f lies below the first).
size_t pointAtOrBelow(const std::vector<double> &freqs, double f);

} // namespace freqgrid
