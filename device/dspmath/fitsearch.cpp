#include "dspmath/fitsearch.h"

#include "dspmath/eqfit.h"
#include "dspmath/filtermath.h"
#include "dspmath/magnitudegrid.h"

#include <algorithm>
#include <cmath>

namespace fitsearch {

namespace {

// How long each search may go on, in steps.
constexpr int kSoloIterations = 12;
constexpr int kJointIterations = 8;
constexpr int kFinalIterations = 30;
constexpr int kGraphicIterations = 40;
constexpr int kWholeIterations = 4;
// A joint search of every band after this many new ones.
constexpr int kJointEvery = 4;
// A new band must lower the cost by this share, or the place is given up.
constexpr double kWorthwhile = 1e-3;
// A place where a band did no good is left alone this far (a fraction of an octave) to either side.
constexpr double kGiveUpPerOctave = 12.0;
// Bands whose gain ends below this do too little to keep.
constexpr double kSmallestGainDb = 0.25;
// Polishing on the steps: frequency and Q move by these factors (at least one step).
constexpr double kFreqFactor = 1.0072464122237039; // 2^(1/96)
constexpr double kQFactor = 1.0905077326652577;    // 2^(1/8)
constexpr int kPolishPasses = 4;
// Grids shorter than this are searched whole.
constexpr size_t kCoarseFrom = 64;
// The boost cap holds within this, after the steps have rounded the gains.
constexpr double kCapSlackDb = 0.05;
// Enough steps of 0.1 dB to take any band from +12 dB to 0.
constexpr size_t kCapStepsPerBand = 120;

paramfilter recordOf(const fitted &f)
{
    return paramfilter{1.0f, f.freq, f.gain, f.q, 0.0f};
}

// Where a deviation of the sign at i falls to half its size on either side: its width in octaves.
double widthAt(const std::vector<double> &d, size_t i, double pointsPerOctave)
{
    const double half = d[i] / 2;
    size_t lo = i, hi = i;
    while (lo > 0 && (d[lo - 1] * d[i] > 0) && std::abs(d[lo - 1]) > std::abs(half))
        --lo;
    while (hi + 1 < d.size() && (d[hi + 1] * d[i] > 0) && std::abs(d[hi + 1]) > std::abs(half))
        ++hi;
    return double(hi - lo + 1) / pointsPerOctave;
}

class polisher {
public:
    polisher(const bandSolver &solver, std::vector<fitted> bands, bool gainsOnly)
        : m_solver(solver), m_grid(solver.freqs()), m_bands(std::move(bands)), m_gainsOnly(gainsOnly)
    {
        m_curves.assign(m_bands.size(), std::vector<double>(m_grid.size(), 0.0));
        m_eq.assign(m_grid.size(), 0.0);
        for (size_t b = 0; b < m_bands.size(); ++b) {
            m_grid.addBand(recordOf(m_bands[b]), m_curves[b].data());
            for (size_t i = 0; i < m_eq.size(); ++i)
                m_eq[i] += m_curves[b][i];
        }
        m_cost = costNow();
    }

    // Moves one step at a time, band by band, while the exact cost falls.
    void polish()
    {
        std::vector<double> trial(m_grid.size());
        for (int pass = 0; pass < kPolishPasses; ++pass) {
            bool improved = false;
            for (size_t b = 0; b < m_bands.size(); ++b) {
                for (int field = m_gainsOnly ? 1 : 0; field < (m_gainsOnly ? 2 : 3); ++field) {
                    fitted best = m_bands[b];
                    double bestCost = m_cost;
                    for (int dir : {1, -1}) {
                        const fitted c = stepped(m_bands[b], field, dir);
                        if (c.freq == m_bands[b].freq && c.gain == m_bands[b].gain && c.q == m_bands[b].q)
                            continue;
                        if (c.gain > 0 && m_solver.boostBarred(c.freq))
                            continue;
                        const double cost = costWith(b, c, &trial);
                        if (cost < bestCost) {
                            bestCost = cost;
                            best = c;
                        }
                    }
                    if (bestCost < m_cost) {
                        replace(b, best);
                        improved = true;
                    }
                }
            }
            if (!improved)
                break;
        }
    }

    // Lowers the largest boosts, a step at a time, until the bands' own sum stays under the cap everywhere.
    void holdCap()
    {
        for (size_t guard = 0; guard < m_bands.size() * kCapStepsPerBand; ++guard) {
            size_t worst = 0;
            double over = -1;
            for (size_t i = 0; i < m_eq.size(); ++i) {
                if (m_eq[i] - m_solver.capAt(i) > over) {
                    over = m_eq[i] - m_solver.capAt(i);
                    worst = i;
                }
            }
            if (over <= kCapSlackDb)
                return;
            size_t pick = m_bands.size();
            for (size_t b = 0; b < m_bands.size(); ++b)
                if (m_bands[b].gain > 0 &&
                    (pick == m_bands.size() || m_curves[b][worst] > m_curves[pick][worst]))
                    pick = b;
            if (pick == m_bands.size())
                return;
            fitted lower = m_bands[pick];
            lower.gain = eqfit::snapGain(std::max(0.0, double(lower.gain) - eqfit::kGainStepDb));
            replace(pick, lower);
        }
    }

    const std::vector<fitted> &bands() const { return m_bands; }

private:
    fitted stepped(const fitted &f, int field, int dir) const
    {
        fitted c = f;
        const bandSolver::setup &s = m_solver.settings();
        if (field == 0) {
            float next = eqfit::snapFreq(f.freq * std::pow(kFreqFactor, dir));
            if (next == f.freq)
                next = eqfit::snapFreq(f.freq + dir * eqfit::kFreqStepHz);
            c.freq = std::clamp(next, eqfit::snapFreq(s.freqLowHz), eqfit::snapFreq(s.freqHighHz));
        } else if (field == 1) {
            c.gain =
                eqfit::snapGain(std::clamp(f.gain + dir * eqfit::kGainStepDb, -s.maxCutDb, s.maxBoostDb));
        } else {
            float next = eqfit::snapQ(f.q * std::pow(kQFactor, dir));
            if (next == f.q)
                next = eqfit::snapQ(f.q + dir * eqfit::kQStep);
            const double qMax = bandSolver::qMaxAt(s.width, f.freq);
            c.q = std::clamp(next, eqfit::snapQ(bandSolver::kQMin), eqfit::snapQ(qMax));
        }
        return c;
    }

    double costNow() const { return m_solver.costFor(m_eq, gains()); }

    std::vector<double> gains() const
    {
        std::vector<double> g(m_bands.size());
        for (size_t b = 0; b < m_bands.size(); ++b)
            g[b] = m_bands[b].gain;
        return g;
    }

    double costWith(size_t b, const fitted &c, std::vector<double> *eq) const
    {
        std::vector<double> curve(m_grid.size(), 0.0);
        m_grid.addBand(recordOf(c), curve.data());
        for (size_t i = 0; i < eq->size(); ++i)
            (*eq)[i] = m_eq[i] - m_curves[b][i] + curve[i];
        std::vector<double> g = gains();
        g[b] = c.gain;
        return m_solver.costFor(*eq, g);
    }

    void replace(size_t b, const fitted &c)
    {
        std::vector<double> curve(m_grid.size(), 0.0);
        m_grid.addBand(recordOf(c), curve.data());
        for (size_t i = 0; i < m_eq.size(); ++i)
            m_eq[i] += curve[i] - m_curves[b][i];
        m_curves[b] = std::move(curve);
        m_bands[b] = c;
        m_cost = costNow();
    }

    const bandSolver &m_solver;
    magnitudeGrid m_grid;
    std::vector<fitted> m_bands;
    bool m_gainsOnly;
    std::vector<std::vector<double>> m_curves;
    std::vector<double> m_eq;
    double m_cost = 0;
};

// Every other point of the grid, for the searches: the bands are at most as narrow as the smoothing
// allows, so half the points still see every feature they can fit, at half the cost. A point counts only
// if its neighbours do, and bars a boost if one of them does, so that no narrow dip slips between two.
bandSolver::setup coarser(const bandSolver::setup &s)
{
    const size_t n = s.freqs.size();
    if (n < kCoarseFrom)
        return s;
    bandSolver::setup c = s;
    c.freqs.clear();
    c.base.clear();
    c.weights.clear();
    c.noBoost.clear();
    auto weight = [&s](size_t i) { return i < s.weights.size() ? s.weights[i] : 1.0; };
    auto barred = [&s](size_t i) { return i < s.noBoost.size() && s.noBoost[i]; };
    for (size_t i = 0; i < n; i += 2) {
        const size_t lo = i > 0 ? i - 1 : i, hi = std::min(n - 1, i + 1);
        c.freqs.push_back(s.freqs[i]);
        c.base.push_back(s.base[i]);
        c.weights.push_back(std::min({weight(lo), weight(i), weight(hi)}));
        c.noBoost.push_back(barred(lo) || barred(i) || barred(hi));
    }
    return c;
}

std::vector<fitted> finish(const bandSolver::setup &s, std::vector<fitted> bands, bool gainsOnly)
{
    // Judged on the whole grid with the exact model.
    const bandSolver judge(s);
    polisher p(judge, std::move(bands), gainsOnly);
    p.polish();
    p.holdCap();
    std::vector<fitted> out;
    for (const fitted &f : p.bands())
        if (f.gain != 0.0f || gainsOnly)
            out.push_back(f);
    return out;
}

} // namespace

std::vector<fitted> parametric(const bandSolver::setup &fine, int slots)
{
    const bandSolver::setup s = coarser(fine);
    bandSolver solver(s);
    const size_t n = s.freqs.size();
    const double perOctave = n > 1 ? double(n - 1) / std::log2(s.freqs.back() / s.freqs.front()) : 1.0;
    std::vector<bool> givenUp(n, false);
    const bool boosts = s.maxBoostDb > 0;
    const int attempts = 2 * slots + kJointEvery;
    for (int attempt = 0; attempt < attempts && solver.bandCount() < slots; ++attempt) {
        const std::vector<double> d = solver.deviation();
        size_t at = n;
        double best = eqfit::kGoodEnoughDb;
        for (size_t i = 0; i < n; ++i) {
            if (givenUp[i])
                continue;
            const bool peak = d[i] > 0;
            if (!peak && (!boosts || solver.boostBarred(s.freqs[i])))
                continue;
            const double score = peak ? d[i] : eqfit::kBoostPreference * -d[i];
            if (score > best) {
                best = score;
                at = i;
            }
        }
        if (at == n)
            break;
        const double q = bandSolver::qOfBandwidth(widthAt(d, at, perOctave));
        const double before = solver.cost();
        const int added = solver.addBand({s.freqs[at], -d[at], q});
        solver.refine({added}, kSoloIterations);
        if (solver.cost() > before * (1 - kWorthwhile)) {
            solver.removeBand(added);
            // Nothing to gain here: leave the neighbourhood alone from now on.
            const size_t reach = size_t(perOctave / kGiveUpPerOctave);
            for (size_t i = at > reach ? at - reach : 0; i < std::min(n, at + reach + 1); ++i)
                givenUp[i] = true;
            continue;
        }
        if (solver.bandCount() % kJointEvery == 0)
            solver.refine({}, kJointIterations);
    }
    solver.refine({}, kFinalIterations);
    bool dropped = false;
    for (int b = solver.bandCount() - 1; b >= 0; --b) {
        if (std::abs(solver.bandAt(b).gain) < kSmallestGainDb) {
            solver.removeBand(b);
            dropped = true;
        }
    }
    // The last steps on the whole grid, which sees the narrowest features the coarse one passed over.
    bandSolver whole(fine);
    for (int b = 0; b < solver.bandCount(); ++b)
        whole.addBand(solver.bandAt(b));
    whole.refine({}, dropped ? kJointIterations : kWholeIterations);

    std::vector<fitted> bands;
    for (int b = 0; b < whole.bandCount(); ++b) {
        const bandSolver::band v = whole.bandAt(b);
        fitted f;
        f.freq = eqfit::snapFreq(v.freq);
        f.gain = eqfit::snapGain(v.gain);
        f.q = eqfit::snapQ(v.q);
        bands.push_back(f);
    }
    return finish(fine, std::move(bands), false);
}

std::vector<fitted> graphic(const bandSolver::setup &fine, const std::vector<fitted> &bands)
{
    bandSolver solver(coarser(fine));
    for (const fitted &f : bands)
        solver.addBand({f.freq, 0.0, f.q});
    solver.refine({}, kGraphicIterations);
    std::vector<fitted> out = bands;
    for (size_t b = 0; b < out.size(); ++b)
        out[b].gain = eqfit::snapGain(solver.bandAt(int(b)).gain);
    return finish(fine, std::move(out), true);
}

} // namespace fitsearch
