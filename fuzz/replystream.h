#pragma once

// Replies to the console made from fuzz input. The virtual amplifier carries out each request honestly
// and builds its answer; the stream then decides, one directive per reply, what the console gets
// instead: the honest answer, bytes of the input in its place, a patched word or byte, a reply cut
// short or run long, none at all, or a skewed offset echo. With checksum fixing on, a rewritten reply
// gets a matching checksum, so the fuzzer reaches the checks behind it.
//
// Directive byte: the low three bits pick the rewrite; bit 7 asks for the checksum fix when the run
// fixes checksums only where asked.

#include "usbctrl/commpacket.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

enum class crcFix { Never = 0, Always = 1, Flagged = 2 };

enum replyDirective : uint8_t {
    ReplyHonest = 0,
    ReplyReplace = 1,   // the next 64 input bytes (fewer when the input ends: a short reply)
    ReplyPatchWord = 2, // word (next byte % 16) becomes the next four bytes
    ReplyXorByte = 3,   // byte (next byte % 64) is xored with the next byte
    ReplyTruncate = 4,  // cut to (next byte % 64) bytes
    ReplyExtend = 5,    // (next byte % 64) + 1 copies of that byte appended
    ReplyDrop = 6,      // nothing arrives
    ReplySkew = 7,      // Data[0] (the offset echo) moved by the next byte, signed
};
constexpr uint8_t kDirectiveMask = 0x07;
constexpr uint8_t kFixFlag = 0x80;

struct exchangeRecord {
    CommPacket request;
    QByteArray reply; // as the console received it
};

class replyStream {
public:
    replyStream(const uint8_t *data, size_t size, crcFix fix) : m_data(data), m_size(size), m_fix(fix) {}

    // Rewrites the reply to `request` and records the exchange. Returns false, leaving the reply alone,
    // once the input is used up: the caller then pulls the cable so the operation ends at once.
    bool rewrite(const CommPacket &request, QByteArray &reply);
    bool exhausted() const { return m_pos >= m_size; }
    const std::vector<exchangeRecord> &log() const { return m_log; }

private:
    uint8_t next() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
    crcFix m_fix;
    std::vector<exchangeRecord> m_log;
};

// A stream that hands the console exactly `replies`, each as a Replace directive: how the seed
// generator turns a recorded session into a corpus file.
QByteArray encodeRecorded(const std::vector<QByteArray> &replies);

// Whether `reply` is a whole packet that passes check C for `code`.
bool passesCheckC(const QByteArray &reply, uint32_t code);
// The packet in the first 64 bytes of a reply (zero beyond a short one).
CommPacket packetOf(const QByteArray &reply);

} // namespace fuzz
