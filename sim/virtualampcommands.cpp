// What the virtual amplifier does with each command: the device half of the protocol.

#include "virtualamp.h"

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

// Both the size of a unit's flash buffer and the limit a firmware chunk must stay within.
constexpr int kFlashBytes = 4 * 1024 * 1024;

// The array makes its own copy, so the packet may be a local that goes away on return.
QByteArray packetBytes(const CommPacket &p)
{
    return QByteArray(reinterpret_cast<const char *>(&p), kPacketBytes);
}

// Most commands are answered with the request echoed back, checksum recomputed.
CommPacket echoOf(const CommPacket &req)
{
    CommPacket r = req;
    r.DevAddr = kDevAddr;
    // Computed last, over the finished packet. A caller that changes Data afterwards, as the
    // GetCrc branch does, has to compute it again.
    r.Crc = packetChecksum(r);
    return r;
}

CommPacket emptyReply(uint32_t code)
{
    return buildRequest(code);
}

// Reinterprets the bits without converting the number: 0x3F800000 becomes 1.0.
float floatOf(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// Sums whole words with wrap-around and leaves out a trailing remainder: for length 10 it adds the
// words at 0 and 4 and skips the last two bytes. The length must not exceed the array.
uint32_t wordSum(const QByteArray &bytes, int length)
{
    uint32_t sum = 0;
    for (int i = 0; i + 4 <= length; i += 4) {
        uint32_t w;
        std::memcpy(&w, bytes.constData() + i, 4);
        sum += w;
    }
    return sum;
}

} // namespace

// Answers one chunk of a block. Data[0] is an offset in words, and the count in Data[1] is a whole
// chunk's even when fewer bytes remain. In a 100-byte block, offset 24 means byte 96, so four
// bytes are copied. An offset at or past the end copies none.
void VirtualAmp::serveChunk(const void *block, int bytes, const CommPacket &req, CommPacket *reply) const
{
    *reply = emptyReply(req.CmdCode);
    reply->Data[0] = req.Data[0];
    reply->Data[1] = kChunkWords;
    // Widened to 64 bits before multiplying, because a large word offset times four would wrap in
    // 32 bits and could land inside the block.
    const int64_t offset = int64_t(req.Data[0]) * 4;
    if (offset < bytes) {
        const int n = int(std::min<int64_t>(kChunkBytes, bytes - offset));
        std::memcpy(&reply->Data[2], static_cast<const uint8_t *>(block) + offset, size_t(n));
    }
    reply->Crc = packetChecksum(*reply);
}

// The reverse of serveChunk, with the same offset rule. A chunk past the end is ignored and the
// last one is cut to fit, so its padding does not overwrite what follows the block.
void VirtualAmp::takeChunk(void *block, int bytes, const CommPacket &req) const
{
    const int64_t offset = int64_t(req.Data[0]) * 4;
    if (offset >= bytes)
        return;
    const int n = int(std::min<int64_t>(kChunkBytes, bytes - offset));
    std::memcpy(static_cast<uint8_t *>(block) + offset, &req.Data[2], size_t(n));
}

tvam_scene VirtualAmp::sceneForPairRead(int slot) const
{
    // The current preset is what the amplifier is playing now, edits included.
    if (slot == m_image.sys.sceneIndex)
        return m_image.scene;
    return m_slots[slot];
}

void VirtualAmp::factoryRestore()
{
    // Model id, version and preset mask are saved before the defaults are applied to the whole
    // image and put back afterwards, so a restore keeps the device's identity.
    const uint32_t model = m_image.sys.modelId;
    const uint32_t version = m_image.sys.Version;
    const uint32_t mask = m_image.sys.sceneMask;
    initDefaultParam(&m_image);
    m_image.sys.modelId = model;
    m_image.sys.Version = version;
    // Slot 0 becomes occupied and gets the default scene; the other slots keep their marks and
    // contents. A mask of 1010 in binary becomes 1011.
    m_image.sys.sceneMask = mask | 1u;
    initDefaultScene(&m_slots[0]);
}

// Routes a request to the boot loader, to the parameter commands or to the switch below, and
// returns the reply's bytes. *restart is written only by handleProgramming, so the caller has to
// set it to false beforehand.
QByteArray VirtualAmp::handleRequest(const CommPacket &req, bool *restart)
{
    const uint32_t code = req.CmdCode;
    // Reset is the way into programming mode, so it has to reach the boot loader code while the
    // application is still running.
    const bool iapReset = code == kIapAmplifier.CmdCode_Iap_Reset || code == kIapRemote.CmdCode_Iap_Reset;
    if (m_mode == Mode::Programming || iapReset)
        return handleProgramming(req, restart);
    // Poll shares the parameter commands' prefix but edits nothing, so it is kept for the switch.
    if ((code & 0xFFFFFF00u) == 0x20000000u && code != CmdCode_Poll)
        return handleParameter(req);

    tvam_sys &sys = m_image.sys;
    const int n = int(req.Data[0]);
    // Compared as an unsigned word, so 0xFFFFFFFF is out of range instead of turning into slot -1.
    // Uses of n below depend on this check.
    const bool slotOk = req.Data[0] < uint32_t(kPresetSlots);
    CommPacket reply = echoOf(req);
    switch (code) {
    case CmdCode_Restore_Finish:
        break;
    case CmdCode_Poll: {
        reply = emptyReply(code);
        ++m_polls;
        reply.Data[0] = m_polls;
        reply.Data[1] = uint32_t(m_total);
        reply.Data[2] = sys.modelId;
        reply.Data[3] = sys.Version;
        reply.Data[4] = uint32_t(sys.sceneIndex);
        reply.Crc = packetChecksum(reply);
        break;
    }
    // Moves the current index alone; the scene being played stays. Recall also copies the slot
    // into the image, replacing edits made there.
    case CmdCode_SceneIndex_Set:
        if (slotOk)
            sys.sceneIndex = n;
        break;
    case CmdCode_SceneIndex_Recall:
        if (slotOk) {
            m_image.scene = m_slots[n];
            sys.sceneIndex = n;
        }
        break;
    case CmdCode_SceneIndex_Delete:
        if (slotOk) {
            // Deleting slot 3 clears bit 0x8. The playing scene and the current index stay, even
            // if that slot was the current one.
            sys.sceneMask &= ~(1u << n);
            initDefaultScene(&m_slots[n]);
        }
        break;
    case CmdCode_SceneIndex_Trans:
        // Remembered for the FxParam transfers, whose packets carry a chunk offset but no slot.
        if (slotOk)
            m_transSlot = n;
        break;
    case CmdCode_ChnPair_ReadSel:
    case CmdCode_ChnPair_WriteSel:
        // Slot and pair are checked together before either is stored, so the pair transfers can
        // index with them unchecked. Pair 5 stands for channels 10 and 11.
        if (slotOk && req.Data[1] < uint32_t(kChannelPairs))
            (code == CmdCode_ChnPair_ReadSel ? m_readSel : m_writeSel) = {n, int(req.Data[1])};
        break;
    case CmdCode_FactoryRestore:
        factoryRestore();
        break;
    case CmdCode_AllParam_Read:
        serveChunk(&m_image, kParamBytes, req, &reply);
        break;
    case CmdCode_SysParam_Read:
        serveChunk(&m_image.sys, kSysBytes, req, &reply);
        break;
    case CmdCode_FxParam_TransferRead:
        serveChunk(&m_slots[m_transSlot], kSceneBytes, req, &reply);
        break;
    case CmdCode_ChnPair_Read: {
        // The block is built anew for each chunk, so an edit to the current preset between two
        // chunks shows up in the later ones.
        const tvam_scene from = sceneForPairRead(m_readSel.slot);
        chnpair_block block;
        // Bytes not assigned below go out as zero instead of leftover stack contents.
        std::memset(&block, 0, sizeof(block));
        block.slot = m_readSel.slot;
        block.pair = m_readSel.pair;
        block.chn[0] = from.outchn[2 * m_readSel.pair];
        block.chn[1] = from.outchn[2 * m_readSel.pair + 1];
        serveChunk(&block, kChnPairBytes, req, &reply);
        break;
    }
    case CmdCode_W5Param_Read:
        if (m_hasW5)
            serveChunk(&m_w5, kW5Bytes, req, &reply);
        else
            reply = emptyReply(code); // older firmware: the command is unknown
        break;
    case CmdCode_FxParam_TransferWrite:
        // Chunks gather in a staging scene, and the slot changes only when one reaches the end.
        // With 11908 bytes, the chunk at byte 11872 ends at 11904 and does not commit, while the
        // one at 11904 does. The offset alone decides, so that chunk has to be sent last.
        takeChunk(&m_sceneStaging, kSceneBytes, req);
        if (int64_t(req.Data[0]) * 4 + kChunkBytes >= kSceneBytes) {
            m_slots[m_transSlot] = m_sceneStaging;
            sys.sceneMask |= 1u << m_transSlot;
            sys.sceneIndex = m_transSlot;
        }
        break;
    case CmdCode_ChnPair_Write:
        takeChunk(&m_pairStaging, kChnPairBytes, req);
        if (int64_t(req.Data[0]) * 4 + kChunkBytes >= kChnPairBytes) {
            // The target comes from the earlier WriteSel, not from the slot and pair inside the
            // block. Two channels are replaced and the rest of the scene stays.
            tvam_scene &dst = m_slots[m_writeSel.slot];
            dst.outchn[2 * m_writeSel.pair] = m_pairStaging.chn[0];
            dst.outchn[2 * m_writeSel.pair + 1] = m_pairStaging.chn[1];
            sys.sceneMask |= 1u << m_writeSel.slot;
            sys.sceneIndex = m_writeSel.slot;
        }
        break;
    default:
        reply = emptyReply(code); // unknown command: acknowledged, nothing done
        break;
    }
    return packetBytes(reply);
}

QByteArray VirtualAmp::handleParameter(const CommPacket &req)
{
    const uint32_t *d = req.Data;
    const bool chnOk = d[0] < uint32_t(kChannelCount);
    // Null for a channel out of range, so each case that edits a channel tests it first.
    // MainVolume, InSource and SubInfo use d[0] as a value and ignore it.
    tvam_outchn *chn = chnOk ? &m_image.scene.outchn[d[0]] : nullptr;
    switch (req.CmdCode) {
    case CmdCode_MainVolume:
        // Sixteen bytes cover four consecutive words starting at vol_input, so this relies on the
        // order of the fields in the system block.
        std::memcpy(&m_image.sys.vol_input, d, 16);
        break;
    case CmdCode_InEnables:
        if (chn) {
            const int source = int(d[5]);
            for (int i = 0; i < sourceInputCount(source); ++i) {
                // Sources up to SrcLowLevel have a mask of their own, with input i at bit i. The
                // later ones share one mask with two bits per source: source 3, input 1 is bit 2 *
                // 3 + 1 = 7.
                const int bit = source <= SrcLowLevel ? i : 2 * source + i;
                *inEnableOf(chn, source, i) = (d[1] >> bit) & 1u ? 1.0f : 0.0f;
            }
        }
        break;
    case CmdCode_InLevel:
        if (chn) {
            // A source and input pair without a level yields null and changes nothing.
            if (float *level = inLevelOf(chn, int(d[5]), int(d[2])))
                *level = floatOf(d[3]);
        }
        break;
    case CmdCode_PeqBand:
        // The band number is in d[1] and the filter record starts at d[4]. The two crossover
        // commands use the same place but need no index, since the code itself names the filter.
        if (chn && d[1] < uint32_t(kPeqBands))
            std::memcpy(&chn->peq[d[1]], &d[4], sizeof(paramfilter));
        break;
    case CmdCode_Hpf:
        if (chn)
            std::memcpy(&chn->hpf, &d[4], sizeof(paramfilter));
        break;
    case CmdCode_Lpf:
        if (chn)
            std::memcpy(&chn->lpf, &d[4], sizeof(paramfilter));
        break;
    case CmdCode_OutChnVol:
        if (chn) {
            std::memcpy(&chn->volOut, &d[1], 4);
            std::memcpy(&chn->delay, &d[2], 4);
            std::memcpy(&chn->phase, &d[3], 4);
            std::memcpy(&chn->enable, &d[4], 4);
            std::memcpy(&chn->eq_bypass, &d[5], 4);
        }
        break;
    case CmdCode_InSource:
        m_image.sys.inSrc = int32_t(d[0]);
        break;
    case CmdCode_ChannelNameId:
        if (chn) {
            chn->channelNameId = int32_t(d[1]);
            chn->channelNameExt = int32_t(d[2]);
        }
        break;
    case CmdCode_SubInfo:
        // Skips the record's first word and fills the next seven, leaving the remainder as it was.
        if (m_hasW5)
            std::memcpy(reinterpret_cast<uint32_t *>(&m_w5) + 1, d, 28);
        break;
    default:
        return packetBytes(emptyReply(req.CmdCode));
    }
    return packetBytes(echoOf(req));
}

QByteArray VirtualAmp::handleProgramming(const CommPacket &req, bool *restart)
{
    const uint32_t code = req.CmdCode;
    // The second-lowest byte tells the units apart: 0x60000103 has 01 there and means the remote,
    // 0x60000004 has 00 and means the amplifier.
    const int unit = (code & 0x0000FF00u) ? IapRemote : IapAmplifier;
    const IapCodes &codes = iapCodes(unit);
    const bool isIap = (code & 0xFFFF0000u) == 0x60000000u;
    CommPacket reply = echoOf(req);

    if (!isIap)
        return packetBytes(emptyReply(code)); // the boot loader knows only its own commands
    // Handled before the mode check below, because it is valid in either mode. The new mode is
    // only noted here and takes effect when the device comes back.
    if (code == codes.CmdCode_Iap_Reset) {
        // Into programming mode, with an empty flash buffer for the unit that is to be upgraded.
        *restart = true;
        m_replugMode = Mode::Programming;
        m_iapUnit = unit;
        // Filled with zeros at full size, so a chunk can be copied to its offset without growing
        // the buffer. An earlier upload for the unit is lost.
        m_flash[unit] = QByteArray(kFlashBytes, '\0');
        m_flashLength[unit] = 0;
        return packetBytes(reply);
    }
    // Only the unit named by the last reset can be programmed; commands for the other get an empty
    // reply.
    if (m_mode != Mode::Programming || unit != m_iapUnit)
        return packetBytes(emptyReply(code));

    if (code == codes.CmdCode_Iap_GetStatus) {
        reply = emptyReply(code);
        std::memcpy(reply.Data, "READY!", 6);
        reply.Crc = packetChecksum(reply);
    } else if (code == codes.CmdCode_Iap_WriteApp) {
        const int64_t offset = int64_t(req.Data[0]) * 4;
        const int64_t bytes = int64_t(std::min<uint32_t>(req.Data[1], kChunkWords)) * 4;
        // The whole chunk must fit even if it counts fewer words, because all of its bytes are
        // copied.
        if (offset + kChunkBytes <= kFlashBytes) {
            // Keep the whole chunk: an image whose size is not a multiple of four carries its tail
            // here without counting it as a word.
            std::memcpy(m_flash[unit].data() + offset, &req.Data[2], kChunkBytes);
            // The length is the furthest end reached, so sending a chunk again does not change it.
            // Offset 8 with five words gives 32 + 20 = 52.
            m_flashLength[unit] = int(std::max<int64_t>(m_flashLength[unit], offset + bytes));
        }
    } else if (code == codes.CmdCode_Iap_GetCrc) {
        // Lets the console compare sum and length with its file before it sends the application
        // record.
        reply.Data[2] = wordSum(m_flash[unit], m_flashLength[unit]);
        reply.Data[3] = uint32_t(m_flashLength[unit]);
        reply.Crc = packetChecksum(reply);
    } else if (code == codes.CmdCode_Iap_SendAppinfo) {
        iap_appinfo info;
        std::memcpy(&info, req.Data, sizeof(info));
        const uint32_t kind = unit == IapRemote ? kIapKindRemote : kIapKindAmplifier;
        // The received length counts whole words, so up to three tail bytes are allowed on top. A
        // 10-byte file arrives as two words, length 8; min(10, 11) keeps 10, and 10 / 4 * 4 = 8
        // passes the check below.
        const int size = int(std::min<uint32_t>(info.size, uint32_t(m_flashLength[unit] + 3)));
        // The boot loader starts the new application only when the record matches what it received;
        // otherwise it restarts into programming mode and waits for another try.
        const bool good = info.kind == kind && wordSum(m_flash[unit], m_flashLength[unit]) == info.crc &&
                          info.size / 4 * 4 <= uint32_t(m_flashLength[unit]);
        // On a mismatch the previously installed firmware stays in place.
        if (good)
            m_installed[unit] = m_flash[unit].left(size);
        *restart = true;
        m_replugMode = good ? Mode::Application : Mode::Programming;
    } else {
        reply = emptyReply(code);
    }
    return packetBytes(reply);
}

} // namespace sim
