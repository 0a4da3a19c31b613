// The console on the virtual amplifier: anyone can try it without hardware.

#include "console.h"
#include "consoleresources.h"
#include "demotuning.h"
#include "singleinstance.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

int main(int argc, char *argv[])
{
    prepareConsoleDisplay();
    SingleInstance app(argc, argv, QString::fromLatin1(kSingleInstanceKey));
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    if (app.isRunning())
        return kSecondInstanceExitCode;
    // A serviced ten-channel amplifier with a tuning and a few presets, answering like real hardware.
    sim::VirtualAmp amp(kPidWholeImage, 0x6A00A331, 0x00010203, true);
    amp.setLatencyMs(1);
    sim::seedDemoTuning(amp);
    setHidSeam(sim::VirtualHidBus::seam());
    initConsoleResources();
    return runConsole(app);
}
