// A full synchronisation with a whole-image device: 376 chunks, each answered after 1 ms, with the
// 1 ms breathing pause between chunks. Budget: at most 1.15 x the floor of 376 x (1 ms + 1 ms), and
// CPU time under 10 % of the wall time (the waits must sleep, not spin).

#include "cputime.h"
#include "dspctrlservice.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;

    sim::VirtualAmp amp(kPidWholeImage, 0x6A00A331, 0x00010203, true);
    amp.setLatencyMs(1);
    setHidSeam(sim::VirtualHidBus::seam());
    dspctrlservice service;
    if (!service.SetUsbConnection(true)) {
        std::fprintf(stderr, "virtual amplifier not found\n");
        return 1;
    }
    const double floorMs = chunkCount(kParamBytes) * (dspctrlservice::kChunkPauseMs + 1.0);
    const double limitMs = 1.15 * floorMs;
    bool pass = true;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = cpuSeconds();
        const bool ok = service.dspSync();
        const double cpuMs = (cpuSeconds() - cpu0) * 1000;
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        const double share = 100.0 * cpuMs / wallMs;
        const bool runPass = ok && wallMs <= limitMs && share < 10.0;
        pass = pass && runPass;
        std::printf("sync %d: %s, wall %.1f ms (limit %.1f), cpu %.1f ms = %.2f %% of wall -> %s\n", run + 1,
                    ok ? "ok" : "FAILED", wallMs, limitMs, cpuMs, share, runPass ? "PASS" : "FAIL");
    }
    return pass ? 0 : 2;
}
