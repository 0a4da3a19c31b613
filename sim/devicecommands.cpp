// What the virtual amplifier does with each command it accepts: the device half of the protocol, on
// the device's own bytes. Requests reach here only after devicechecks.cpp found nothing wrong, so
// indexes and offsets are in range.

#include "devicecore.h"

#include <algorithm>
#include <cstring>

namespace sim {

using namespace proto;

namespace {

// Byte offset, within a channel record, of a mixer level or flag; -1 for an input the source lacks.
int mixerOffset(uint32_t source, uint32_t input, bool flag)
{
    // Both tables are indexed by source number and hold byte offsets within one channel record.
    static const int levels[kSources] = {chn::kLevels0, chn::kLevels1, chn::kLevels2, chn::kLevels3,
                                         chn::kLevels4};
    static const int flags[kSources] = {chn::kEnables0, chn::kEnables1, chn::kEnables2, chn::kEnables3,
                                        chn::kEnables4};
    // The checks only compare a command's source with the selected one, so its range is tested
    // here, before it indexes the tables.
    if (source >= uint32_t(kSources))
        return -1;
    const uint32_t inputs = source <= 1 ? kWideInputs : kNarrowInputs;
    if (input >= inputs)
        return -1;
    // Levels and flags are four-byte entries, so input 1 of a source lies 4 bytes after its input
    // 0.
    return (flag ? flags[source] : levels[source]) + 4 * int(input);
}

// The block's last chunk completes a write transfer.
bool lastChunk(int bytes, const packet &req)
{
    // Completion is judged by position alone, not by counting chunks, so a sender has to send the
    // final chunk last.
    return int(req.data(kChunkOffsetWord)) * 4 + kChunkBytes >= bytes;
}

// Bit of the input mask that carries an input's flag: the input itself for the wide sources, two bits
// per source above them for the narrow ones.
int maskBit(uint32_t source, int input)
{
    // Sources 0 and 1 share the low bits. Above them, source 2 input 0 is bit 4 and source 3 input
    // 1 is bit 7.
    return source <= 1 ? input : 2 * int(source) + input;
}

constexpr float kSubGainAtDelivery = 0.5f;

} // namespace

// The identity words go in after the factory image, which would otherwise overwrite them. Every
// slot gets a factory scene, but the mask of 1 marks only slot 0 as stored.
devicecore::devicecore(uint16_t productId, uint32_t modelId, uint32_t version, bool hasSubOutput)
    : pid(productId), hasW5(hasSubOutput), image(factoryImage()), w5Record(emptyW5Record())
{
    setSysWord(kModelId, modelId);
    setSysWord(kVersion, version);
    setSysWord(kSceneMask, 1);
    for (sceneBytes &s : presets)
        putFactoryScene(s.data());
    if (hasSubOutput) {
        putWord(w5Record.data(), w5::kPresent, 1);
        putFloat(w5Record.data(), w5::kSubOn, 1.0f);
        putFloat(w5Record.data(), w5::kSubGain, kSubGainAtDelivery);
        putWord(w5Record.data(), w5::kTag, w5::kValidTag);
    }
}

// Answers one chunk of a block. The count in the reply is a full chunk even when the block ends
// sooner; the copy is cut to the bytes left, so nothing past the block is read. The checks keep
// the offset below the block's size.
packet devicecore::serveChunk(const uint8_t *block, int bytes, const packet &req) const
{
    packet reply = emptyReply(req.code());
    const uint32_t offsetWords = req.data(kChunkOffsetWord);
    reply.setData(kChunkOffsetWord, offsetWords);
    reply.setData(kChunkCountWord, kChunkWords);
    const int offset = int(offsetWords) * 4;
    std::memcpy(reply.dataBytes(kChunkDataWord), block + offset,
                size_t(std::min(kChunkBytes, bytes - offset)));
    seal(reply);
    return reply;
}

void devicecore::takeChunk(uint8_t *block, int bytes, const packet &req) const
{
    const int offset = int(req.data(kChunkOffsetWord)) * 4;
    // Cutting the copy to the remaining bytes keeps the padding of a short last chunk from running
    // past the staging buffer.
    std::memcpy(block + offset, req.dataBytes(kChunkDataWord), size_t(std::min(kChunkBytes, bytes - offset)));
}

// Returning the image itself works because the scene occupies its first bytes; the caller must
// only read through the pointer.
const uint8_t *devicecore::sceneForPairRead(int slot) const
{
    // The current preset is what the amplifier is playing now, edits included.
    if (slot == int32_t(sysWord(kSceneIndex)))
        return image.data();
    return presets[size_t(slot)].data();
}

// Model, version and preset mask are saved first because the factory image replaces the whole
// array. Slot 0 is reset and marked, so a mask of binary 1010 becomes 1011; the other presets keep
// their contents.
void devicecore::factoryRestore()
{
    const uint32_t model = sysWord(kModelId);
    const uint32_t version = sysWord(kVersion);
    const uint32_t mask = sysWord(kSceneMask);
    image = factoryImage();
    setSysWord(kModelId, model);
    setSysWord(kVersion, version);
    setSysWord(kSceneMask, mask | 1u);
    putFactoryScene(presets[0].data());
}

devicecore::outcome devicecore::carryOut(const packet &req, int requestsSeen)
{
    const uint32_t c = req.code();
    // A boot loader reset is also accepted while the application runs, so the code's unit is
    // tested as well as the mode.
    if (mode == Mode::Programming || iapUnitOf(c) >= 0)
        return carryOutProgramming(req);
    const int n = int(req.data(0));
    // The echo is the default answer; the poll and the block reads replace it.
    packet reply = echoOf(req);
    switch (c) {
    case code::MainVolume:
    case code::InEnables:
    case code::InLevel:
    case code::PeqBand:
    case code::Hpf:
    case code::Lpf:
    case code::OutChnVol:
    case code::InSource:
    case code::ChannelNameId:
    case code::SubInfo:
    case code::RestoreFinish:
        return {carryOutParameter(req)};
    case code::Poll:
        reply = emptyReply(c);
        // Counted before it is reported, so the first poll answers 1.
        ++m_polls;
        reply.setData(0, m_polls);
        reply.setData(1, uint32_t(requestsSeen));
        reply.setData(2, sysWord(kModelId));
        reply.setData(3, sysWord(kVersion));
        reply.setData(4, sysWord(kSceneIndex));
        seal(reply);
        break;
    // Only the index moves here; the playing scene stays as it is. Recall below also copies the
    // preset over it, dropping edits that were not stored.
    case code::SceneIndexSet:
        setSysWord(kSceneIndex, uint32_t(n));
        break;
    case code::SceneIndexRecall:
        std::memcpy(image.data(), presets[size_t(n)].data(), kSceneBytes);
        setSysWord(kSceneIndex, uint32_t(n));
        break;
    case code::SceneIndexDelete:
        // Deleting slot 1 turns a mask of binary 1011 into 1001. The image and the selected index
        // are left alone, even if that slot is the current one.
        setSysWord(kSceneMask, sysWord(kSceneMask) & ~(1u << n));
        putFactoryScene(presets[size_t(n)].data());
        break;
    // The slot stays chosen for whole-scene reads and writes alike until the next selection; it
    // starts at 0.
    case code::SceneIndexTrans:
        m_transSlot = n;
        break;
    case code::ChnPairReadSel:
        m_readSel = {n, int(req.data(1))};
        break;
    case code::ChnPairWriteSel:
        m_writeSel = {n, int(req.data(1))};
        break;
    case code::FactoryRestore:
        factoryRestore();
        break;
    case code::AllParamRead:
        reply = serveChunk(image.data(), kImageBytes, req);
        break;
    case code::SysParamRead:
        reply = serveChunk(image.data() + kSysOffset, kSysBytes, req);
        break;
    case code::FxParamTransferRead:
        // This reads the stored preset even for the current slot, so live edits do not show,
        // unlike in a channel-pair read.
        reply = serveChunk(presets[size_t(m_transSlot)].data(), kSceneBytes, req);
        break;
    case code::ChnPairRead: {
        // The block is built anew for each chunk request from the last read selection. Pair 2, for
        // instance, starts at record 4 and carries channels 4 and 5.
        const uint8_t *from = sceneForPairRead(m_readSel.slot);
        pairBytes block{};
        putWord(block.data(), pair::kSlot, uint32_t(m_readSel.slot));
        putWord(block.data(), pair::kPair, uint32_t(m_readSel.pair));
        std::memcpy(block.data() + pair::kFirst, from + 2 * m_readSel.pair * kChannelBytes,
                    2 * kChannelBytes);
        reply = serveChunk(block.data(), pair::kBytes, req);
        break;
    }
    case code::W5ParamRead: {
        // A device without a sub output answers with an empty record.
        static const w5Bytes kNoRecord{};
        reply = serveChunk(hasW5 ? w5Record.data() : kNoRecord.data(), w5::kBytes, req);
        break;
    }
    case code::FxParamTransferWrite:
        // Chunks gather in the staging buffer and reach the preset only with the last one, so a
        // broken-off transfer leaves the stored scene untouched. Completion marks the slot and
        // selects it without loading it into the image.
        takeChunk(m_sceneStaging.data(), kSceneBytes, req);
        if (lastChunk(kSceneBytes, req)) {
            presets[size_t(m_transSlot)] = m_sceneStaging;
            markSlot(m_transSlot);
            setSysWord(kSceneIndex, uint32_t(m_transSlot));
        }
        break;
    case code::ChnPairWrite:
        takeChunk(m_pairStaging.data(), pair::kBytes, req);
        if (lastChunk(pair::kBytes, req)) {
            // The destination comes from the write selection, not from the slot and pair words in
            // the received block.
            uint8_t *dst = presets[size_t(m_writeSel.slot)].data() + 2 * m_writeSel.pair * kChannelBytes;
            std::memcpy(dst, m_pairStaging.data() + pair::kFirst, 2 * kChannelBytes);
            markSlot(m_writeSel.slot);
            setSysWord(kSceneIndex, uint32_t(m_writeSel.slot));
        }
        break;
    default:
        break;
    }
    return {reply};
}

// Channel, volume and source edits change only the playing image; the presets keep their stored
// values.
packet devicecore::carryOutParameter(const packet &req)
{
    uint8_t *bytes = image.data();
    // Only for the commands that name a channel, which the checks held to 0..11.
    const auto channel = [&] { return bytes + int(req.data(0)) * kChannelBytes; };
    switch (req.code()) {
    case code::MainVolume:
        std::memcpy(bytes + kVolInput, req.dataBytes(0), 16);
        break;
    case code::InEnables: {
        const uint32_t source = req.data(5);
        const uint32_t mask = req.data(1);
        // Inputs that a narrow source lacks yield -1 and are skipped. For source 2, a mask of 0x20
        // sets input 1 to 1.0 and input 0 to 0.0.
        for (int i = 0; i < kWideInputs; ++i) {
            const int at = mixerOffset(source, uint32_t(i), true);
            if (at >= 0)
                putFloat(channel(), at, (mask >> maskBit(source, i)) & 1u ? 1.0f : 0.0f);
        }
        break;
    }
    case code::InLevel: {
        // The checks do not cover the input number, so one the source lacks changes nothing and is
        // still echoed. The level is stored as the raw word, without conversion.
        const int at = mixerOffset(req.data(5), req.data(2), false);
        if (at >= 0)
            putWord(channel(), at, req.data(3));
        break;
    }
    case code::PeqBand:
        // The filter record starts at Data[4] for bands and crossovers alike; Data[1] picks the
        // band.
        std::memcpy(channel() + chn::kPeq + int(req.data(1)) * filter::kBytes, req.dataBytes(4),
                    filter::kBytes);
        break;
    case code::Hpf:
        std::memcpy(channel() + chn::kHpf, req.dataBytes(4), filter::kBytes);
        break;
    case code::Lpf:
        std::memcpy(channel() + chn::kLpf, req.dataBytes(4), filter::kBytes);
        break;
    case code::OutChnVol:
        // Data[1..5]: volOut, delay, phase, enable, eq_bypass, the record's first five words in order.
        std::memcpy(channel() + chn::kVolOut, req.dataBytes(1), 20);
        break;
    case code::InSource:
        // Mixer commands are accepted from now on only if they carry this source; the mixers of
        // the other sources keep their values.
        setSysWord(kInSrc, req.data(0));
        break;
    case code::ChannelNameId:
        putWord(channel(), chn::kNameId, req.data(1));
        putWord(channel(), chn::kNameExt, req.data(2));
        break;
    // The sub-output record lives outside the image, so a factory restore does not reset it.
    case code::SubInfo:
        std::memcpy(w5Record.data() + w5::kSentFrom, req.dataBytes(0), w5::kSentBytes);
        break;
    default:
        break;
    }
    return echoOf(req);
}

} // namespace sim
