#pragma once

// The virtual USB bus: the HID seam's other table. Virtual amplifiers attach themselves while they
// exist; opening a device finds the first plugged one with the asked vendor and product id.
//
// The bus also keeps every protocol violation of the process, whichever amplifier saw it and whether or
// not that amplifier still exists, so that a suite's fixture can check after each test that nothing
// unrequested happened:
//
//     const QString problem = sim::VirtualHidBus::instance().settleViolations();
//     QVERIFY2(problem.isEmpty(), qPrintable(problem));
//
// A test that provokes violations on purpose says so first (expectViolations), or takes them and
// judges them itself (takeViolations). With the environment variable SORVANTI_PRINT_VIOLATIONS set,
// every violation is also printed to stderr the moment it happens: a quick way to find the test that
// caused it in a whole-suite run.

#include "usbctrl/hidseam.h"
#include "violation.h"

#include <QString>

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

    // ---- protocol violations ----
    void recordViolation(const violation &v);
    std::vector<violation> violations() const;
    // Hands the violations over and forgets them, with whatever the test had declared.
    std::vector<violation> takeViolations();
    // The test will provoke exactly n more violations before the next settle.
    void expectViolations(int n);
    // Any number is fine until the next settle (a fuzzer feeding the console garbage replies).
    void allowViolations();
    // Empty when the violations since the last settle are what the test declared; otherwise a readable
    // account of them. Starts afresh either way.
    QString settleViolations();

private:
    VirtualHidBus() = default;
    mutable std::mutex m_mutex;
    std::vector<VirtualAmp *> m_amps;
    int m_inits = 0;
    int m_exits = 0;

    // Apart from m_mutex: amplifiers record violations under their own lock, and open() holds m_mutex
    // while it asks them, so one lock for both could deadlock.
    mutable std::mutex m_violationMutex;
    std::vector<violation> m_violations;
    int m_violationsNotKept = 0; // beyond the kept ones, only counted
    int m_expected = 0;
    bool m_anyAllowed = false;
};

} // namespace sim
