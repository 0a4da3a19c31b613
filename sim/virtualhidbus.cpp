/*
 * Adapts a table of plain HID functions to one process-wide bus object. Opening asks the attached
 * amplifiers in turn and wraps the one that accepts, with its plug generation, in a heap handle.
 * Reads, writes and string queries look the amplifier up through that handle and fail with -1 once
 * it has detached; the amplifier itself then judges the generation. Closing frees the handle
 * alone. A separate ledger, under its own lock, collects protocol violations until they are taken
 * or settled against what was declared.
 */
#include "virtualhidbus.h"

#include "virtualamp.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace sim {

namespace {

// A fuzzer can provoke violations by the million; past this many only their number is kept.
constexpr size_t kMaxKeptViolations = 1000;

bool printViolations()
{
    // Read once, on the first call; changing the variable later in the process has no effect.
    static const bool print = !qEnvironmentVariableIsEmpty("SORVANTI_PRINT_VIOLATIONS");
    return print;
}

// What a hid_device* of the virtual bus points at: the device and the plug generation it was opened
// in. A handle outlives an unplug but never works again, like a stale device node.
struct VirtualHandle {
    // Not owned, and possibly dangling after the amplifier is gone: go through ampOf before using
    // it.
    VirtualAmp *amp;
    uint64_t generation;
};

VirtualHandle *handleOf(hid_device *dev)
{
    return reinterpret_cast<VirtualHandle *>(dev);
}

// The device behind a handle, or null once that device no longer exists.
VirtualAmp *ampOf(hid_device *dev)
{
    // Only the pointer's value is compared with the attached list, so a destroyed amplifier is not
    // dereferenced. The handle itself must still be open.
    return dev && VirtualHidBus::instance().attached(handleOf(dev)->amp) ? handleOf(dev)->amp : nullptr;
}

// Cuts text to fit: with maxlen 5, "VA-000001" arrives as "VA-0" and its terminator.
int copyString(hid_device *dev, const wchar_t *text, wchar_t *out, size_t maxlen)
{
    VirtualAmp *amp = ampOf(dev);
    // A maxlen of 0 must be refused here, since maxlen - 1 would wrap round to a huge size.
    if (!amp || !amp->alive(handleOf(dev)->generation) || maxlen == 0)
        return -1;
    std::wcsncpy(out, text, maxlen - 1);
    // wcsncpy writes no terminator when the text fills the space it was given.
    out[maxlen - 1] = 0;
    return 0;
}

int busInit()
{
    VirtualHidBus::instance().countInit();
    return 0;
}

int busExit()
{
    VirtualHidBus::instance().countExit();
    return 0;
}

// The serial number argument is ignored, so of two amplifiers with the same ids the one attached
// first wins.
hid_device *busOpen(unsigned short vid, unsigned short pid, const wchar_t *)
{
    return VirtualHidBus::instance().open(vid, pid);
}

int busWrite(hid_device *dev, const unsigned char *data, size_t length)
{
    VirtualAmp *amp = ampOf(dev);
    return amp ? amp->hidWrite(handleOf(dev)->generation, data, length) : -1;
}

int busRead(hid_device *dev, unsigned char *data, size_t length, int ms)
{
    VirtualAmp *amp = ampOf(dev);
    return amp ? amp->hidRead(handleOf(dev)->generation, data, length, ms) : -1;
}

// The mode is accepted but not stored: each read brings its own timeout.
int busNonblocking(hid_device *dev, int)
{
    return dev ? 0 : -1;
}

int busManufacturer(hid_device *dev, wchar_t *s, size_t n)
{
    return copyString(dev, L"Sorvanti virtual bench", s, n);
}

int busProduct(hid_device *dev, wchar_t *s, size_t n)
{
    return copyString(dev, L"Virtual DSP amplifier", s, n);
}

int busSerial(hid_device *dev, wchar_t *s, size_t n)
{
    return copyString(dev, L"VA-000001", s, n);
}

int busIndexed(hid_device *dev, int index, wchar_t *s, size_t n)
{
    return copyString(dev, index == 1 ? L"Virtual DSP amplifier" : L"", s, n);
}

void busClose(hid_device *dev)
{
    VirtualHidBus::instance().close(dev);
}

// Filled by position, so the order must follow the members of hidseam.
const hidseam kVirtualSeam{busInit,         busExit,    busOpen,   busWrite,   busRead, busNonblocking,
                           busManufacturer, busProduct, busSerial, busIndexed, busClose};

} // namespace

VirtualHidBus &VirtualHidBus::instance()
{
    static VirtualHidBus bus;
    return bus;
}

const hidseam *VirtualHidBus::seam()
{
    return &kVirtualSeam;
}

void VirtualHidBus::attach(VirtualAmp *amp)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_amps.push_back(amp);
}

// Once this returns, ampOf yields null for handles still open on the amplifier. Detaching one that
// is not in the list does nothing.
void VirtualHidBus::detach(VirtualAmp *amp)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_amps.erase(std::remove(m_amps.begin(), m_amps.end(), amp), m_amps.end());
}

bool VirtualHidBus::attached(const VirtualAmp *amp) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return std::find(m_amps.begin(), m_amps.end(), amp) != m_amps.end();
}

int VirtualHidBus::initCount() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_inits;
}

int VirtualHidBus::exitCount() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_exits;
}

void VirtualHidBus::countInit()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    ++m_inits;
}

void VirtualHidBus::countExit()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    ++m_exits;
}

// Holds the bus lock while each amplifier takes its own. Code holding an amplifier's lock must
// therefore not call anything that takes m_mutex here. The caller owns the handle and frees it
// through close().
hid_device *VirtualHidBus::open(unsigned short vendorId, unsigned short productId)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    for (VirtualAmp *amp : m_amps) {
        uint64_t generation = 0;
        if (amp->acceptsOpen(vendorId, productId, &generation))
            return reinterpret_cast<hid_device *>(new VirtualHandle{amp, generation});
    }
    return nullptr;
}

// Does not touch the amplifier, so it works after a detach too; null is harmless to delete.
void VirtualHidBus::close(hid_device *dev)
{
    delete handleOf(dev);
}

void VirtualHidBus::recordViolation(const violation &v)
{
    // Printed before the lock is taken and before the limit applies, so violations that are merely
    // counted still show up.
    if (printViolations())
        std::fprintf(stderr, "virtual amplifier: protocol violation: %s\n", qPrintable(v.text()));
    std::lock_guard<std::mutex> lk(m_violationMutex);
    // After 1003 violations, 1000 are stored and m_violationsNotKept is 3.
    if (m_violations.size() < kMaxKeptViolations)
        m_violations.push_back(v);
    else
        ++m_violationsNotKept;
}

std::vector<violation> VirtualHidBus::violations() const
{
    std::lock_guard<std::mutex> lk(m_violationMutex);
    return m_violations;
}

// Only the stored violations are returned; the number of those beyond the limit is discarded.
std::vector<violation> VirtualHidBus::takeViolations()
{
    std::lock_guard<std::mutex> lk(m_violationMutex);
    std::vector<violation> taken;
    taken.swap(m_violations);
    m_violationsNotKept = 0;
    m_expected = 0;
    m_anyAllowed = false;
    return taken;
}

void VirtualHidBus::expectViolations(int n)
{
    std::lock_guard<std::mutex> lk(m_violationMutex);
    // Calls add up: 2 and then 3 expect 5. A negative n counts as 0.
    m_expected += std::max(0, n);
}

void VirtualHidBus::allowViolations()
{
    std::lock_guard<std::mutex> lk(m_violationMutex);
    m_anyAllowed = true;
}

QString VirtualHidBus::settleViolations()
{
    std::vector<violation> seen;
    int notKept, expected;
    bool anyAllowed;
    {
        // State is taken and reset in one locked step, so a violation recorded meanwhile falls
        // into the next round; the text is built after the lock is released.
        std::lock_guard<std::mutex> lk(m_violationMutex);
        seen.swap(m_violations);
        notKept = m_violationsNotKept;
        expected = m_expected;
        anyAllowed = m_anyAllowed;
        m_violationsNotKept = 0;
        m_expected = 0;
        m_anyAllowed = false;
    }
    const int count = int(seen.size()) + notKept;
    // Too few is a failure as well: with 2 expected and 1 seen, a report comes back.
    if (anyAllowed || count == expected)
        return QString();
    QString report =
        QStringLiteral("the virtual amplifier saw %1 protocol violation(s) where the test expected %2")
            .arg(count)
            .arg(expected);
    // Nothing is listed when violations were expected but none came; the first sentence then
    // stands alone.
    if (!seen.empty())
        report += QStringLiteral(":\n") + describe(seen);
    if (notKept > 0)
        report += QStringLiteral("\n... and %1 more").arg(notKept);
    return report;
}

} // namespace sim
