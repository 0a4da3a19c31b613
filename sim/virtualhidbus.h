#pragma once

// The virtual USB bus: the HID seam's other table. Virtual amplifiers attach themselves while they
// exist; opening a device finds the first plugged one with the asked vendor and product id.

#include "hidseam.h"

#include <mutex>
#include <vector>

namespace sim {

class VirtualAmp;

class VirtualHidBus {
public:
    static VirtualHidBus &instance();
    // The table to hand to setHidSeam().
    static const hidseam *seam();

    void attach(VirtualAmp *amp);
    void detach(VirtualAmp *amp);
    bool attached(const VirtualAmp *amp) const;
    int initCount() const;
    int exitCount() const;

    // seam entry points
    hid_device *open(unsigned short vendorId, unsigned short productId);
    void close(hid_device *dev);
    void countInit();
    void countExit();

private:
    VirtualHidBus() = default;
    mutable std::mutex m_mutex;
    std::vector<VirtualAmp *> m_amps;
    int m_inits = 0;
    int m_exits = 0;
};

} // namespace sim
