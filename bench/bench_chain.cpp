// The summed view's arithmetic at its design size: 12 channels on a 2000-point grid, every band of every
// channel at work and both crossovers on, half of the channels with a measurement attached. Budget: one
// edit (one channel's complex curve recomputed, then the sum) within one frame, 16 ms. Also printed, for
// what a click costs: attaching a measurement (its minimum phase and interpolation) and one crossover-pair
// alignment.

#include "benchchannels.h"
#include "dspmath/chainsum.h"
#include "dspmath/filtermath.h"
#include "dspmath/pairalignment.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <thread>

namespace {

constexpr double kFrameMs = 16.0;
constexpr int kEdits = 300;
constexpr int kRuns = 5;

measuredCurve syntheticSpeaker(int ci)
{
    // A speaker's response with a cabin's ripples, at 1/48 octave; magnitude only for odd channels, so
    // half of the attached ones take the minimum-phase path.
    measuredCurve m;
    for (int k = -240; k <= 239; ++k) {
        const double f = 1000 * std::exp2(k / 48.0);
        m.hz.push_back(f);
        m.db.push_back(85 + 4 * std::sin(std::log(f) * (3 + ci)) - 6 * std::exp(-f / 40));
        if (ci % 2 == 0)
            m.deg.push_back(std::remainder(-360 * f * (0.002 + 0.0001 * ci), 360.0));
    }
    return m;
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main()
{
    tvam_scene scene;
    initDefaultScene(&scene);
    for (int ci = 0; ci < kChannelCount; ++ci) {
        tvam_outchn &c = scene.outchn[ci];
        fillBusyChannel(c, ci);
        c.delay = 0.1f * float(ci);
    }

    chainSum sum(chainGrid::logSpaced(kChainLowHz, kChainHighHz, kChainViewPoints));
    double attachMs = 1e9;
    for (int ci = 0; ci < kChannelCount; ++ci) {
        sum.setChannel(ci, scene.outchn[ci]);
        sum.setChecked(ci, true);
        if (ci < kChannelCount / 2) {
            QElapsedTimer t;
            t.start();
            sum.setMeasurement(ci, syntheticSpeaker(ci));
            attachMs = std::min(attachMs, msSince(t));
        }
    }

    // Edits as a drag makes them: a band's gain and the delay of one channel, each followed by the sum.
    double editMs = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        for (int e = 0; e < kEdits; ++e) {
            tvam_outchn &c = scene.outchn[3];
            c.peq[14].gain = float(e % 24) - 12.0f;
            c.delay = 0.01f * float(e % 300);
            sum.setChannel(3, c);
        }
        editMs = std::min(editMs, msSince(t) / kEdits);
    }

    double alignMs = 1e9;
    pairAlignment p;
    for (int run = 0; run < kRuns; ++run) {
        const pairInput a = pairInputOf(2, scene.outchn[2], sum.grid());
        const pairInput b = pairInputOf(5, scene.outchn[5], sum.grid());
        QElapsedTimer t;
        t.start();
        p = alignPair(a, b, sum.grid(), 2500);
        alignMs = std::min(alignMs, msSince(t));
    }

    const bool pass = editMs <= kFrameMs;
    std::printf("cores: %u, grid points: %zu, channels: %d (%d measured)\n",
                std::thread::hardware_concurrency(), sum.grid().size(), kChannelCount, kChannelCount / 2);
    std::printf("chain edit and sum: %.3f ms (budget %.0f ms)\n", editMs, kFrameMs);
    std::printf("measurement attached: %.2f ms\n", attachMs);
    std::printf("crossover pair aligned: %.2f ms (%s)\n", alignMs,
                p.ok() ? "proposed" : p.refusal.text().c_str());
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 2;
}
