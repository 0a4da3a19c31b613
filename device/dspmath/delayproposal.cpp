/*
 * Proposes delays that make every listed channel arrive together with the latest one. Distances
 * are converted to arrival times and take the same path as measured arrivals. The outcome is
 * either a delay for each channel or a refusal naming the kind, channel and value, which text()
 * puts into words; a partial list is never returned.
 */
#include "dspmath/delayproposal.h"

#include "usbctrl/tvamparam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Metres per second to centimetres per millisecond: 343 m/s would give 34.3.
constexpr double kCmPerMs = kSpeedOfSoundMps / 1000.0 * 100.0;
// The delay window shows hundredths: a proposal that rounds to 10.00 ms fits.
constexpr double kRangeSlackMs = 1e-9;

delayProposal refused(proposalProblem kind, int channel, double value)
{
    // A new proposal, so delays collected before the refusal are not passed on.
    delayProposal p;
    p.refusal = {kind, channel, value};
    return p;
}

// Channels count from 1, as the console shows them.
std::string channelName(int channel)
{
    return "channel " + std::to_string(channel + 1);
}

std::string number(const char *pattern, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

} // namespace

std::string proposalRefusal::text() const
{
    // A refusal that names no channel says so without one.
    const std::string who = channel >= 0 ? channelName(channel) + ": " : std::string();
    switch (kind) {
    case proposalProblem::None:
        return {};
    case proposalProblem::NoChannels:
        return "no channels to propose delays for";
    case proposalProblem::BadChannel:
        return who + "not an output channel, or named twice";
    case proposalProblem::BadValue:
        return who + number("%g", value) + " is not a value a proposal can use";
    case proposalProblem::BeyondRange:
        return channelName(channel) + " would need " + number("%.2f", value) +
               " ms of delay; the delay window holds 0 to 10 ms, so nothing is proposed";
    case proposalProblem::TooFewPoints:
        return "the crossover's band holds too few known points to align the pair";
    case proposalProblem::SilentChannel:
        return channelName(channel) + " gives nothing around the crossover (muted?)";
    }
    return {};
}

double onDelayStep(double ms)
{
    // Rounds to the nearest step, halves away from zero: with a step of 0.01, 2.347 becomes 2.35.
    return std::round(ms / kDelayStepMs) * kDelayStepMs;
}

delayProposal delaysFromArrivals(const std::vector<channelArrival> &arrivals)
{
    if (arrivals.empty())
        return refused(proposalProblem::NoChannels, -1, 0);
    std::vector<bool> seen(kChannelCount, false);
    // Starts below every finite time, so arrivals that are all negative still yield the right
    // latest one.
    double latest = -INFINITY;
    for (const channelArrival &a : arrivals) {
        // The range test must stay ahead of the lookup, which would otherwise index outside seen.
        if (a.channel < 0 || a.channel >= kChannelCount || seen[std::size_t(a.channel)])
            return refused(proposalProblem::BadChannel, a.channel, 0);
        seen[std::size_t(a.channel)] = true;
        if (!std::isfinite(a.ms))
            return refused(proposalProblem::BadValue, a.channel, a.ms);
        latest = std::max(latest, a.ms);
    }
    delayProposal p;
    for (const channelArrival &a : arrivals) {
        // Arrivals of 3 and 5.5 ms give delays of 2.5 and 0. Rounding comes before the range test,
        // so the value judged is the one proposed.
        const double ms = onDelayStep(latest - a.ms);
        if (ms > kDelayMaxMs + kRangeSlackMs)
            return refused(proposalProblem::BeyondRange, a.channel, ms);
        p.delays.push_back({a.channel, ms});
    }
    return p;
}

delayProposal delaysFromDistances(const std::vector<channelDistance> &distances)
{
    std::vector<channelArrival> arrivals;
    for (const channelDistance &d : distances) {
        // A distance is a length: negative or endless ones are typing errors, not geometry.
        if (!(d.cm >= 0) || !std::isfinite(d.cm))
            return refused(proposalProblem::BadValue, d.channel, d.cm);
        // Channel numbers, duplicates and an empty list are left to delaysFromArrivals, so an
        // unusable distance is reported ahead of a bad channel.
        arrivals.push_back({d.channel, d.cm / kCmPerMs});
    }
    return delaysFromArrivals(arrivals);
}
