#pragma once

// The numerical heart of the EQ fit: peaking bands on a frequency grid, moved by a damped Gauss-Newton
// search (Levenberg-Marquardt) so that the sum of a fixed curve and the bands comes as near to 0 dB as
// the bands' ranges allow. Plain C++, no numerical library: the systems are at most 93 unknowns, which a
// Cholesky factorisation solves in well under a millisecond.
//
// The bands are modelled here with the amplifier's own peaking section (filtermath's formula, its
// sampling rates) in double precision, so that the search sees a smooth function of frequency, gain and
// Q; the fitter snaps the result to the editors' steps and checks it with the exact single-precision
// model (magnitudeGrid) afterwards.
//
// What is minimised, over the grid's N points (a sum of squares, each divided by N):
//   - the curve: base + bands, less its own mean when the level floats (`alignLevel`), each point
//     weighted (the fitter gives the bottoms of narrow dips no weight: they are not to be filled);
//   - the boost cap: how far the bands' own sum rises above maxBoostDb (above 0 dB on the points of a
//     narrow dip), weighted heavily, so that two neighbouring boosts never add up past the largest boost
//     the user allows, nor lift a dip from either side;
//   - per band, a small price on its gain and a larger one on a boost: of two fits nearly as good, the
//     one with fewer and smaller changes wins, and cuts win over boosts.
// Frequency and Q are searched on a log scale, every value clipped to its range after each step.

#include "dspmath/smoothing.h"

#include <cstddef>
#include <vector>

class bandSolver {
public:
    struct setup {
        std::vector<double> freqs;   // the grid, rising
        std::vector<double> base;    // what the bands must cancel: curve less target, per grid point
        std::vector<double> weights; // how much each point counts (0: not at all); empty: all alike
        bool alignLevel = true;
        double maxBoostDb = 6.0;
        double maxCutDb = 12.0;
        double freqLowHz = 20.0; // where band centres may lie
        double freqHighHz = 20000.0;
        smoothingWidth width;       // limits Q: no band narrower than the smoothing
        bool fixedFreqAndQ = false; // the graphic mode: only gains move
        std::vector<bool> noBoost;  // grid points where no boost may be centred nor reach (narrow dips)
    };
    struct band {
        double freq;
        double gain;
        double q;
    };

    static constexpr double kQMin = 0.3;    // wider bands only tilt; the Q box's own typed minimum
    static constexpr double kQMaxNone = 16; // the narrowest band worth fitting to an unsmoothed curve
    static constexpr double kQMaxWidest = 1.0;

    explicit bandSolver(setup s);

    // The narrowest band (largest Q) the smoothing at f allows: a band no narrower than the window.
    static double qMaxAt(const smoothingWidth &width, double f);
    // The Q of a peaking band whose half-gain bandwidth is `octaves` wide.
    static double qOfBandwidth(double octaves);
    // Whether a band centred at f may not boost (f lies in a narrow dip).
    bool boostBarred(double f) const;
    // The most the bands together may lift grid point i.
    double capAt(size_t i) const { return m_cap[i]; }

    int addBand(const band &b); // clipped to the ranges; returns its index
    void removeBand(int index);
    int bandCount() const { return int(m_bands.size()); }
    band bandAt(int index) const { return toBand(m_bands[size_t(index)]); }

    // Moves the bands named (all when empty) to lower the cost; at most maxIterations steps.
    void refine(const std::vector<int> &which, int maxIterations);

    double cost() const { return m_cost; }
    // The cost of bands whose summed curve is `eq` and whose gains are `gains`, on this grid and base.
    double costFor(const std::vector<double> &eq, const std::vector<double> &gains) const;
    const setup &settings() const { return m_s; }
    // Per grid point: base + bands, less the mean when the level floats.
    std::vector<double> deviation() const;
    const std::vector<double> &freqs() const { return m_s.freqs; }

private:
    struct params {
        double x; // log2 frequency
        double g;
        double y; // log2 Q
    };
    // A band's section in double precision, and at which sampling rate it is evaluated.
    struct section {
        double b0, b1, b2, a1, a2;
        bool high;
    };
    void clip(params *p) const;
    band toBand(const params &p) const;
    section design(const params &p) const;
    void curveOf(const params &p, double *out) const;
    // d(dB)/d(each free parameter) of one band at every grid point, into cols[0 ..].
    void derivatives(const params &p, std::vector<std::vector<double>> *cols) const;
    double costOf(const std::vector<double> &eq, const std::vector<params> &ps) const;
    // The weighted mean of base + eq when the level floats, else 0.
    double meanOf(const std::vector<double> &eq) const;
    void rebuild();

    setup m_s;
    size_t m_n;
    double m_weightSum = 0;
    std::vector<double> m_cap;
    std::vector<double> m_cosLow, m_sinLow, m_cosHigh, m_sinHigh;
    std::vector<params> m_bands;
    std::vector<std::vector<double>> m_curves; // per band, dB per grid point
    std::vector<double> m_eq;                  // the sum of m_curves
    double m_cost = 0;
};
