#pragma once

// A control service talking to a fresh virtual amplifier, with the live image and sub-output record
// reset to their defaults. The service goes before the amplifier, as a console goes before the cable.
// It is the program's service (dspctrl(), which the scene and firmware procedures use) unless another
// service already lives; one rig at a time, then.

#include "testimages.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QByteArray>

#include <cstring>
#include <memory>

struct serviceRig {
    static constexpr int kReplyLimitMs = 250; // the product waits 70 s for a silent device; tests do not

    explicit serviceRig(uint16_t pid = kPidWholeImage, uint32_t modelId = 0x6A00A331,
                        uint32_t version = 0x00010203, bool subOutput = true)
    {
        setHidSeam(sim::VirtualHidBus::seam());
        initDefaultParam(liveParam());
        initDefaultW5Param(liveW5Param());
        amp = std::make_unique<sim::VirtualAmp>(pid, modelId, version, subOutput);
        svc = std::make_unique<dspctrlservice>();
        svc->usbApi()->setReplyLimits(kReplyLimitMs, kReplyLimitMs);
        // What the main window does with an arriving image.
        QObject::connect(svc.get(), &dspctrlservice::updateSceneParams, svc.get(),
                         [](tvam_param *p) { std::memcpy(liveParam(), p, sizeof(tvam_param)); });
    }
    ~serviceRig()
    {
        svc.reset();
        amp.reset();
    }

    bool connectAndSync() { return svc->SetUsbConnection(true) && svc->dspSync(); }

    std::unique_ptr<sim::VirtualAmp> amp;
    std::unique_ptr<dspctrlservice> svc;
};
