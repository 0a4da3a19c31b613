#pragma once

// The timing of two speakers that share a crossover: the relative delay (within +-1.5 ms of what they
// have now, in the amplifier's 0.01 ms steps) and the polarity of the second that make their sum
// flattest from an octave below the crossover frequency to an octave above it.
//
// Flattest: the smallest RMS deviation of the sum's level (dB) from the pair's ideal, the two levels
// added in phase (|a| + |b|), over that band, the points of the grid weighing equally. A pair that can
// sum flat (the Linkwitz-Riley families) sums flattest exactly there. Measured against its own mean
// instead, a sum would score best when it cancels evenly to almost nothing, and a comb filter would be
// proposed to straighten two speakers' own tilt; against the ideal neither can happen. (A Butterworth
// pair keeps the rise its ideal has: a delay is no cure for the family.) All 301 shifts are tried with
// both polarities, the current timing first and then the nearer shifts, so of equally flat timings the
// one that changes least wins, and the same input always gives the same answer.
//
// The amplifier's delays are 0 ms or more, so a shift is made where it costs least: the second
// channel's delay moves by the shift while it stays at or above 0; past that it goes to 0 and the first
// channel is delayed by the rest. A timing that needs more than the delay window's 10 ms is refused with
// the channel and the delay it would need.
//
//     pairInput lo = pairInputOf(woofer, image.scene.outchn[woofer], grid);   // or with its measurement
//     pairInput hi = pairInputOf(tweeter, image.scene.outchn[tweeter], grid);
//     const pairAlignment p = alignPair(lo, hi, grid, 2500);
//     if (p.ok()) apply p.a, p.b; show p.before and p.after

#include "dspmath/chainmeasurement.h"
#include "dspmath/chainresponse.h"
#include "dspmath/delayproposal.h"

#include <vector>

constexpr double kPairSearchMs = 1.5;
constexpr double kPairBandOctaves = 1.0; // each side of the crossover frequency
constexpr int kPairMinPoints = 8;

struct pairTiming {
    double delayMs = 0;
    bool inverted = false;
};

// One speaker of the pair: its curve without its own delay and polarity (channelUntimed, times its
// measurement on the grid when it has one), where that curve is known, and its present timing.
struct pairInput {
    int channel = -1;
    std::vector<cplx> untimed;
    std::size_t first = 0;
    std::size_t last = 0;
    pairTiming timing;
};

// From a channel's record, and its measurement on the same grid when it has one.
pairInput pairInputOf(int channel, const tvam_outchn &c, const chainGrid &grid,
                      const gridMeasurement *measurement = nullptr);

struct pairAlignment {
    proposalRefusal refusal;
    pairTiming a, b;              // the proposed timing; the present one when refused
    double shiftMs = 0;           // how much later b plays relative to a than before
    double shortfallBeforeDb = 0; // RMS deviation from the pair's ideal over the band (what is minimised)
    double shortfallAfterDb = 0;
    double rippleBeforeDb = 0; // RMS deviation of the sum's level from its own mean over the band
    double rippleAfterDb = 0;
    std::vector<cplx> before; // the pair's sum on the grid, present timing (zeros where unknown)
    std::vector<cplx> after;  // and proposed timing
    std::size_t first = 0;    // where both curves are known
    std::size_t last = 0;
    bool ok() const { return refusal.kind == proposalProblem::None; }
};

pairAlignment alignPair(const pairInput &a, const pairInput &b, const chainGrid &grid, double crossoverHz);
