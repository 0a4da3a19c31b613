// A full synchronisation with each kind of device, every reply answered after 1 ms, with the 1 ms
// breathing pause between chunks. Budget: at most 1.05 x the floor for either kind (what is left over
// is how late the thread wakes from its two sleeps per chunk), and CPU time under 10 % of the wall time
// (the waits must sleep, not spin). run_all.sh holds the median of the runs against the budget; each
// run is reported here.

#include "cputime.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

struct device {
    uint16_t pid;
    const char *name;
    double floorMs; // every reply's 1 ms latency plus every 1 ms pause between chunks
    double budget;  // the wall time allowed, as a multiple of the floor
};

// Whole image: 376 chunks, each answered after 1 ms, with a 1 ms pause before each but the first
// (the floor counts 376 of each, as the budget was set). Channel pairs: the system block (3 chunks)
// and six pairs of one selection and 63 chunks each: 387 exchanges and 2 + 6 x 62 pauses.
const device kDevices[] = {
    {kPidWholeImage, "0x0101 whole image", 376 * 2.0, 1.05},
    {kPidChannelPairs, "0x0102 channel pairs", 387 + 2 + 6 * 62.0, 1.05},
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    setHidSeam(sim::VirtualHidBus::seam());
    bool pass = true;
    for (const device &d : kDevices) {
        sim::VirtualAmp amp(d.pid, 0x6A00A331, 0x00010203, true);
        amp.setLatencyMs(1);
        dspctrlservice service;
        if (!service.SetUsbConnection(true)) {
            std::fprintf(stderr, "virtual amplifier not found\n");
            return 1;
        }
        const double limitMs = d.budget * d.floorMs;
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
            std::printf("sync %s %d: %s, wall %.1f ms (floor %.0f, limit %.1f), cpu %.1f ms = %.2f %% of "
                        "wall -> %s\n",
                        d.name, run + 1, ok ? "ok" : "FAILED", wallMs, d.floorMs, limitMs, cpuMs, share,
                        runPass ? "PASS" : "FAIL");
        }
        service.CloseUsb();
    }
    return pass ? 0 : 2;
}
