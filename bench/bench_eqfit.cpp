// The EQ fit on synthetic in-car measurements (carresponses.h): each fitted at 1/6-octave smoothing with
// the largest boost at +6 dB, over the range between the channel's crossover corners. Budgets: after the
// fit the RMS deviation from the target at most 1.0 dB and the largest deviation outside narrow dips at
// most 3 dB, in every case; one channel fitted in at most 200 ms (the median over the cases of each
// case's median time).

#include "carresponses.h"
#include "cputime.h"
#include "dspmath/eqfit.h"
#include "dspmath/filtermath.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr double kRmsBudgetDb = 1.0;
constexpr double kMaxBudgetDb = 3.0;
constexpr double kTimeBudgetMs = 200.0;
constexpr float kLinkwitz24 = 4.0f; // slope index of 24 dB per octave

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[(v.size() - 1) / 2];
}

eqfit::request requestFor(const carresponses::carCase &c)
{
    eqfit::request r;
    carresponses::measure(c, &r.freqs, &r.db);
    r.target = c.carTarget ? targetCurve::car() : targetCurve::flat();
    r.smoothing.octaves = smoothingWidth::kSixth;
    r.maxBoostDb = eqfit::kDefaultMaxBoostDb;
    // The channel's crossovers at the case's corners, Linkwitz-Riley 24 dB per octave where they cut in.
    if (c.rangeLowHz > kBandFreqMin)
        r.channel.hpf = paramfilter{kLinkwitz24, float(c.rangeLowHz), kXoverGain, familyCode(2), kHpfType};
    if (c.rangeHighHz < kBandFreqMax)
        r.channel.lpf = paramfilter{kLinkwitz24, float(c.rangeHighHz), kXoverGain, familyCode(2), kLpfType};
    const std::array<double, 2> range = eqfit::defaultRange(r.channel);
    r.rangeLowHz = range[0];
    r.rangeHighHz = range[1];
    return r;
}

} // namespace

int main()
{
    bool pass = true;
    double worstRms = 0, worstMax = 0;
    std::vector<double> caseTimes;
    std::printf("cores: %u\n", std::thread::hardware_concurrency());
    std::printf("%-34s %6s %5s  %-22s %-30s %s\n", "case", "points", "bands", "before rms/max dB",
                "after rms/max/outside dips dB", "median ms (CPU)");
    for (const carresponses::carCase &c : carresponses::cases()) {
        const eqfit::request r = requestFor(c);
        std::vector<double> times, cpu;
        eqfit::result res;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            const double cpuStart = cpuSeconds();
            t.start();
            res = eqfit::fit(r);
            times.push_back(double(t.nsecsElapsed()) / 1e6);
            cpu.push_back((cpuSeconds() - cpuStart) * 1e3);
        }
        if (!res.ok()) {
            std::printf("%-34s refused (%d)\n", c.name.c_str(), int(res.error));
            pass = false;
            continue;
        }
        const double ms = median(times);
        caseTimes.push_back(ms);
        worstRms = std::max(worstRms, res.after.rmsDb);
        worstMax = std::max(worstMax, res.after.maxOutsideDipsDb);
        std::printf("%-34s %6zu %5d  %5.2f / %5.2f          %5.2f / %5.2f / %5.2f           %7.1f (%.1f)\n",
                    c.name.c_str(), r.freqs.size(), res.bandsUsed, res.before.rmsDb, res.before.maxDb,
                    res.after.rmsDb, res.after.maxDb, res.after.maxOutsideDipsDb, ms, median(cpu));
    }
    const double medianMs = median(caseTimes);
    pass = pass && worstRms <= kRmsBudgetDb && worstMax <= kMaxBudgetDb && medianMs <= kTimeBudgetMs;
    std::printf("worst RMS deviation after the fit: %.2f dB (budget %.1f dB)\n", worstRms, kRmsBudgetDb);
    std::printf("worst largest deviation outside narrow dips: %.2f dB (budget %.1f dB)\n", worstMax,
                kMaxBudgetDb);
    std::printf("one channel fitted: %.1f ms median, slowest case %.1f ms (budget %.0f ms)\n", medianMs,
                caseTimes.empty() ? 0.0 : *std::max_element(caseTimes.begin(), caseTimes.end()),
                kTimeBudgetMs);
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 2;
}
