// The device library and the virtual amplifier on Qt Core alone: a synchronisation and one edit,
// with no window system in the process. Linked without Qt Gui or Widgets; the check_layers test also
// reads this program's shared libraries to prove it.

#include "usbctrl/commpacket.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    setHidSeam(sim::VirtualHidBus::seam());
    sim::VirtualAmp amp(kPidWholeImage, 0x6A00A331, 0x00010203, true);
    int result = 1;
    {
        dspctrlservice service;
        service.usbApi()->setReplyLimits(2000, 2000);
        QObject::connect(&service, &dspctrlservice::updateSceneParams,
                         [](tvam_param *image) { std::memcpy(liveParam(), image, sizeof(tvam_param)); });
        liveParam()->scene.outchn[0].volOut = 0.0f;
        const bool synced = service.SetUsbConnection(true) && service.dspSync();
        liveParam()->scene.outchn[3].volOut = -7.5f;
        const bool sent = synced && service.SenOutChnVol(3);
        const bool held = amp.image().scene.outchn[3].volOut == -7.5f;
        std::printf("synchronised: %s, level sent: %s, amplifier holds it: %s\n", synced ? "yes" : "no",
                    sent ? "yes" : "no", held ? "yes" : "no");
        result = synced && sent && held ? 0 : 1;
    }
    return result;
}
