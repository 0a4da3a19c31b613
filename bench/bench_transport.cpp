// CPU cost of the reply wait: a whole-image read's worth of chunk exchanges (376) against the virtual
// amplifier answering after 1 ms. The wait must sleep in the HID layer, not spin: the budget is under
// 10 % of one core (user + system CPU time over wall time).

#include "cputime.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/usbapi.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::atoi(argv[1]) : chunkCount(kParamBytes);
    sim::VirtualAmp amp;
    amp.setLatencyMs(1);
    setHidSeam(sim::VirtualHidBus::seam());
    USBAPI usb;
    usb.OpenDevice();
    if (!usb.IsConnected()) {
        std::fprintf(stderr, "virtual amplifier not found\n");
        return 1;
    }
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    int failures = 0;
    for (int k = 0; k < exchanges; ++k) {
        const CommPacket req = buildReadChunk(CmdCode_AllParam_Read, k % chunkCount(kParamBytes));
        CommPacket reply;
        if (!usb.Com_WriteReadData(&req, kPacketWords, &reply) ||
            !replyPassesChecksum(reply, CmdCode_AllParam_Read))
            ++failures;
    }
    const double cpu = cpuSeconds() - cpu0;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double share = 100.0 * cpu / seconds;
    std::printf("exchanges: %d, failures: %d\n", exchanges, failures);
    std::printf("wall: %.1f ms, cpu (user+system): %.1f ms, cpu share of one core: %.2f %%\n", seconds * 1000,
                cpu * 1000, share);
    std::printf("budget: under 10 %% -> %s\n", share < 10.0 ? "PASS" : "FAIL");
    return failures == 0 && share < 10.0 ? 0 : 2;
}
