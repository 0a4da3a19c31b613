#include "dspmath/crossoverband.h"

#include <algorithm>
#include <cmath>

namespace {

// Slope index 1 is the first row of the graph's slope table; below it the filter is off.
constexpr float kFirstSlopeIndex = 1.0f;

double held(double hz)
{
    return std::clamp(hz, kBandLowestHz, kBandHighestHz);
}

} // namespace

bool crossoverOn(const paramfilter &f)
{
    return f.enable >= kFirstSlopeIndex && std::isfinite(f.enable) && std::isfinite(f.freq) && f.freq > 0 &&
           std::isfinite(f.q);
}

passBand passBandOf(const tvam_outchn &c)
{
    passBand b;
    if (crossoverOn(c.hpf))
        b.lowHz = held(double(c.hpf.freq));
    if (crossoverOn(c.lpf))
        b.highHz = held(double(c.lpf.freq));
    return b;
}

double handOverHz(const tvam_outchn &a, const tvam_outchn &b)
{
    double best = 0;
    double bestOctaves = 0;
    // Either channel may be the lower one; the pair of facing corners closer together wins.
    for (const auto &[low, high] : {std::pair<const tvam_outchn *, const tvam_outchn *>{&a, &b}, {&b, &a}}) {
        if (!crossoverOn(low->lpf) || !crossoverOn(high->hpf))
            continue;
        const double lp = held(double(low->lpf.freq));
        const double hp = held(double(high->hpf.freq));
        const double octaves = std::abs(std::log2(lp / hp));
        // Of two equally close, the first (a below b) stays.
        if (octaves <= kHandOverMaxOctaves && (best == 0 || octaves < bestOctaves)) {
            bestOctaves = octaves;
            best = std::sqrt(lp * hp);
        }
    }
    return best;
}
