// The EQ graph's arithmetic on a 1700 x 280 graph (its design size at 1920 x 1080), worst case: every
// band of every channel active with a non-zero gain, crossovers on. Budgets: one drag step (move a
// band's handle, rebuild its table, re-sum the channel) at most 0.3 ms; a full refresh of 12 channels
// (33 tables each, 12 sums) at most 30 ms.

#include "benchchannels.h"
#include "dspmath/filtermath.h"

#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct channel {
    std::vector<std::unique_ptr<filterView>> views;
    std::vector<const filterView *> ptrs;
    QVector<int> points;
};

} // namespace

int main()
{
    eqAxis axis;
    axis.resize(1700, 280);
    tvam_scene scene;
    initDefaultScene(&scene);
    std::vector<channel> channels(kChannelCount);
    for (int ci = 0; ci < kChannelCount; ++ci) {
        tvam_outchn &c = scene.outchn[ci];
        fillBusyChannel(c, ci);
        for (int i = 0; i < kFiltersPerChannel; ++i) {
            paramfilter *rec = i < kPeqBands ? &c.peq[i] : i == kFilterHpf ? &c.hpf : &c.lpf;
            channels[size_t(ci)].views.push_back(std::make_unique<filterView>(&axis, i, rec));
            channels[size_t(ci)].ptrs.push_back(channels[size_t(ci)].views.back().get());
        }
    }

    // Full refresh, best of several runs.
    double refreshBest = 1e9;
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer t;
        t.start();
        for (channel &ch : channels) {
            for (auto &v : ch.views)
                v->refresh();
            sumChannel(ch.ptrs.data(), false, &ch.points);
        }
        refreshBest = std::min(refreshBest, double(t.nsecsElapsed()) / 1e6);
    }

    // Drag steps: a band's handle wanders across the plot; average over many steps.
    channel &ch = channels[3];
    filterView &band = *ch.views[14];
    const int steps = 2000;
    QElapsedTimer t;
    t.start();
    for (int s = 0; s < steps; ++s) {
        band.setFreq(axis.xToFreq(float(200 + s % 1200)));
        band.setGain(float(s % 24) - 12.0f);
        sumChannel(ch.ptrs.data(), false, &ch.points);
    }
    const double dragMs = double(t.nsecsElapsed()) / 1e6 / steps;

    const bool pass = dragMs <= 0.3 && refreshBest <= 30.0;
    std::printf("cores: %u, plot columns: %d\n", std::thread::hardware_concurrency(), axis.columns());
    std::printf("drag step: %.4f ms (budget 0.3 ms)\n", dragMs);
    std::printf("full refresh of 12 channels: %.2f ms (budget 30 ms)\n", refreshBest);
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 2;
}
