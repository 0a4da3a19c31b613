// The console on the virtual amplifier: anyone can try it without hardware.

#include "consoleresources.h"
#include "demotuning.h"
#include "linkreport.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    initConsoleResources();
    sim::VirtualAmp amp(kPidWholeImage, 0x6A00A331, 0x00010203, true);
    amp.setLatencyMs(1);
    sim::seedDemoTuning(amp);
    setHidSeam(sim::VirtualHidBus::seam());
    return runLinkReport();
}
