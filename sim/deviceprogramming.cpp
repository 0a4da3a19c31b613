// The virtual amplifier's boot loader: the reset into programming mode, the firmware chunks, the word
// sum it reports and the application record that starts the new firmware.

#include "devicecore.h"

#include <algorithm>
#include <cstring>

namespace sim {

using namespace proto;

namespace {

uint32_t wordSum(const QByteArray &bytes, int length)
{
    uint32_t sum = 0;
    for (int i = 0; i + 4 <= length; i += 4)
        sum += wordAt(reinterpret_cast<const uint8_t *>(bytes.constData()), i);
    return sum;
}

} // namespace

devicecore::outcome devicecore::carryOutProgramming(const packet &req)
{
    const uint32_t c = req.code();
    const int unit = iapUnitOf(c);
    const iapCodeSet &codes = iapCodesOf(unit);
    outcome out{echoOf(req)};
    packet &reply = out.reply;

    if (c == codes.reset) {
        // Into programming mode, with an empty flash buffer for the unit that is to be upgraded.
        out.restart = true;
        out.restartInto = Mode::Programming;
        iapUnit = unit;
        flash[unit] = QByteArray(kFlashBytes, '\0');
        flashLength[unit] = 0;
        m_tagSeen = false;
    } else if (c == codes.getStatus) {
        reply = emptyReply(c);
        std::memcpy(reply.dataBytes(0), kReadyText, sizeof(kReadyText) - 1);
        seal(reply);
    } else if (c == codes.writeApp) {
        m_tagSeen = true;
        m_lastTag = req.words[kWordDevAddr];
        const int offset = int(req.data(kChunkOffsetWord)) * 4;
        const int bytes = int(req.data(kChunkCountWord)) * 4;
        // Keep the whole chunk: an image whose size is not a multiple of four carries its tail here
        // without counting it as a word.
        std::memcpy(flash[unit].data() + offset, req.dataBytes(kChunkDataWord), kChunkBytes);
        flashLength[unit] = std::max(flashLength[unit], offset + bytes);
    } else if (c == codes.getCrc) {
        reply.setData(2, wordSum(flash[unit], flashLength[unit]));
        reply.setData(3, uint32_t(flashLength[unit]));
        seal(reply);
    } else if (c == codes.sendAppinfo) {
        const uint32_t kind = req.data(kAppinfoKind);
        const uint32_t size = req.data(kAppinfoSize);
        const uint32_t sum = req.data(kAppinfoSum);
        const uint32_t expectedKind = unit == kUnitRemote ? kKindRemote : kKindAmplifier;
        const int kept = int(std::min<uint32_t>(size, uint32_t(flashLength[unit] + 3)));
        // The boot loader starts the new application only when the record matches what it received;
        // otherwise it restarts into programming mode and waits for another try.
        const bool good = kind == expectedKind && wordSum(flash[unit], flashLength[unit]) == sum &&
                          size / 4 * 4 <= uint32_t(flashLength[unit]);
        if (good)
            installed[unit] = flash[unit].left(kept);
        out.restart = true;
        out.restartInto = good ? Mode::Application : Mode::Programming;
    }
    return out;
}

} // namespace sim
