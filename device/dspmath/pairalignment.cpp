/*
 * Searches for the delays and polarity that bring two channels' sum closest to in-phase addition
 * around their crossover. pairInputOf keeps each channel's complex curve apart from its timing, so
 * alignPair can try timings by turning phases alone. For each trial, realise makes two delays of
 * the shift, pairSum adds the curves under them, and the shortfall decides. Both inputs must be
 * made on the grid given to alignPair, since points are matched by index.
 */
#include "dspmath/pairalignment.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The 0.5 rounds to nearest, as the cast truncates: a quotient of 149.999 still gives 150 steps
// each way.
constexpr int kShiftSteps = int(kPairSearchMs / kDelayStepMs + 0.5);
// Flatness differences below this are rounding, not a better timing.
constexpr double kTieDb = 1e-9;

struct candidate {
    double delayA;
    double delayB;
    bool invertB;
};

// The delays a shift of b against a comes to, with both at 0 ms or more and the change made on b
// where it can be.
candidate realise(const pairTiming &a, const pairTiming &b, int steps, bool invertB)
{
    const double wanted = b.delayMs + steps * kDelayStepMs;
    // The half step keeps rounding residue just below 0 from moving the change to a. With a at 0
    // ms, b at 0.50 and -80 steps, wanted is -0.30, so a gets 0.30 and b 0.
    if (wanted > -kDelayStepMs / 2)
        return {a.delayMs, std::max(0.0, onDelayStep(wanted)), invertB};
    return {onDelayStep(a.delayMs - wanted), 0.0, invertB};
}

cplx pairSum(cplx a, cplx b, double hz, double delayA, bool invertA, double delayB, bool invertB)
{
    // A delay turns the phase back in proportion to frequency: at 1000 Hz w is 2 pi per ms, so 0.5
    // ms is half a turn.
    const double w = 2 * kPi * hz / 1000; // per ms
    return a * std::polar(invertA ? -1.0 : 1.0, -w * delayA) +
           b * std::polar(invertB ? -1.0 : 1.0, -w * delayB);
}

pairAlignment refusedWith(const pairInput &a, const pairInput &b, proposalProblem kind, int channel,
                          double value)
{
    pairAlignment p;
    p.a = a.timing;
    p.b = b.timing;
    p.refusal = {kind, channel, value};
    return p;
}

// RMS deviation of the levels from their mean.
double deviation(const std::vector<double> &db)
{
    // db must not be empty; alignPair's minimum point count sees to that.
    double mean = 0;
    for (double v : db)
        mean += v;
    mean /= double(db.size());
    double sq = 0;
    for (double v : db)
        sq += (v - mean) * (v - mean);
    return std::sqrt(sq / double(db.size()));
}

} // namespace

pairInput pairInputOf(int channel, const tvam_outchn &c, const chainGrid &grid,
                      const gridMeasurement *measurement)
{
    pairInput in;
    in.channel = channel;
    in.untimed = channelUntimed(c, grid);
    in.first = 0;
    in.last = grid.size();
    // A measurement with a problem or another length is passed over, and the channel's computed
    // curve stands alone over the whole grid.
    if (measurement && measurement->problem == measuredProblem::None &&
        measurement->values.size() == grid.size()) {
        for (std::size_t i = 0; i < grid.size(); ++i)
            in.untimed[i] *= measurement->values[i];
        in.first = measurement->first;
        in.last = measurement->last;
    }
    in.timing = {channelDelayMs(c), channelInverted(c)};
    return in;
}

pairAlignment alignPair(const pairInput &a, const pairInput &b, const chainGrid &grid, double crossoverHz)
{
    if (!std::isfinite(crossoverHz) || !(crossoverHz > 0))
        return refusedWith(a, b, proposalProblem::BadValue, -1, crossoverHz);
    // Only indices known for both channels count, last being one past the end. Ranges that do not
    // overlap leave the band empty, which ends as TooFewPoints.
    const std::size_t first = std::max(a.first, b.first);
    const std::size_t last = std::min({a.last, b.last, a.untimed.size(), b.untimed.size(), grid.size()});
    const double low = crossoverHz / std::exp2(kPairBandOctaves),
                 high = crossoverHz * std::exp2(kPairBandOctaves);
    std::vector<std::size_t> band;
    for (std::size_t i = first; i < last; ++i)
        if (grid.hz(i) >= low && grid.hz(i) <= high)
            band.push_back(i);
    if (band.size() < std::size_t(kPairMinPoints))
        return refusedWith(a, b, proposalProblem::TooFewPoints, -1, 0);
    for (const pairInput *in : {&a, &b}) {
        // Written as "not above 0" so that NaN counts as silent too; one sounding point in the
        // band is enough to pass.
        const bool silent = std::all_of(band.begin(), band.end(),
                                        [&](std::size_t i) { return !(std::abs(in->untimed[i]) > 0); });
        if (silent)
            return refusedWith(a, b, proposalProblem::SilentChannel, in->channel, 0);
    }

    std::vector<double> ideal(band.size()), level(band.size());
    for (std::size_t k = 0; k < band.size(); ++k)
        ideal[k] = magnitudeDb(std::abs(a.untimed[band[k]]) + std::abs(b.untimed[band[k]]));
    // The polarity of a stays fixed: inverting both channels leaves the sum's magnitude unchanged,
    // so trying both for b covers every case.
    const bool invertA = a.timing.inverted;
    // Fills `level` with the sum's level over the band and gives its RMS shortfall from the ideal.
    auto shortfall = [&](const candidate &c) {
        double sq = 0;
        for (std::size_t k = 0; k < band.size(); ++k) {
            const std::size_t i = band[k];
            level[k] = magnitudeDb(
                pairSum(a.untimed[i], b.untimed[i], grid.hz(i), c.delayA, invertA, c.delayB, c.invertB));
            sq += (level[k] - ideal[k]) * (level[k] - ideal[k]);
        }
        return std::sqrt(sq / double(band.size()));
    };

    const candidate now{a.timing.delayMs, b.timing.delayMs, b.timing.inverted};
    candidate best = now;
    double bestShortfall = shortfall(now);
    for (int m = 0; m <= kShiftSteps; ++m) {
        for (int steps : {m, -m}) {
            if (m == 0 && steps < 0)
                continue;
            for (bool invertB : {b.timing.inverted, !b.timing.inverted}) {
                const candidate c = realise(a.timing, b.timing, steps, invertB);
                const double s = shortfall(c);
                if (s < bestShortfall - kTieDb) {
                    best = c;
                    bestShortfall = s;
                }
            }
        }
    }
    // Tested on the winner after the search, so a pair whose best timing is out of range is
    // refused instead of getting a lesser one.
    if (best.delayA > kDelayMaxMs)
        return refusedWith(a, b, proposalProblem::BeyondRange, a.channel, best.delayA);
    if (best.delayB > kDelayMaxMs)
        return refusedWith(a, b, proposalProblem::BeyondRange, b.channel, best.delayB);

    pairAlignment p;
    p.a = {best.delayA, invertA};
    p.b = {best.delayB, best.invertB};
    // Going from a 0, b 0.50 to a 0.30, b 0 gives -0.30 - 0.50 = -0.80 ms.
    p.shiftMs = (best.delayB - best.delayA) - (b.timing.delayMs - a.timing.delayMs);
    // Each shortfall call overwrites level, so the ripple must be read before the next call.
    p.shortfallBeforeDb = shortfall(now);
    p.rippleBeforeDb = deviation(level);
    p.shortfallAfterDb = shortfall(best);
    p.rippleAfterDb = deviation(level);
    p.first = first;
    p.last = last;
    p.before.assign(grid.size(), cplx(0, 0));
    p.after.assign(grid.size(), cplx(0, 0));
    for (std::size_t i = first; i < last; ++i) {
        p.before[i] = pairSum(a.untimed[i], b.untimed[i], grid.hz(i), a.timing.delayMs, invertA,
                              b.timing.delayMs, b.timing.inverted);
        p.after[i] =
            pairSum(a.untimed[i], b.untimed[i], grid.hz(i), p.a.delayMs, invertA, p.b.delayMs, p.b.inverted);
    }
    return p;
}
