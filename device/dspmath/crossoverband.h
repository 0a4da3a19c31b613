#pragma once

// Where a channel's crossovers put it: the band it plays between its high-pass and low-pass corners,
// and the frequency two channels hand over at. The summed view times a speaker by its measurement over
// its own band, and offers the hand-over frequency as where a pair is aligned.

#include "usbctrl/tvamparam.h"

// Below and above every crossover the graph can set.
constexpr double kBandLowestHz = 20.0;
constexpr double kBandHighestHz = 20000.0;
// Two channels whose facing corners lie further apart than this (a woofer cut at 80 Hz and a tweeter
// from 3 kHz) share no crossover: no hand-over is offered between them.
constexpr double kHandOverMaxOctaves = 2.0;

// A crossover that shapes the channel: a slope index of at least 1 (the graph's rule) and a corner that
// is a positive finite number.
bool crossoverOn(const paramfilter &f);

struct passBand {
    double lowHz = kBandLowestHz;
    double highHz = kBandHighestHz;
};
// The high-pass corner (or kBandLowestHz) to the low-pass corner (or kBandHighestHz), each held to that
// range. A low-pass set below the high-pass leaves the band as the two corners give it, upside down:
// callers that need a band check lowHz < highHz.
passBand passBandOf(const tvam_outchn &c);

// The frequency where the lower channel's low-pass meets the higher channel's high-pass (their
// geometric mean, a shared corner when the two agree), whichever of the two is the lower; 0 when no
// such pair of corners lies within kHandOverMaxOctaves of each other.
double handOverHz(const tvam_outchn &a, const tvam_outchn &b);
