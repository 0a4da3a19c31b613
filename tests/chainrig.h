#pragma once

// Synthetic speakers for the chain's suites: analogue textbook responses written here from their
// formulas (not taken from the device library), and what a measurement program would export for them.

#include "dspmath/chainmeasurement.h"

#include <cmath>
#include <complex>
#include <functional>

namespace chainrig {

using cplx = std::complex<double>;
using response = std::function<cplx(double hz)>;
constexpr double kPi = 3.14159265358979323846;
constexpr double kButterworthQ = 0.70710678118654752;

inline cplx lowPass2(double hz, double f0, double q)
{
    const cplx s(0, hz / f0);
    return 1.0 / (s * s + s / q + 1.0);
}

inline cplx highPass2(double hz, double f0, double q)
{
    const cplx s(0, hz / f0);
    return s * s / (s * s + s / q + 1.0);
}

inline cplx delayed(double hz, double ms)
{
    return std::polar(1.0, -2 * kPi * hz * ms / 1000);
}

inline double dB(cplx h)
{
    return 20 * std::log10(std::abs(h));
}

// The angle between two responses, in degrees (-180 .. 180).
inline double degreesBetween(cplx a, cplx b)
{
    return std::arg(a / b) * 180 / kPi;
}

// A measurement program's export of h: points per octave through 1 kHz from low to high, the level to
// 3 decimals and the phase wrapped to -180 .. 180 to 2 decimals (or none).
inline measuredCurve measure(const response &h, bool withPhase = true, double low = 20, double high = 20000,
                             int perOctave = 48)
{
    measuredCurve m;
    const int kLow = int(std::ceil(perOctave * std::log2(low / 1000) - 1e-9));
    const int kHigh = int(std::floor(perOctave * std::log2(high / 1000) + 1e-9));
    for (int k = kLow; k <= kHigh; ++k) {
        const double f = 1000 * std::exp2(double(k) / perOctave);
        const cplx v = h(f);
        m.hz.push_back(f);
        m.db.push_back(std::round(dB(v) * 1000) / 1000);
        if (withPhase)
            m.deg.push_back(std::round(std::arg(v) * 180 / kPi * 100) / 100);
    }
    return m;
}

} // namespace chainrig
