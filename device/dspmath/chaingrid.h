#pragma once

// The frequencies a channel's complex response is evaluated at, with what every filter section needs
// there: cos and sin of 2 pi f / fs at both sampling rates the amplifier's filters are designed for (the
// EQ graph keeps the same per plot column). Built once per view or command; every edit then reuses it.

#include <cstddef>
#include <vector>

// The range the EQ graph and the summed view show, and their point counts.
constexpr double kChainLowHz = 20.0;
constexpr double kChainHighHz = 20000.0;
constexpr int kChainViewPoints = 2000;
constexpr int kChainPointsPerOctave = 24; // the command line's 1/24-octave table
constexpr double kChainOctaveAnchorHz = 1000.0;

class chainGrid {
public:
    chainGrid() = default;
    // Any frequencies in Hz; the functions that use a grid expect them positive and rising.
    explicit chainGrid(std::vector<double> hz);

    // count points evenly spaced in log frequency from low to high, both ends included. An empty grid
    // for a count below 2 or a range that is not 0 < low < high.
    static chainGrid logSpaced(double low, double high, int count);
    // The fractional-octave grid through 1 kHz (1000 * 2^(k / pointsPerOctave)) within low .. high.
    static chainGrid perOctave(double low, double high, int pointsPerOctave);

    std::size_t size() const { return m_hz.size(); }
    bool empty() const { return m_hz.empty(); }
    const std::vector<double> &hz() const { return m_hz; }
    double hz(std::size_t i) const { return m_hz[i]; }
    // Per point: cos and sin of 2 pi f / 48 kHz, and of 2 pi f / 192 kHz.
    const double *cosLow() const { return m_cosLow.data(); }
    const double *sinLow() const { return m_sinLow.data(); }
    const double *cosHigh() const { return m_cosHigh.data(); }
    const double *sinHigh() const { return m_sinHigh.data(); }
    // The points from the first at or above low to the last at or below high, as [first, last).
    void range(double low, double high, std::size_t *first, std::size_t *last) const;

private:
    std::vector<double> m_hz, m_cosLow, m_sinLow, m_cosHigh, m_sinHigh;
};
