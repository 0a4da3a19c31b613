/*
 * Prints a one-shot text report on the attached amplifier to standard output. runLinkReport opens
 * the link, lets one synchronisation deliver the device image through a signal, and hands its copy
 * to describeImage for formatting. A failed connection or synchronisation ends with 1, a finished
 * report with 0.
 */
#include "linkreport.h"

#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"
#include "usbctrl/tvamparam.h"

#include <QTextStream>

#include <cstring>

QString describeImage(const tvam_param &image, int productId)
{
    const tvam_sys &s = image.sys;
    // The version holds one number per byte, highest first: 0x010203 prints as 1.2.3.
    QString text = QString::asprintf("product id 0x%04X, model %s (id 0x%08X), firmware %u.%u.%u\n",
                                     productId, qPrintable(ModelName(s.modelId)), s.modelId,
                                     (s.Version >> 16) & 0xFF, (s.Version >> 8) & 0xFF, s.Version & 0xFF);
    // sceneIndex counts from 0, so index 0 prints as preset 1.
    text += QString::asprintf("master %.1f dB %s, input source %d, preset %d, presets stored 0x%03X\n",
                              double(s.vol_output), s.on_output != 0.0f ? "on" : "muted", s.inSrc,
                              s.sceneIndex + 1, s.sceneMask);
    for (int ci = 0; ci < kChannelCount; ++ci) {
        const tvam_outchn &c = image.scene.outchn[ci];
        text += QString::asprintf("  ch%-2d level %6.1f dB  delay %5.2f ms  phase %3.0f  speaker %2d  "
                                  "hp %5.0f Hz  lp %5.0f Hz\n",
                                  ci + 1, double(c.volOut), double(c.delay), double(c.phase), c.channelNameId,
                                  double(c.hpf.freq), double(c.lpf.freq));
    }
    return text;
}

int runLinkReport()
{
    QTextStream out(stdout);
    dspctrlservice service;
    if (!service.SetUsbConnection(true)) {
        out << "No amplifier found (USB vendor 0x2018, product 0x0101 or 0x0102).\n";
        return 1;
    }
    tvam_param image;
    bool arrived = false;
    // Connected before dspSync, or the image it announces would be missed.
    QObject::connect(&service, &dspctrlservice::updateSceneParams, [&](tvam_param *p) {
        std::memcpy(&image, p, sizeof(image));
        arrived = true;
    });
    // image stays uninitialised until the handler has run, so success from dspSync alone is not
    // enough to print it.
    if (!service.dspSync() || !arrived) {
        out << "Synchronisation with the amplifier failed.\n";
        return 1;
    }
    out << "Image synchronised (" << kParamBytes << " bytes).\n" << describeImage(image, service.UsbPid());
    return 0;
}
