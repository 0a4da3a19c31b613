/*
 * Builds the 64-byte requests, checks the replies and turns a parameter image into command
 * payloads, keeping no state between calls. A payload function copies the image's current values
 * into zeroed words, and buildRequest puts such words behind a header and seals them with the
 * checksum. Block transfers go through the same builder, with a word offset and a word count ahead
 * of the data, and chunkBytes sets how much of the block each chunk covers in both directions.
 * Since payloads are read from the image, an edit has to be in the image before its payload is
 * built.
 */
#include "usbctrl/commpacket.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

const IapCodes &iapCodes(int unit)
{
    // Any value other than IapRemote selects the amplifier's codes.
    return unit == IapRemote ? kIapRemote : kIapAmplifier;
}

uint32_t packetChecksum(const CommPacket &p)
{
    // The sum wraps at 32 bits: code 0x60000001 with an empty payload gives 0x1EEFFEE4.
    uint32_t sum = p.Magic + p.CmdCode;
    for (uint32_t w : p.Data)
        sum += w;
    return sum;
}

CommPacket buildRequest(uint32_t code, const void *payload, int bytes, uint32_t devAddr)
{
    CommPacket p;
    // Unused payload words must be zero, because the checksum covers all twelve however few are
    // filled.
    std::memset(&p, 0, sizeof(p));
    p.DevAddr = devAddr;
    p.Magic = kMagic;
    p.CmdCode = code;
    // Only whole words travel: a trailing partial word of an odd-length payload is dropped.
    const int words = std::clamp(bytes, 0, kPayloadBytes) / 4;
    if (payload && words > 0)
        std::memcpy(p.Data, payload, size_t(words) * 4);
    // Comes last, since the sum reads the magic, the code and the payload set above.
    p.Crc = packetChecksum(p);
    return p;
}

bool replyPassesEcho(const CommPacket &reply, uint32_t code)
{
    return reply.CmdCode == code;
}

bool replyChecksumValid(const CommPacket &reply)
{
    const uint32_t crc = packetChecksum(reply);
    // A reply of nothing but zeros would match its own zero checksum, so a zero sum is refused as
    // well.
    if (crc == 0 || crc != reply.Crc) {
        qDebug("c->Crc=%4x,crc=%4x", reply.Crc, crc);
        return false;
    }
    return true;
}

bool replyPassesChecksum(const CommPacket &reply, uint32_t code)
{
    // The checksum goes first, so a damaged reply is logged even when its code is also wrong.
    return replyChecksumValid(reply) && reply.CmdCode == code;
}

std::array<uint8_t, kReportBytes> toReport(const CommPacket &p)
{
    // Zeroing supplies report number 0 in the first byte; the packet follows from byte 1.
    std::array<uint8_t, kReportBytes> r{};
    std::memcpy(r.data() + 1, &p, kPacketBytes);
    return r;
}

int chunkCount(int blockBytes)
{
    // Rounds up so that a partial chunk counts: a 1996-byte channel-pair block takes 63 chunks.
    return blockBytes <= 0 ? 0 : (blockBytes + kChunkBytes - 1) / kChunkBytes;
}

int chunkBytes(int blockBytes, int chunk)
{
    // Of 1996 bytes, chunk 62 gets the last 12, and a chunk beyond the end gets 0, which makes the
    // copying functions skip it.
    return std::clamp(blockBytes - chunk * kChunkBytes, 0, kChunkBytes);
}

CommPacket buildReadChunk(uint32_t code, int chunk)
{
    // Offset and count are in words, not bytes: chunk 3 asks for 8 words from word 24. The last
    // chunk asks for 8 too, and copyChunkData drops the excess.
    const uint32_t words[2] = {uint32_t(chunk * kChunkWords), uint32_t(kChunkWords)};
    return buildRequest(code, words, sizeof(words));
}

CommPacket buildWriteChunk(uint32_t code, const void *block, int blockBytes, int chunk)
{
    // Two header words and eight data words. The rest start at zero, so a short last chunk goes
    // out padded, its count still 8.
    uint32_t words[10] = {uint32_t(chunk * kChunkWords), uint32_t(kChunkWords)};
    const int n = chunkBytes(blockBytes, chunk);
    if (n > 0)
        std::memcpy(&words[2], static_cast<const uint8_t *>(block) + chunk * kChunkBytes, size_t(n));
    return buildRequest(code, words, sizeof(words));
}

void copyChunkData(const CommPacket &reply, void *block, int blockBytes, int chunk)
{
    // Bounds the copy by the block, not by the reply: the last chunk of 1996 bytes stores 12
    // bytes, where a full 32 would overrun it.
    const int n = chunkBytes(blockBytes, chunk);
    if (n > 0)
        std::memcpy(static_cast<uint8_t *>(block) + chunk * kChunkBytes, &reply.Data[2], size_t(n));
}

// ---- parameter payloads ------------------------------------------------------------------------------

namespace {

uint32_t bitsOf(float f)
{
    uint32_t u;
    // Copies the bit pattern without converting the number, so 1.0f travels as 0x3F800000.
    std::memcpy(&u, &f, 4);
    return u;
}

ParamPayload payload(int bytes)
{
    ParamPayload pl;
    std::memset(&pl, 0, sizeof(pl));
    pl.bytes = bytes;
    return pl;
}

const tvam_outchn &channel(const tvam_param &p, int ci)
{
    // An index out of range reads the nearest end channel instead of memory outside the array.
    return p.scene.outchn[std::clamp(ci, 0, kChannelCount - 1)];
}

// A band or crossover record: the channel, which band or crossover, then the filter itself.
ParamPayload filterPayload(int ci, int index, const paramfilter &f)
{
    ParamPayload pl = payload(48);
    pl.words[0] = uint32_t(ci);
    pl.words[1] = uint32_t(index);
    pl.words[4] = bitsOf(f.enable);
    pl.words[5] = bitsOf(f.freq);
    pl.words[6] = bitsOf(f.gain);
    pl.words[7] = bitsOf(f.q);
    pl.words[8] = bitsOf(f.type);
    return pl;
}

} // namespace

uint32_t inEnablesMask(const tvam_outchn &chn, int source)
{
    // A source outside the known ones leaves the mask at zero, with no input enabled.
    uint32_t mask = 0;
    if (source == SrcHighLevel || source == SrcLowLevel) {
        for (int i = 0; i < kWideSourceInputs; ++i)
            if (*inEnableOf(&chn, source, i) > 0)
                mask |= 1u << i;
    } else if (source >= SrcBluetooth && source < kSourceCount) {
        // Each narrow source starts at bit twice its number, so their bits do not overlap: a
        // source numbered 4 would start at bit 8.
        for (int i = 0; i < kNarrowSourceInputs; ++i)
            if (*inEnableOf(&chn, source, i) > 0)
                mask |= 1u << (2 * source + i);
    }
    return mask;
}

ParamPayload payloadMainVolume(const tvam_param &p)
{
    ParamPayload pl = payload(16);
    pl.words[0] = bitsOf(p.sys.vol_input);
    pl.words[1] = bitsOf(p.sys.vol_output);
    pl.words[2] = bitsOf(p.sys.on_input);
    pl.words[3] = bitsOf(p.sys.on_output);
    return pl;
}

ParamPayload payloadInEnables(const tvam_param &p, int ci)
{
    return payloadInEnables(p, ci, p.sys.inSrc);
}

ParamPayload payloadInEnables(const tvam_param &p, int ci, int source)
{
    // 24 bytes reach through word 5, where the source sits; the words between stay zero.
    ParamPayload pl = payload(24);
    pl.words[0] = uint32_t(ci);
    pl.words[1] = inEnablesMask(channel(p, ci), source);
    pl.words[5] = uint32_t(source);
    return pl;
}

InLevelAddress inLevelAddress(const tvam_outchn &chn, int source, int routerInput)
{
    // Each source counts its inputs from 0, so the router number is rebased: optical right, router
    // input 11, becomes index 1.
    int src = -1, input = -1;
    if ((source == SrcHighLevel || source == SrcLowLevel) && routerInput >= 0 &&
        routerInput < kWideSourceInputs) {
        src = source;
        input = routerInput;
    } else if (source == SrcBluetooth &&
               (routerInput == kRouterBluetoothLeft || routerInput == kRouterBluetoothLeft + 1)) {
        src = source;
        input = routerInput - kRouterBluetoothLeft;
    } else if (source == SrcOptical &&
               (routerInput == kRouterOpticalLeft || routerInput == kRouterOpticalLeft + 1)) {
        src = source;
        input = routerInput - kRouterOpticalLeft;
    }
    // An input that does not belong to this source keeps its router number and goes out at level
    // zero: input 10 under bluetooth gives index 10, level 0.
    if (src < 0)
        return {routerInput, 0.0f};
    return {input, *inLevelOf(&chn, src, input)};
}

ParamPayload payloadInLevel(const tvam_param &p, int ci, int routerInput)
{
    return payloadInLevel(p, ci, routerInput, p.sys.inSrc);
}

ParamPayload payloadInLevel(const tvam_param &p, int ci, int routerInput, int source)
{
    ParamPayload pl = payload(24);
    const InLevelAddress a = inLevelAddress(channel(p, ci), source, routerInput);
    pl.words[0] = uint32_t(ci);
    pl.words[2] = uint32_t(a.index);
    pl.words[3] = bitsOf(a.level);
    pl.words[5] = uint32_t(source);
    return pl;
}

ParamPayload payloadPeqBand(const tvam_param &p, int ci, int band)
{
    return filterPayload(ci, band, channel(p, ci).peq[std::clamp(band, 0, kPeqBands - 1)]);
}

ParamPayload payloadHpf(const tvam_param &p, int ci, int fi)
{
    // A channel has a single high-pass filter, so fi only travels in the record and does not
    // choose what is read.
    return filterPayload(ci, fi, channel(p, ci).hpf);
}

ParamPayload payloadLpf(const tvam_param &p, int ci, int fi)
{
    return filterPayload(ci, fi, channel(p, ci).lpf);
}

ParamPayload payloadOutChnVol(const tvam_param &p, int ci)
{
    const tvam_outchn &c = channel(p, ci);
    // One command carries all five values, so changing the volume also sends the image's delay,
    // phase, enable and bypass again.
    ParamPayload pl = payload(24);
    pl.words[0] = uint32_t(ci);
    pl.words[1] = bitsOf(c.volOut);
    pl.words[2] = bitsOf(c.delay);
    pl.words[3] = bitsOf(c.phase);
    pl.words[4] = bitsOf(c.enable);
    pl.words[5] = bitsOf(c.eq_bypass);
    return pl;
}

ParamPayload payloadInSource(const tvam_param &p)
{
    return payloadInSource(p.sys.inSrc);
}

ParamPayload payloadInSource(int source)
{
    ParamPayload pl = payload(4);
    pl.words[0] = uint32_t(source);
    return pl;
}

ParamPayload payloadChannelNameId(const tvam_param &p, int ci)
{
    const tvam_outchn &c = channel(p, ci);
    ParamPayload pl = payload(12);
    pl.words[0] = uint32_t(ci);
    pl.words[1] = uint32_t(c.channelNameId);
    pl.words[2] = uint32_t(c.channelNameExt);
    return pl;
}

ParamPayload payloadSubInfo(const tvam_w5param &w5)
{
    ParamPayload pl = payload(28);
    // Skips the structure's first word and sends the seven after it. Nothing is checked here;
    // subInfoSendable answers separately whether the block is fit to send.
    std::memcpy(pl.words, reinterpret_cast<const uint32_t *>(&w5) + 1, 28);
    return pl;
}

bool subInfoSendable(const tvam_w5param &w5)
{
    return w5.present != 0 && w5.tag == kW5Tag;
}
