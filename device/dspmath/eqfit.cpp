/*
 * Turns a request into a set of band records and the curves that show their effect. fit() checks
 * the input, narrows the range to what the measurement covers, and reduces everything the fit may
 * not change to one base curve: the deviation from the target with the usable bands silent.
 * fitsearch works on that curve, and its bands are then written back into the channel's records,
 * from which the before and after curves are computed. The snap functions and defaultRange() stand
 * apart and keep no state. On an error the result still carries the channel's bands as they came
 * in.
 */
#include "dspmath/eqfit.h"

#include "dspmath/filtermath.h"
#include "dspmath/fitcurves.h"
#include "dspmath/fitsearch.h"
#include "dspmath/freqgrid.h"
#include "dspmath/magnitudegrid.h"

#include <algorithm>
#include <cmath>

namespace eqfit {

namespace {

// Says whether the target's numbers can be evaluated.
bool soundTarget(const targetCurve &t)
{
    // The empty case is tested separately because an empty curve is acceptable for a measurement,
    // where it means a flat line, but not for a target made of points.
    if (t.type == targetCurve::kind::Points)
        return !t.freqs.empty() && freqgrid::soundCurve(t.freqs, t.db);
    if (t.type == targetCurve::kind::Car)
        return std::isfinite(t.bassRiseDb) && std::isfinite(t.trebleSlopeDbPerDecade);
    return true;
}

// Not-a-number fails both comparisons and so counts as unsound, as it does for Q below.
bool soundBandFreq(float f)
{
    return f >= kBandFreqMin && f <= kBandFreqMax;
}

bool soundBandQ(float q)
{
    return q >= kBandQMin && q <= kBandQMax;
}

// How far a curve lies from the target, the target placed at the curve's mean level away from the
// bottoms of narrow dips when the level floats.
deviation deviationOf(const std::vector<double> &curve, const std::vector<double> &target,
                      const fitCurves &curves, bool align, double *offset)
{
    deviation d;
    const size_t n = std::min(curve.size(), target.size());
    double mean = 0;
    // The mean leaves out dip bottoms, which would otherwise drag the target down. With
    // differences of 2, 4 and -9 dB, the last in a dip core, the mean is 3 and the deviations are
    // 1, 1 and 12. If no point counts, the offset is 0.
    if (align) {
        size_t counted = 0;
        for (size_t i = 0; i < n; ++i) {
            if (curves.dipCore[i])
                continue;
            mean += curve[i] - target[i];
            ++counted;
        }
        mean = counted > 0 ? mean / double(counted) : 0.0;
    }
    const std::vector<bool> &spoilt = curves.dipSpoilt;
    double squares = 0;
    // The rms and maxDb take in the dips as well; the spoilt points are left out of
    // maxOutsideDipsDb alone.
    for (size_t i = 0; i < n; ++i) {
        const double v = std::abs(curve[i] - target[i] - mean);
        squares += v * v;
        d.maxDb = std::max(d.maxDb, v);
        if (i >= spoilt.size() || !spoilt[i])
            d.maxOutsideDipsDb = std::max(d.maxOutsideDipsDb, v);
    }
    d.rmsDb = n > 0 ? std::sqrt(squares / double(n)) : 0.0;
    *offset = mean;
    return d;
}

// A band the fit leaves unused: 0 dB, and numbers an editor would accept.
void silence(paramfilter *b, int slot)
{
    b->gain = 0.0f;
    // A frequency or Q already in range is kept, so a silenced band stays where the user had it.
    if (!soundBandFreq(b->freq))
        b->freq = geqFreqs[slot];
    if (!soundBandQ(b->q))
        b->q = kDefaultBandQ;
    // Enable is brought to exactly 1 or 0; not-a-number becomes 0. Type 0 is the peaking type.
    b->enable = b->enable > 0.0f ? 1.0f : 0.0f;
    b->type = 0.0f;
}

} // namespace

// The array and the channel record have no initialisers of their own, so they are filled here:
// every band usable, and the first output channel of the default scene.
request::request()
{
    usable.fill(true);
    tvam_scene scene;
    initDefaultScene(&scene);
    channel = scene.outchn[0];
}

// Rounds first and clamps second: 1234.6 gives 1235, and 5 gives 20. A value that is not finite
// becomes the lowest band frequency.
float snapFreq(double hz)
{
    const double v = std::isfinite(hz) ? std::round(hz / kFreqStepHz) * kFreqStepHz : double(kBandFreqMin);
    return float(std::clamp(v, double(kBandFreqMin), double(kBandFreqMax)));
}

// Counts in whole steps and divides by 10 at the end: 3.68 dB is 36.8 steps, rounds to 37 and
// returns 3.7. A value that is not finite becomes 0 dB.
float snapGain(double db)
{
    const double v = std::isfinite(db) ? std::round(db / kGainStepDb) : 0.0;
    // Held to the range in steps first, so that the float is the one a typed value gives.
    const double steps =
        std::clamp(v, double(kBandGainMin) / kGainStepDb, double(kBandGainMax) / kGainStepDb);
    return float(steps / 10.0);
}

// Works like snapGain, but a value that is not finite falls back to the default Q. A Q of 0 is
// raised to the lowest step, 0.1.
float snapQ(double q)
{
    const double v = std::isfinite(q) ? std::round(q / kQStep) : double(kDefaultBandQ) / kQStep;
    const double steps = std::clamp(v, double(kBandQMin) / kQStep, double(kBandQMax) / kQStep);
    return float(steps / 10.0);
}

std::array<double, 2> defaultRange(const tvam_outchn &chn)
{
    double lo = kBandFreqMin, hi = kBandFreqMax;
    if (magnitudeGrid::crossoverCounts(chn.hpf))
        lo = std::clamp(double(chn.hpf.freq), double(kBandFreqMin), double(kBandFreqMax));
    if (magnitudeGrid::crossoverCounts(chn.lpf))
        hi = std::clamp(double(chn.lpf.freq), double(kBandFreqMin), double(kBandFreqMax));
    // Corners that cross or lie closer than a third of an octave leave nothing to fit, so the full
    // span is returned. High-pass 80 Hz with low-pass 100 Hz does this, since 80 * 1.26 is about
    // 100.8. The negated test also catches not-a-number.
    if (!(hi >= lo * std::exp2(kMinRangeOctaves)))
        return {double(kBandFreqMin), double(kBandFreqMax)};
    return {lo, hi};
}

result fit(const request &rq)
{
    result out;
    // The bands are copied before any check, so each early return hands back the channel's own
    // bands.
    out.bands = {};
    std::copy(std::begin(rq.channel.peq), std::end(rq.channel.peq), out.bands.begin());
    if (!freqgrid::soundCurve(rq.freqs, rq.db)) {
        out.error = problem::BadMeasurement;
        return out;
    }
    if (!std::isfinite(rq.maxBoostDb) || !std::isfinite(rq.smoothing.octaves) ||
        !std::isfinite(rq.smoothing.octavesAbove) || !soundTarget(rq.target)) {
        out.error = problem::BadRequest;
        return out;
    }
    // The request's value comes first in max and min because a not-a-number first argument is
    // returned unchanged, which lets the finite test below reject it.
    double lo = std::max(rq.rangeLowHz, double(kBandFreqMin));
    double hi = std::min(rq.rangeHighHz, double(kBandFreqMax));
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi >= lo * std::exp2(kMinRangeOctaves))) {
        out.error = problem::BadRange;
        return out;
    }
    // Nothing is fitted beyond the measurement's ends. A measurement from 100 to 110 Hz leaves
    // less than a third of an octave and is refused; an empty one keeps the requested range.
    if (!rq.freqs.empty()) {
        lo = std::max(lo, rq.freqs.front());
        hi = std::min(hi, rq.freqs.back());
        if (!(hi >= lo * std::exp2(kMinRangeOctaves))) {
            out.error = problem::NoOverlap;
            return out;
        }
    }
    // On the gain's steps, so that a band at the largest boost is one the editors can hold.
    const double maxBoost =
        std::floor(std::clamp(rq.maxBoostDb, 0.0, double(kBandGainMax)) / kGainStepDb + 1e-9) * kGainStepDb;
    const bool graphicMode = rq.mode == bandMode::Graphic;

    // Which bands the fit sets; in the graphic mode only those whose fixed frequency lies in the range.
    std::vector<fitsearch::fitted> fixedSlots;
    int freeSlots = 0;
    for (int b = 0; b < kPeqBands; ++b) {
        if (!rq.usable[size_t(b)])
            continue;
        ++freeSlots;
        // Slots start at 0 dB on their fixed frequency, and a Q out of range is replaced by the
        // graphic mode's own.
        if (graphicMode && geqFreqs[b] >= lo && geqFreqs[b] <= hi) {
            const float q = rq.channel.peq[b].q;
            fixedSlots.push_back({b, geqFreqs[b], 0.0f, soundBandQ(q) ? q : kGraphicQ});
        }
    }
    if (graphicMode ? fixedSlots.empty() : freeSlots == 0) {
        out.error = problem::NoBands;
        return out;
    }

    const fitCurves curves = fitCurves::make(rq.freqs, rq.db, freqgrid::logGrid(lo, hi, kPointsPerOctave),
                                             kPointsPerOctave, rq.smoothing, kNarrowDipDb);
    const std::vector<double> &grid = curves.freqs;
    const size_t n = grid.size();
    const magnitudeGrid mg(grid);
    // Two evaluations are needed: level with crossovers shapes the curve, while crossovers alone
    // go into the target when it follows them.
    chainParts levelAndCrossovers;
    levelAndCrossovers.bands = false;
    chainParts crossoversOnly = levelAndCrossovers;
    crossoversOnly.level = false;
    const std::vector<double> shaping = mg.channel(rq.channel, levelAndCrossovers);
    const std::vector<double> crossovers = mg.channel(rq.channel, crossoversOnly);
    // The bands the fit leaves alone shape the curve as they are.
    std::vector<double> kept(n, 0.0);
    for (int b = 0; b < kPeqBands; ++b)
        if (!rq.usable[size_t(b)])
            mg.addBand(rq.channel.peq[b], kept.data());
    const std::vector<double> target = rq.target.at(grid);
    std::vector<double> placedTarget(n), base(n);
    // Level, and crossovers if followed, stand on both sides and cancel. With 3 dB measured, level
    // -5, crossover -10 and a 0 dB target, the target is placed at -15 and the base is 3; if the
    // target does not follow the crossovers, it sits at -5 and the base is -7.
    for (size_t i = 0; i < n; ++i) {
        placedTarget[i] = target[i] + magnitudeGrid::levelDb(rq.channel) +
                          (rq.targetFollowsCrossovers ? crossovers[i] : 0.0);
        base[i] = curves.smoothed[i] + shaping[i] + kept[i] - placedTarget[i];
    }
    std::vector<double> weights(n, 1.0);
    for (size_t i = 0; i < n; ++i)
        if (curves.dipCore[i])
            weights[i] = 0.0;

    bandSolver::setup s;
    s.freqs = grid;
    s.base = base;
    s.weights = weights;
    s.alignLevel = rq.alignLevel;
    s.maxBoostDb = maxBoost;
    // The solver takes the cut as a positive size, hence the sign change.
    s.maxCutDb = -double(kBandGainMin);
    s.freqLowHz = lo;
    s.freqHighHz = hi;
    s.width = rq.smoothing;
    s.fixedFreqAndQ = graphicMode;
    s.noBoost = curves.dipSpoilt;
    const std::vector<fitsearch::fitted> fitted =
        graphicMode ? fitsearch::graphic(s, fixedSlots) : fitsearch::parametric(s, freeSlots);

    // Into the records: free bands by rising frequency into the usable bands from the lowest up.
    std::vector<fitsearch::fitted> placed = fitted;
    // The slots of a parametric fit are assigned here. With bands 0, 2 and 5 usable and results at
    // 900 and 60 Hz, 60 Hz goes to band 0 and 900 Hz to band 2. The stable sort keeps equal
    // frequencies in the solver's order.
    if (!graphicMode) {
        std::stable_sort(
            placed.begin(), placed.end(),
            [](const fitsearch::fitted &a, const fitsearch::fitted &b) { return a.freq < b.freq; });
        size_t next = 0;
        for (int b = 0; b < kPeqBands && next < placed.size(); ++b)
            if (rq.usable[size_t(b)])
                placed[next++].slot = b;
    }
    // All usable bands are silenced before the results go in, so a band the fit did not need
    // cannot keep its old gain.
    for (int b = 0; b < kPeqBands; ++b) {
        if (!rq.usable[size_t(b)])
            continue;
        silence(&out.bands[size_t(b)], b);
        if (graphicMode)
            out.bands[size_t(b)].freq = geqFreqs[b];
    }
    for (const fitsearch::fitted &f : placed) {
        paramfilter &rec = out.bands[size_t(f.slot)];
        rec.freq = f.freq;
        rec.q = f.q;
        rec.gain = f.gain;
        // A band left at 0 dB is neither switched on nor counted.
        if (f.gain != 0.0f) {
            rec.enable = 1.0f;
            ++out.bandsUsed;
        }
    }

    // The curves as the graph will draw them.
    tvam_outchn after = rq.channel;
    std::copy(out.bands.begin(), out.bands.end(), std::begin(after.peq));
    chainParts heard;
    // The after curve shows the bands at work even while the channel's EQ is bypassed;
    // out.bypassed tells the caller about that state.
    heard.honourBypass = false;
    out.freqs = grid;
    out.measuredDb = curves.smoothed;
    out.beforeDb = mg.predicted(rq.channel, curves.smoothed);
    out.afterDb = mg.predicted(after, curves.smoothed, heard);
    out.narrowDip = curves.dipSpoilt;
    // Both deviations use the same placed target, but each finds its own offset. The target curve
    // returned is moved by the after offset, so it lies on the after curve.
    out.before = deviationOf(out.beforeDb, placedTarget, curves, rq.alignLevel, &out.offsetBeforeDb);
    out.after = deviationOf(out.afterDb, placedTarget, curves, rq.alignLevel, &out.offsetAfterDb);
    out.targetDb = placedTarget;
    for (double &v : out.targetDb)
        v += out.offsetAfterDb;
    out.rangeLowHz = lo;
    out.rangeHighHz = hi;
    out.bypassed = rq.channel.eq_bypass > 0.0f;
    return out;
}

} // namespace eqfit
