#include "linkreport.h"

#include "usbctrl/commpacket.h"
#include "usbctrl/tvamparam.h"
#include "usbctrl/usbapi.h"

#include <QTextStream>
#include <QThread>

#include <cstring>

namespace {

bool readWholeImage(USBAPI &usb, tvam_param *dst)
{
    tvam_param buffer;
    std::memset(&buffer, 0, sizeof(buffer));
    for (int k = 0; k < chunkCount(kParamBytes); ++k) {
        const CommPacket req = buildReadChunk(CmdCode_AllParam_Read, k);
        CommPacket reply;
        if (!usb.Com_WriteReadData(&req, kPacketWords, &reply) ||
            !replyPassesChecksum(reply, CmdCode_AllParam_Read))
            return false;
        copyChunkData(reply, &buffer, kParamBytes, k);
        QThread::msleep(1);
    }
    *dst = buffer;
    return true;
}

} // namespace

QString describeImage(const tvam_param &image, int productId)
{
    const tvam_sys &s = image.sys;
    QString text =
        QString::asprintf("product id 0x%04X, model id 0x%08X, firmware %u.%u.%u\n", productId, s.modelId,
                          (s.Version >> 16) & 0xFF, (s.Version >> 8) & 0xFF, s.Version & 0xFF);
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
    USBAPI usb;
    usb.OpenDevice();
    if (!usb.IsConnected()) {
        out << "No amplifier found (USB vendor 0x2018, product 0x0101 or 0x0102).\n";
        return 1;
    }
    tvam_param image;
    if (usb.Pid() != kPidWholeImage) {
        out << "Connected to a channel-pair device; the whole-image read needs product 0x0101.\n";
        return 0;
    }
    if (!readWholeImage(usb, &image)) {
        out << "The whole-image read failed.\n";
        return 1;
    }
    out << "Whole image read: " << kParamBytes << " bytes in " << chunkCount(kParamBytes) << " chunks.\n"
        << describeImage(image, usb.Pid());
    return 0;
}
