#pragma once

// A channel's magnitude response at any set of frequencies, exactly as the EQ graph draws it: the same
// sections (filtermath), designed and evaluated at the same sampling rates, the same rules for what
// counts (a band that is off, flat or unsound adds nothing; bypass flattens the bands, never the
// crossovers; a crossover with slope index 0 is off). On top of the graph's curve comes the channel's
// level, so that a measurement plus this is what the listener hears once the channel plays it.
//
// Mute, polarity and delay do not change the magnitude and are left out: a muted channel would be
// silence, not a shape worth drawing or fitting.
//
//     const magnitudeGrid grid(freqs);                  // cos and sin per frequency, once
//     std::vector<double> db = grid.channel(chn);       // level + bands + crossovers, in dB
//     std::vector<double> heard = grid.predicted(chn, measuredDbAtFreqs);

#include "usbctrl/tvamparam.h"

#include <vector>

// Which parts of a channel to count.
struct chainParts {
    bool level = true;
    bool bands = true;
    bool crossovers = true;
    bool honourBypass = true; // false: the bands count even when the channel's EQ is bypassed
};

class magnitudeGrid {
public:
    explicit magnitudeGrid(std::vector<double> freqs);

    const std::vector<double> &freqs() const { return m_freqs; }
    size_t size() const { return m_freqs.size(); }

    // Add one band's response in dB to out[0 .. size()-1], as the graph's table of that band holds it.
    void addBand(const paramfilter &band, double *out) const;
    // Add one crossover's response (its record, and whether it is the high-pass).
    void addCrossover(const paramfilter &xover, bool highPass, double *out) const;

    // The channel's response in dB at every frequency.
    std::vector<double> channel(const tvam_outchn &chn, const chainParts &which = chainParts()) const;
    // measuredDb (one value per frequency) plus the channel's response.
    std::vector<double> predicted(const tvam_outchn &chn, const std::vector<double> &measuredDb,
                                  const chainParts &which = chainParts()) const;

    // The level a channel record adds: its volOut in dB, or nothing for a value that is not a number.
    static double levelDb(const tvam_outchn &chn);
    // Whether a band record adds anything to the curve.
    static bool bandCounts(const paramfilter &band);
    static bool crossoverCounts(const paramfilter &xover);

private:
    std::vector<double> m_freqs;
    std::vector<double> m_cosLow, m_sinLow, m_cosHigh, m_sinHigh;
};
