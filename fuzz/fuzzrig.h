#pragma once

// The control service, the scene window's preset procedures and the firmware window, without the main
// window, for the targets that talk to the virtual amplifier. They live as long as the process; each
// input gets a fresh amplifier, so nothing one input did to the device is there for the next.

#include "usbctrl/tvamparam.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class dspctrlservice;
class mScenesManager_com;
class upgrade_firmware;

namespace sim {
class VirtualAmp;
}

namespace fuzz {

class ampRig {
public:
    // Short enough that a dropped reply costs little; a virtual amplifier with no latency answers at once.
    static constexpr int kReplyLimitMs = 10;

    static ampRig &instance();

    // A new demo amplifier with this product id, plugged in, answering at once and back from a restart
    // at once; the service is closed, the live image and sub-output record are the defaults.
    sim::VirtualAmp &freshAmp(uint16_t productId);
    // The bus empty: the amplifier goes away, and the firmware window holds nothing of an upgrade with it.
    void removeAmp();
    sim::VirtualAmp *amp() { return m_amp.get(); }

    dspctrlservice *service() { return m_service.get(); }
    mScenesManager_com *presets() { return m_presets.get(); }
    upgrade_firmware *firmwareWindow() { return m_firmware.get(); }

    // Browse with the chooser answering `path` (any question after it takes what is queued, or its
    // default); whether the window took the file.
    bool choose(const QString &path);
    // Upgrade; what the window announced, or false when it announced nothing.
    bool upgrade();
    // Whether the firmware window is as a failed or finished upgrade must leave it: buttons back, the
    // device closed, no upgrade running.
    bool firmwareWindowIdle() const;

private:
    ampRig();
    std::unique_ptr<dspctrlservice> m_service;
    std::unique_ptr<mScenesManager_com> m_presets;
    std::unique_ptr<upgrade_firmware> m_firmware;
    std::unique_ptr<sim::VirtualAmp> m_amp;
};

// Lets queued events and deferred deletes run.
void settleEvents();

} // namespace fuzz
