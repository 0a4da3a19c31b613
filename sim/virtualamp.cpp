#include "virtualamp.h"

#include "virtualhidbus.h"

#include <algorithm>
#include <cstring>

namespace sim {

VirtualAmp::VirtualAmp(uint16_t productId, uint32_t modelId, uint32_t version, bool hasSubOutput)
    : m_pid(productId), m_hasW5(hasSubOutput)
{
    initDefaultParam(&m_image);
    m_image.sys.modelId = modelId;
    m_image.sys.Version = version;
    m_image.sys.sceneMask = 1;
    for (tvam_scene &s : m_slots)
        initDefaultScene(&s);
    initDefaultW5Param(&m_w5);
    if (hasSubOutput) {
        m_w5.present = 1;
        m_w5.subOn = 1.0f;
        m_w5.subGain = 0.5f;
        m_w5.tag = kW5Tag;
    }
    std::memset(&m_sceneStaging, 0, sizeof(m_sceneStaging));
    std::memset(&m_pairStaging, 0, sizeof(m_pairStaging));
    VirtualHidBus::instance().attach(this);
}

VirtualAmp::~VirtualAmp()
{
    VirtualHidBus::instance().detach(this);
}

// ---- identity and state ------------------------------------------------------------------------------

uint16_t VirtualAmp::productId() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_pid;
}

void VirtualAmp::setProductId(uint16_t pid)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_pid = pid;
}

void VirtualAmp::setModelId(uint32_t modelId)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_image.sys.modelId = modelId;
}

void VirtualAmp::setVersion(uint32_t version)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_image.sys.Version = version;
}

void VirtualAmp::setSubOutput(bool present)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_hasW5 = present;
}

tvam_param VirtualAmp::image() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_image;
}

void VirtualAmp::setImage(const tvam_param &image)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_image = image;
}

tvam_scene VirtualAmp::slot(int n) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_slots[std::clamp(n, 0, kPresetSlots - 1)];
}

void VirtualAmp::setSlot(int n, const tvam_scene &scene)
{
    if (n < 0 || n >= kPresetSlots)
        return;
    std::lock_guard<std::mutex> lk(m_mutex);
    m_slots[n] = scene;
    m_image.sys.sceneMask |= 1u << n;
}

tvam_w5param VirtualAmp::w5Param() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_w5;
}

void VirtualAmp::setW5Param(const tvam_w5param &w5)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_w5 = w5;
}

VirtualAmp::Mode VirtualAmp::mode() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_mode;
}

QByteArray VirtualAmp::installedFirmware(int unit) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_installed[unit == IapRemote ? 1 : 0];
}

int VirtualAmp::badRequests() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_badRequests;
}

// ---- the cable ---------------------------------------------------------------------------------------

void VirtualAmp::plug()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_plugged = true;
    m_replugPending = false;
}

void VirtualAmp::unplug()
{
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_replugPending = false;
        unplugLocked();
    }
    m_cv.notify_all();
}

void VirtualAmp::unplugLocked()
{
    // A new generation makes every handle opened before the unplug dead for good, as with a real
    // device node that went away.
    m_plugged = false;
    ++m_generation;
    m_replies.clear();
}

bool VirtualAmp::isPlugged() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    const_cast<VirtualAmp *>(this)->settleRestartLocked();
    return m_plugged;
}

void VirtualAmp::settleRestartLocked()
{
    if (m_replugPending && Clock::now() >= m_replugAt) {
        m_replugPending = false;
        m_mode = m_replugMode;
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
    m_rules.push_back({fault, code, std::max(0, packet), times});
}

void VirtualAmp::clearFaults()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_rules.clear();
}

bool VirtualAmp::matchFault(uint32_t code, Fault *fault)
{
    bool hit = false;
    for (Rule &r : m_rules) {
        if (r.code != 0 && r.code != code)
            continue;
        if (r.skip > 0) {
            --r.skip;
            continue;
        }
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

// ---- the HID side ------------------------------------------------------------------------------------

bool VirtualAmp::acceptsOpen(uint16_t vendorId, uint16_t productId, uint64_t *generation)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    settleRestartLocked();
    if (!m_plugged || vendorId != kUsbVendorId || productId != m_pid)
        return false;
    *generation = m_generation;
    return true;
}

bool VirtualAmp::aliveLocked(uint64_t generation) const
{
    return m_plugged && generation == m_generation;
}

bool VirtualAmp::alive(uint64_t generation) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return aliveLocked(generation);
}

int VirtualAmp::hidWrite(uint64_t generation, const unsigned char *data, size_t length)
{
    CommPacket req;
    std::function<void(const CommPacket &)> observer;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!aliveLocked(generation) || length != size_t(kReportBytes) || data[0] != 0)
            return -1;
        std::memcpy(&req, data + 1, kPacketBytes);
        Fault fault;
        const bool faulty = matchFault(req.CmdCode, &fault);
        if (faulty && fault == Fault::FailedWrite)
            return -1;
        m_wire.push_back({true, QByteArray(reinterpret_cast<const char *>(&req), kPacketBytes)});
        ++m_total;
        ++m_counts[req.CmdCode];
        observer = m_observer;
        if (faulty && fault == Fault::Unplug) {
            unplugLocked();
        } else if (faulty && fault == Fault::NoReply) {
            // lost on the way: nothing carried out, nothing answered
        } else if (req.Magic != kMagic || req.Crc != packetChecksum(req)) {
            ++m_badRequests;
        } else {
            bool restart = false;
            QByteArray reply = handleRequest(req, &restart);
            if (faulty) {
                CommPacket r;
                std::memcpy(&r, reply.constData(), kPacketBytes);
                switch (fault) {
                case Fault::BadChecksum:
                    r.Crc ^= 0x00010001u;
                    break;
                case Fault::WrongCode:
                    r.CmdCode ^= 0x00000100u;
                    r.Crc = packetChecksum(r);
                    break;
                case Fault::WrongOffset:
                    r.Data[0] += kChunkWords;
                    r.Crc = packetChecksum(r);
                    break;
                case Fault::ZeroReply:
                    std::memset(&r, 0, sizeof(r));
                    break;
                default:
                    break;
                }
                reply = QByteArray(reinterpret_cast<const char *>(&r), kPacketBytes);
                if (fault == Fault::ShortReply)
                    reply.truncate(kPacketBytes / 2);
                else if (fault == Fault::LongReply)
                    reply.append(QByteArray(kPacketBytes, '\x5a'));
            }
            if (m_tamper)
                m_tamper(req, reply);
            m_replies.push_back({reply, Clock::now() + std::chrono::milliseconds(m_latencyMs), restart});
        }
    }
    m_cv.notify_all();
    if (observer)
        observer(req);
    return int(length);
}

int VirtualAmp::hidRead(uint64_t generation, unsigned char *data, size_t length, int milliseconds)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    const Clock::time_point deadline =
        milliseconds < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (!aliveLocked(generation))
            return -1;
        const Clock::time_point now = Clock::now();
        if (!m_replies.empty() && m_replies.front().readyAt <= now) {
            const Reply r = m_replies.front();
            m_replies.pop_front();
            const int n = int(std::min<size_t>(length, size_t(r.bytes.size())));
            std::memcpy(data, r.bytes.constData(), size_t(n));
            m_wire.push_back({false, r.bytes});
            if (r.restartAfter) {
                // The device answers, then resets: it drops off the bus and enumerates again later.
                unplugLocked();
                m_replugPending = true;
                m_replugAt = Clock::now() + std::chrono::milliseconds(m_restartDelayMs);
            }
            return n;
        }
        if (now >= deadline)
            return 0;
        Clock::time_point wake = deadline;
        if (!m_replies.empty())
            wake = std::min(wake, m_replies.front().readyAt);
        m_cv.wait_until(lk, wake);
    }
}

} // namespace sim
