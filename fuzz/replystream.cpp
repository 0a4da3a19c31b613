/*
 * Spends the fuzz input from front to back: each rewrite() takes a directive byte, then the
 * operands that directive needs, and logs the result. Operands past the end read as zero, so a
 * directive cut off by the end still completes.
 */
#include "replystream.h"

#include <algorithm>
#include <cstring>

namespace fuzz {

CommPacket packetOf(const QByteArray &reply)
{
    CommPacket p;
    std::memset(&p, 0, sizeof(p));
    std::memcpy(&p, reply.constData(), size_t(std::min(reply.size(), kPacketBytes)));
    return p;
}

bool passesCheckC(const QByteArray &reply, uint32_t code)
{
    return reply.size() >= kPacketBytes && replyPassesChecksum(packetOf(reply), code);
}

bool replyStream::rewrite(const CommPacket &request, QByteArray &reply)
{
    if (exhausted())
        return false;
    const uint8_t directive = next();
    bool changed = true;
    switch (directive & kDirectiveMask) {
    case ReplyHonest:
        changed = false;
        break;
    case ReplyReplace: {
        // With no input left after the directive, n is 0 and the console gets an empty reply.
        const size_t n = std::min<size_t>(kPacketBytes, m_size - m_pos);
        reply = QByteArray(reinterpret_cast<const char *>(m_data + m_pos), int(n));
        m_pos += n;
        break;
    }
    case ReplyPatchWord: {
        const int word = next() % kPacketWords;
        // Read even when the reply is too short to patch, so the next directive starts at the same
        // place either way.
        uint8_t value[4];
        for (uint8_t &b : value)
            b = next();
        if (reply.size() >= (word + 1) * 4)
            std::memcpy(reply.data() + word * 4, value, 4);
        break;
    }
    case ReplyXorByte: {
        const int at = next() % kPacketBytes;
        const uint8_t mask = next();
        if (at < reply.size())
            reply[at] = char(uint8_t(reply[at]) ^ mask);
        break;
    }
    case ReplyTruncate:
        reply.truncate(next() % kPacketBytes);
        break;
    case ReplyExtend: {
        const uint8_t b = next();
        reply.append(QByteArray(b % kPacketBytes + 1, char(b)));
        break;
    }
    case ReplyDrop:
        reply.clear();
        break;
    default: {
        const int8_t delta = int8_t(next());
        if (reply.size() >= kPacketBytes) {
            CommPacket p = packetOf(reply);
            // Unsigned addition wraps, so a byte of 0xFF moves the echo down by one.
            p.Data[0] += uint32_t(int32_t(delta));
            std::memcpy(reply.data(), &p, kPacketBytes);
        }
        break;
    }
    }
    const bool fix = m_fix == crcFix::Always || (m_fix == crcFix::Flagged && (directive & kFixFlag));
    // Runs after the rewrite so the sum covers the final words; a reply under 64 bytes has no
    // whole packet to sum.
    if (changed && fix && reply.size() >= kPacketBytes) {
        CommPacket p = packetOf(reply);
        p.Crc = packetChecksum(p);
        std::memcpy(reply.data(), &p, kPacketBytes);
    }
    m_log.push_back({request, reply});
    return true;
}

QByteArray encodeRecorded(const std::vector<QByteArray> &replies)
{
    QByteArray out;
    for (const QByteArray &r : replies) {
        out.append(char(ReplyReplace));
        // Replace takes 64 bytes while that many remain, so only the last reply may be shorter
        // without swallowing the directive behind it.
        out.append(r.left(kPacketBytes));
    }
    return out;
}

} // namespace fuzz
