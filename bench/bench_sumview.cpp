// The summed view following an edit at its design size: 12 channels on the 2000-point grid, every band of
// every channel at work and both crossovers on, all channels checked, the window at 1920 x 1080 scale.
// One edit is what the main window does after a drag step: follow() (the edited channel's complex curve,
// the sum and their lines on the graph) and the graph's repaint. Budget: within one frame, 16 ms. Also
// printed: the repaint alone.

#include "benchchannels.h"
#include "layoutscale.h"
#include "sum/sumgraph.h"
#include "sum/summedview.h"
#include "usbctrl/deviceinfo.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

constexpr double kFrameMs = 16.0;
constexpr int kEdits = 100;
constexpr int kRuns = 5;

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    QApplication app(argc, argv);
    setCurrentOutputChannelCount(kChannelCount);
    setLayoutSize(kDesignWidth, kDesignHeight);
    tvam_param *image = liveParam();
    for (int ci = 0; ci < kChannelCount; ++ci) {
        tvam_outchn &c = image->scene.outchn[ci];
        fillBusyChannel(c, ci);
        c.delay = 0.1f * float(ci);
        c.volOut = -6.0f;
    }
    summedview view;
    view.bindImage(image);
    view.show();
    app.processEvents();
    sumgraph *graph = view.graph();
    graph->repaint();

    double editMs = 1e9;
    double paintMs = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        for (int e = 0; e < kEdits; ++e) {
            tvam_outchn &c = image->scene.outchn[3];
            c.peq[14].gain = float(e % 24) - 12.0f;
            c.delay = 0.01f * float(e % 300);
            view.follow();
            graph->repaint();
        }
        editMs = std::min(editMs, msSince(t) / kEdits);
        t.restart();
        for (int e = 0; e < kEdits; ++e)
            graph->repaint();
        paintMs = std::min(paintMs, msSince(t) / kEdits);
    }

    const bool pass = editMs <= kFrameMs;
    std::printf("cores: %u, graph %d x %d pixels, grid points: %zu, channels: %d\n",
                std::thread::hardware_concurrency(), graph->width(), graph->height(),
                view.sum().grid().size(), kChannelCount);
    std::printf("summed view edit, recompute and repaint: %.3f ms (budget %.0f ms)\n", editMs, kFrameMs);
    std::printf("summed view repaint alone: %.3f ms\n", paintMs);
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 2;
}
