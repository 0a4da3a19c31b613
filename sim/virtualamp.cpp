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
static_assert(sizeof(CommPacket) == proto::kPacketBytes, "packet size");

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

CommPacket commPacketOf(const proto::packet &p)
{
    CommPacket c;
    std::memcpy(&c, p.words.data(), proto::kPacketBytes);
    return c;
}

QByteArray bytesOf(const proto::packet &p)
{
    return QByteArray(reinterpret_cast<const char *>(p.words.data()), proto::kPacketBytes);
}

} // namespace

VirtualAmp::VirtualAmp(uint16_t productId, uint32_t modelId, uint32_t version, bool hasSubOutput)
    : m_device(productId, modelId, version, hasSubOutput)
{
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
    m_device.hasW5 = present;
}

tvam_param VirtualAmp::image() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return recordOf<tvam_param>(m_device.image);
}

void VirtualAmp::setImage(const tvam_param &image)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    copyRecord(m_device.image, image);
}

tvam_scene VirtualAmp::slot(int n) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return recordOf<tvam_scene>(m_device.presets[size_t(std::clamp(n, 0, proto::kMaxSlots - 1))]);
}

void VirtualAmp::setSlot(int n, const tvam_scene &scene)
{
    if (n < 0 || n >= proto::kMaxSlots)
        return;
    std::lock_guard<std::mutex> lk(m_mutex);
    copyRecord(m_device.presets[size_t(n)], scene);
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

std::vector<Violation> VirtualAmp::violations() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_violations;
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
    if (!m_plugged || vendorId != proto::kVendorId || productId != m_device.pid)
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

void VirtualAmp::refuseLocked(const proto::packet &req, const QString &what)
{
    const Violation v{m_device.pid, req.code(), what};
    m_violations.push_back(v);
    VirtualHidBus::instance().recordViolation(v);
}

int VirtualAmp::hidWrite(uint64_t generation, const unsigned char *data, size_t length)
{
    proto::packet req;
    std::function<void(const CommPacket &)> observer;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (!aliveLocked(generation) || length != size_t(proto::kReportBytes) || data[0] != 0)
            return -1;
        std::memcpy(req.words.data(), data + 1, proto::kPacketBytes);
        Fault fault;
        const bool faulty = matchFault(req.code(), &fault);
        if (faulty && fault == Fault::FailedWrite)
            return -1;
        m_wire.push_back({true, bytesOf(req)});
        ++m_total;
        ++m_counts[req.code()];
        observer = m_observer;
        if (faulty && fault == Fault::Unplug) {
            unplugLocked();
        } else if (faulty && fault == Fault::NoReply) {
            // lost on the way: nothing carried out, nothing answered
        } else if (req.words[proto::kWordMagic] != proto::kMagic ||
                   req.words[proto::kWordCrc] != proto::checksum(req)) {
            ++m_badRequests;
            refuseLocked(req, QStringLiteral("wrong Magic or checksum"));
        } else if (const QString why = m_device.refusal(req); !why.isEmpty()) {
            refuseLocked(req, why);
        } else {
            const devicecore::outcome out = m_device.carryOut(req, m_total);
            if (out.restart)
                m_replugMode = out.restartInto;
            proto::packet r = out.reply;
            QByteArray reply;
            if (faulty) {
                switch (fault) {
                case Fault::BadChecksum:
                    r.words[proto::kWordCrc] ^= 0x00010001u;
                    break;
                case Fault::WrongCode:
                    r.words[proto::kWordCode] ^= 0x00000100u;
                    proto::seal(r);
                    break;
                case Fault::WrongOffset:
                    r.setData(proto::kChunkOffsetWord, r.data(proto::kChunkOffsetWord) + proto::kChunkWords);
                    proto::seal(r);
                    break;
                case Fault::ZeroReply:
                    r.words.fill(0);
                    break;
                default:
                    break;
                }
            }
            reply = bytesOf(r);
            if (faulty && fault == Fault::ShortReply)
                reply.truncate(proto::kPacketBytes / 2);
            else if (faulty && fault == Fault::LongReply)
                reply.append(QByteArray(proto::kPacketBytes, '\x5a'));
            if (m_tamper)
                m_tamper(commPacketOf(req), reply);
            m_replies.push_back({reply, Clock::now() + std::chrono::milliseconds(m_latencyMs), out.restart});
        }
    }
    m_cv.notify_all();
    if (observer)
        observer(commPacketOf(req));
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
