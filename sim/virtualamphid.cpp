// The virtual amplifier's HID side: what the virtual bus calls to open it, to write a request report
// and to read a reply report. Faults, refusals and latency are applied here, between the cable and the
// device itself.

#include "virtualamp.h"

#include "virtualhidbus.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

static_assert(sizeof(CommPacket) == proto::kPacketBytes, "packet size");

// Copied byte by byte because the wire packet and CommPacket are separate types; the size check
// above keeps memcpy from overrunning either one.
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

// A reply as the fault delivers it: the other faults leave the reply alone.
QByteArray spoilt(proto::packet r, Fault fault)
{
    // BadChecksum leaves the changed word unsealed, while the wrong code and wrong offset are
    // sealed again after the change. XOR always alters the word: code 0x20000012 would become
    // 0x20000112.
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
    QByteArray reply = bytesOf(r);
    if (fault == Fault::ShortReply)
        reply.truncate(proto::kPacketBytes / 2);
    else if (fault == Fault::LongReply)
        reply.append(QByteArray(proto::kPacketBytes, '\x5a'));
    return reply;
}

} // namespace

// Runs any restart settling first, so the plugged flag and product id are judged afterwards. The
// generation is written only on acceptance.
bool VirtualAmp::acceptsOpen(uint16_t vendorId, uint16_t productId, uint64_t *generation)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    settleRestartLocked();
    if (!m_plugged || vendorId != proto::kVendorId || productId != m_device.pid)
        return false;
    *generation = m_generation;
    return true;
}

// Needs m_mutex held. Being plugged is not enough: a handle opened in generation 3 stays dead once
// m_generation is 4.
bool VirtualAmp::aliveLocked(uint64_t generation) const
{
    return m_plugged && generation == m_generation;
}

bool VirtualAmp::alive(uint64_t generation) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return aliveLocked(generation);
}

// Called with m_mutex held; the bus takes its violation lock inside it, so the order is amplifier
// lock first, violation lock second.
void VirtualAmp::refuseLocked(const proto::packet &req, const QString &what)
{
    const violation v{m_device.pid, req.code(), what};
    m_violations.push_back(v);
    VirtualHidBus::instance().recordViolation(v);
}

// Returns -1 for a dead handle, a malformed report or a FailedWrite fault. Otherwise it returns
// the full length, even when the request is lost or refused: the caller then notices only that no
// reply arrives.
int VirtualAmp::hidWrite(uint64_t generation, const unsigned char *data, size_t length)
{
    proto::packet req;
    std::function<void(const CommPacket &)> observer;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // The length is tested before data[0] is read. The leading byte must be 0 and is not part
        // of the packet, hence the copy from data + 1.
        if (!aliveLocked(generation) || length != size_t(proto::kReportBytes) || data[0] != 0)
            return -1;
        std::memcpy(req.words.data(), data + 1, proto::kPacketBytes);
        Fault fault;
        // Matched before logging, so a FailedWrite leaves no trace in the wire log or the counts.
        const bool faulty = matchFault(req.code(), &fault);
        if (faulty && fault == Fault::FailedWrite)
            return -1;
        m_wire.push_back({true, bytesOf(req)});
        ++m_total;
        ++m_counts[req.code()];
        // Copied under the lock and called after its release, so an observer may call back into
        // this amplifier without deadlocking.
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
            // m_total already includes this request. A restart is only noted here; the unplug
            // waits until hidRead hands the reply over.
            const devicecore::outcome out = m_device.carryOut(req, m_total);
            if (out.restart)
                m_replugMode = out.restartInto;
            QByteArray reply = faulty ? spoilt(out.reply, fault) : bytesOf(out.reply);
            // The hook gets the reply after any fault was applied, and runs with m_mutex held,
            // unlike the observer.
            if (m_tamper)
                m_tamper(commPacketOf(req), reply);
            m_replies.push_back({reply, Clock::now() + std::chrono::milliseconds(m_latencyMs), out.restart});
        }
    }
    // Wakes readers on every outcome that gets this far: after an unplug they must return -1
    // instead of sleeping on.
    m_cv.notify_all();
    if (observer)
        observer(commPacketOf(req));
    return int(length);
}

// Returns the bytes copied, 0 on timeout or -1 once the handle is dead. A negative timeout sets no
// deadline.
int VirtualAmp::hidRead(uint64_t generation, unsigned char *data, size_t length, int milliseconds)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    const Clock::time_point deadline =
        milliseconds < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Checked again after each wake, and before the queue, so a dead handle gets no reply that
        // is still waiting.
        if (!aliveLocked(generation))
            return -1;
        const Clock::time_point now = Clock::now();
        // A ready reply is taken before the deadline is tested, so a timeout of 0 can still fetch
        // one.
        if (!m_replies.empty() && m_replies.front().readyAt <= now) {
            const Reply r = m_replies.front();
            m_replies.pop_front();
            // A short buffer gets the front of the reply and the rest is dropped with the queue
            // entry; the wire log keeps it whole.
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
        // Sleeps until the deadline or the front reply's time, whichever is sooner. With a 20 ms
        // timeout and a reply due in 50 ms, this returns 0 and the reply stays queued for a later
        // read.
        Clock::time_point wake = deadline;
        if (!m_replies.empty())
            wake = std::min(wake, m_replies.front().readyAt);
        m_cv.wait_until(lk, wake);
    }
}

} // namespace sim
