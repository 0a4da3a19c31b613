/*
 * Implements the controls a test uses on the virtual amplifier: its stored state, the cable,
 * timing, fault rules and the record of traffic. Records pass in and out as whole copies made
 * under m_mutex, so a caller never holds a reference into the device. The helpers unplugLocked,
 * settleRestartLocked and matchFault do not lock and need the mutex held already. A restart ends
 * lazily: the mode change and the replug wait until a call notices that the time has come.
 */
#include "virtualamp.h"

#include "virtualhidbus.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

// The console's records are byte containers here: they must be exactly the device's blocks.
static_assert(sizeof(tvam_param) == proto::kImageBytes, "image size");
static_assert(sizeof(tvam_scene) == proto::kSceneBytes, "scene size");
static_assert(sizeof(tvam_w5param) == proto::w5::kBytes, "sub-output record size");

// Copies the bytes instead of casting the pointer, because a byte array need not be aligned for
// the record and may not be read through its type.
template <typename Record, typename Bytes> Record recordOf(const Bytes &bytes)
{
    static_assert(sizeof(Record) == sizeof(Bytes), "record size");
    Record r;
    std::memcpy(&r, bytes.data(), sizeof(Record));
    return r;
}

template <typename Record, typename Bytes> void copyRecord(Bytes &bytes, const Record &r)
{
    static_assert(sizeof(Record) == sizeof(Bytes), "record size");
    std::memcpy(bytes.data(), &r, sizeof(Record));
}

} // namespace

VirtualAmp::VirtualAmp(uint16_t productId, uint32_t modelId, uint32_t version, bool hasSubOutput)
    : m_device(productId, modelId, version, hasSubOutput)
{
    // Attaching comes last, when all members are built, because the bus can reach this object from
    // here on.
    VirtualHidBus::instance().attach(this);
}

VirtualAmp::~VirtualAmp()
{
    // Detaching happens in the destructor's body, while the mutex and the device state still
    // exist.
    VirtualHidBus::instance().detach(this);
}

// ---- identity and state ------------------------------------------------------------------------------

uint16_t VirtualAmp::productId() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_device.pid;
}

void VirtualAmp::setProductId(uint16_t pid)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_device.pid = pid;
}

void VirtualAmp::setModelId(uint32_t modelId)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_device.setSysWord(proto::kModelId, modelId);
}

void VirtualAmp::setVersion(uint32_t version)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_device.setSysWord(proto::kVersion, version);
}

void VirtualAmp::setSubOutput(bool present)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // Only the flag changes. The stored record stays, so switching the sub output back on brings
    // back its old contents.
    m_device.hasW5 = present;
}

tvam_param VirtualAmp::image() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return recordOf<tvam_param>(m_device.image);
}

void VirtualAmp::setImage(const tvam_param &image)
{
    // This replaces the system block as well, so model id, version, preset index and preset mask
    // all come from the given image.
    std::lock_guard<std::mutex> lk(m_mutex);
    copyRecord(m_device.image, image);
}

tvam_scene VirtualAmp::slot(int n) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // Reading clamps a bad index to the nearest slot: -1 reads slot 0 and 12 reads slot 9. setSlot
    // ignores such an index instead.
    return recordOf<tvam_scene>(m_device.presets[size_t(std::clamp(n, 0, proto::kMaxSlots - 1))]);
}

void VirtualAmp::setSlot(int n, const tvam_scene &scene)
{
    if (n < 0 || n >= proto::kMaxSlots)
        return;
    std::lock_guard<std::mutex> lk(m_mutex);
    copyRecord(m_device.presets[size_t(n)], scene);
    // Marked under the same lock as the copy, so no other thread sees the new scene in an unmarked
    // slot.
    m_device.markSlot(n);
}

tvam_w5param VirtualAmp::w5Param() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return recordOf<tvam_w5param>(m_device.w5Record);
}

void VirtualAmp::setW5Param(const tvam_w5param &w5)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    copyRecord(m_device.w5Record, w5);
}

VirtualAmp::Mode VirtualAmp::mode() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_device.mode;
}

QByteArray VirtualAmp::installedFirmware(int unit) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_device.installed[unit == proto::kUnitRemote ? 1 : 0];
}

int VirtualAmp::badRequests() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_badRequests;
}

std::vector<violation> VirtualAmp::violations() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_violations;
}

// ---- the cable ---------------------------------------------------------------------------------------

void VirtualAmp::plug()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_plugged = true;
    // Plugging in by hand cancels a pending restart, so the mode planned for it is not applied.
    // The generation stays as it is, and handles from before an unplug remain dead.
    m_replugPending = false;
}

void VirtualAmp::unplug()
{
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // Without this, a restart already under way would plug the device back in by itself once
        // its time came.
        m_replugPending = false;
        unplugLocked();
    }
    // Wakes waiting readers after the lock is released, so they can take it at once and notice the
    // unplug.
    m_cv.notify_all();
}

void VirtualAmp::unplugLocked()
{
    // A new generation makes every handle opened before the unplug dead for good, as with a real
    // device node that went away.
    m_plugged = false;
    ++m_generation;
    // A queued reply carries no generation, so after a replug an old one could not be told from a
    // new one.
    m_replies.clear();
}

bool VirtualAmp::isPlugged() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // Asking may complete a restart that has come due, hence the cast in a const method.
    const_cast<VirtualAmp *>(this)->settleRestartLocked();
    return m_plugged;
}

void VirtualAmp::settleRestartLocked()
{
    // Clearing the flag makes this happen once per restart; mode and plug change together under
    // the lock.
    if (m_replugPending && Clock::now() >= m_replugAt) {
        m_replugPending = false;
        m_device.mode = m_replugMode;
        m_plugged = true;
    }
}

void VirtualAmp::setLatencyMs(int ms)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_latencyMs = std::max(0, ms);
}

void VirtualAmp::setRestartDelayMs(int ms)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_restartDelayMs = std::max(0, ms);
}

// ---- misbehaviour ------------------------------------------------------------------------------------

void VirtualAmp::injectFault(Fault fault, int packet, uint32_t code, int times)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // The packet number becomes the rule's skip count. Rules keep the order in which they were
    // injected, which decides between two that are due at once.
    m_rules.push_back({fault, code, std::max(0, packet), times});
}

void VirtualAmp::clearFaults()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_rules.clear();
}

// Returns the fault for this request and leaves *fault untouched when there is none. With packet 2
// and times 2, the first two matching requests use up the skip count, the third and fourth hit,
// and the spent rule then stays in the list without effect. A negative times is never counted
// down.
bool VirtualAmp::matchFault(uint32_t code, Fault *fault)
{
    bool hit = false;
    for (Rule &r : m_rules) {
        if (r.code != 0 && r.code != code)
            continue;
        // Skips are counted even after another rule has hit, so each rule numbers the requests
        // independently.
        if (r.skip > 0) {
            --r.skip;
            continue;
        }
        // A due rule that loses to an earlier one keeps its count and can hit on the next matching
        // request.
        if (r.times == 0 || hit)
            continue;
        *fault = r.fault;
        hit = true;
        if (r.times > 0)
            --r.times;
    }
    return hit;
}

void VirtualAmp::setRequestObserver(std::function<void(const CommPacket &)> observer)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_observer = std::move(observer);
}

void VirtualAmp::setReplyTamper(std::function<void(const CommPacket &, QByteArray &)> tamper)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_tamper = std::move(tamper);
}

// ---- what went over the wire -------------------------------------------------------------------------

std::vector<WireRecord> VirtualAmp::wireLog() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_wire;
}

void VirtualAmp::clearWireLog()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // Starts the log and the counters afresh together; bad requests and violations are kept.
    m_wire.clear();
    m_counts.clear();
    m_total = 0;
}

int VirtualAmp::requestCount(uint32_t code) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (code == 0)
        return m_total;
    const auto it = m_counts.find(code);
    return it == m_counts.end() ? 0 : it->second;
}

} // namespace sim
