#pragma once

// Synthetic in-car measurements for the EQ fit's benchmark: what a microphone at the listening position
// picks up from one speaker, built from the things that shape it in a car. Each part is a textbook
// magnitude, so the cases are reproducible to the last digit (a fixed seed for the noise):
//  - the speaker's own roll-offs: second-order high-pass and low-pass corners (an analog |H|);
//  - cabin gain: the small closed room lifts the bass below its lowest mode, about 12 dB per octave
//    below the corner, levelling off;
//  - cabin modes: peaks and dips a few tenths of an octave wide below about 300 Hz;
//  - reflections: the windscreen, the dash and the doors return delayed copies (a comb 1 + r e^-jwt);
//  - broad humps and hollows of the dash and the seating position;
//  - a narrow deep dip where a reflection cancels the direct sound at the seat;
//  - measurement noise, growing a little towards the treble.

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace carresponses {

struct peak {
    double freq, gainDb, q;
};
struct echo {
    double gain, delayMs;
};

struct carCase {
    std::string name;
    double highPassHz, highPassQ; // the speaker's bass roll-off (0: none)
    double lowPassHz, lowPassQ;   // its treble roll-off (0: none)
    double cabinCornerHz;         // cabin gain below this (0: none)
    std::vector<peak> shapes;     // modes, humps and hollows
    std::vector<echo> echoes;
    std::vector<peak> narrowDips; // deep cancellations narrower than the smoothing
    double noiseDb;               // standard deviation at 1 kHz
    unsigned seed;
    double rangeLowHz, rangeHighHz; // the channel's crossover corners
    bool carTarget;
    bool linearSpacing; // a dense FFT export (a point every 0.73 Hz) instead of 1/96 octave
};

// A fixed, portable generator: the same numbers on every machine and compiler.
class noise {
public:
    explicit noise(unsigned seed) : m_state(seed * 2654435761u + 1) {}
    double gaussian()
    {
        // Box-Muller on two uniforms.
        const double u1 = (double(next()) + 1.0) / 4294967297.0, u2 = double(next()) / 4294967296.0;
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * 3.14159265358979323846 * u2);
    }

private:
    uint32_t next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(m_state >> 32);
    }
    uint64_t m_state;
};

inline double analogPeakDb(const peak &p, double f)
{
    // The analog peaking filter: (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1) at s = j f/f0.
    const double a = std::pow(10.0, p.gainDb / 40), x = f / p.freq;
    const std::complex<double> s(0, x);
    return 20 * std::log10(std::abs((s * s + s * (a / p.q) + 1.0) / (s * s + s / (a * p.q) + 1.0)));
}

inline double secondOrderDb(double f, double corner, double q, bool highPass)
{
    if (corner <= 0)
        return 0;
    const std::complex<double> s(0, f / corner);
    const std::complex<double> num = highPass ? s * s : std::complex<double>(1, 0);
    return 20 * std::log10(std::abs(num / (s * s + s / q + 1.0)));
}

inline void measure(const carCase &c, std::vector<double> *freqs, std::vector<double> *db)
{
    freqs->clear();
    db->clear();
    if (c.linearSpacing) {
        for (double f = 0.732421875; f <= 24000; f += 0.732421875)
            freqs->push_back(f);
    } else {
        for (double f = 10; f <= 24000; f *= std::exp2(1.0 / 96))
            freqs->push_back(f);
    }
    noise rnd(c.seed);
    const double level = 85.0;
    for (double f : *freqs) {
        double v = level + secondOrderDb(f, c.highPassHz, c.highPassQ, true) +
                   secondOrderDb(f, c.lowPassHz, c.lowPassQ, false);
        if (c.cabinCornerHz > 0)
            v += 10 * std::log10(1 + std::pow(c.cabinCornerHz / f, 4)) / 2; // +12 dB/oct, softened
        for (const peak &p : c.shapes)
            v += analogPeakDb(p, f);
        std::complex<double> h(1, 0);
        for (const echo &e : c.echoes)
            h += e.gain * std::polar(1.0, -2 * 3.14159265358979323846 * f * e.delayMs / 1000);
        v += 20 * std::log10(std::abs(h));
        for (const peak &p : c.narrowDips)
            v += analogPeakDb(p, f);
        v += c.noiseDb * (1 + 0.5 * std::log10(f / 1000 + 1)) * rnd.gaussian();
        db->push_back(v);
    }
}

inline std::vector<carCase> cases()
{
    return {
        {"front door woofer",
         45,
         0.9,
         0,
         0,
         70,
         {{85, 5, 6}, {140, -4, 5}, {240, 4, 3}, {650, 3, 1.2}, {1300, -3, 2}},
         {{0.35, 1.1}},
         {{410, -15, 25}},
         0.3,
         1,
         60,
         2500,
         false,
         false},
        {"front full-range, car target",
         70,
         0.8,
         14000,
         0.7,
         60,
         {{110, 6, 5}, {180, -5, 6}, {900, -3, 1.5}, {2400, 4, 2}, {5200, -4, 2.5}},
         {{0.4, 0.9}, {0.25, 2.3}},
         {{3300, -18, 30}},
         0.3,
         2,
         80,
         16000,
         true,
         false},
        {"tweeter on the dash",
         2200,
         0.7,
         19000,
         0.8,
         0,
         {{3600, 4, 3}, {7000, 5, 2.5}, {11000, -4, 3}},
         {{0.5, 0.45}},
         {},
         0.4,
         3,
         3500,
         20000,
         false,
         false},
        {"subwoofer in the boot",
         22,
         0.7,
         160,
         0.7,
         40,
         {{48, 7, 7}, {72, -6, 8}, {95, 4, 6}},
         {},
         {},
         0.2,
         4,
         25,
         90,
         false,
         false},
        {"midrange in the pillar",
         250,
         0.7,
         9000,
         0.7,
         0,
         {{520, -5, 3}, {1100, 4, 2}, {2300, 6, 4}, {4100, -3, 3}},
         {{0.45, 0.6}},
         {{1650, -16, 28}},
         0.3,
         5,
         300,
         5000,
         false,
         false},
        {"rear deck coaxial, dense export",
         55,
         0.8,
         15000,
         0.6,
         70,
         {{95, 6, 4}, {160, -6, 6}, {330, 5, 4}, {1800, -4, 1.5}, {6000, 5, 3}},
         {{0.3, 1.6}, {0.3, 0.7}},
         {{2600, -14, 30}},
         0.4,
         6,
         60,
         15000,
         false,
         true},
        {"full car, flat target",
         35,
         0.7,
         16000,
         0.7,
         65,
         {{60, 6, 5}, {125, -7, 6}, {210, 4, 5}, {800, 3, 1}, {3000, -5, 2}, {9000, 4, 2}},
         {{0.35, 1.3}},
         {{520, -20, 35}},
         0.3,
         7,
         30,
         18000,
         false,
         false},
        {"full car, car target",
         35,
         0.7,
         16000,
         0.7,
         65,
         {{60, 6, 5}, {125, -7, 6}, {210, 4, 5}, {800, 3, 1}, {3000, -5, 2}, {9000, 4, 2}},
         {{0.35, 1.3}},
         {{520, -20, 35}},
         0.3,
         8,
         30,
         18000,
         true,
         false},
    };
}

} // namespace carresponses
