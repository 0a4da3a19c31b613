#pragma once

// Delays that make every checked speaker's sound arrive at the listener together: from the distances
// the user types, or from the arrival times measurements show. The speaker heard last gets 0 ms and
// every other one waits for it; each delay is rounded to the amplifier's 0.01 ms step. Delays stay
// within the delay window's 0..10 ms: a proposal that needs more is refused and says which channel and
// how much, rather than clipped into a wrong alignment.
//
//     const delayProposal p = delaysFromDistances({{0, 120}, {1, 95}, {2, 88}});
//     if (!p.ok()) { show(p.refusal.text()); return; }   // p.delays: 0, 0.74, 0.94 ms
//
// Distances use the delay window's speed of sound (kSpeedOfSoundMps, 34 cm per ms). An arrival time is
// the acoustic one (a speaker measured with its channel flat, see chainmeasurement.h).

#include <string>
#include <vector>

struct channelDistance {
    int channel; // 0..11
    double cm;
};
struct channelArrival {
    int channel;
    double ms;
};
struct channelDelay {
    int channel;
    double ms;
};

enum class proposalProblem {
    None,
    NoChannels,    // nothing to propose for
    BadChannel,    // a channel outside 0..11, or one named twice
    BadValue,      // a distance, arrival or crossover frequency that is not a sound number
    BeyondRange,   // the proposal needs more delay than the delay window holds
    TooFewPoints,  // the crossover's band holds too few known points of the grid
    SilentChannel, // one of a pair gives nothing over the band (muted)
};

struct proposalRefusal {
    proposalProblem kind = proposalProblem::None;
    int channel = -1; // the channel at fault, 0-based; -1 when none is
    double value = 0; // BeyondRange: the delay needed, ms; BadValue: the value refused
    // One line of English (the console words its own from kind, channel and value).
    std::string text() const;
};

struct delayProposal {
    std::vector<channelDelay> delays; // in the order given; empty when refused
    proposalRefusal refusal;
    bool ok() const { return refusal.kind == proposalProblem::None; }
};

delayProposal delaysFromDistances(const std::vector<channelDistance> &distances);
delayProposal delaysFromArrivals(const std::vector<channelArrival> &arrivals);

// ms on the amplifier's 0.01 ms step, to the nearest.
double onDelayStep(double ms);
