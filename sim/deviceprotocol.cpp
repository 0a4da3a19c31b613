/*
 * Builds and checksums reply packets, looks up command codes and supplies the amplifier's default
 * contents as raw bytes. Both reply builders end in seal, which stores the result of checksum, so
 * a packet changed afterwards has to be sealed again. The code lookups scan constant tables and
 * signal a miss through their return value. The factory image is one default scene with the system
 * block behind it, written at the header's byte offsets.
 */
#include "deviceprotocol.h"

#include <algorithm>
#include <iterator>

namespace sim {
namespace proto {

uint32_t checksum(const packet &p)
{
    // The address and Crc words stay out of the sum. Sealing a packet twice therefore gives the
    // same value, and echoOf may replace the address without affecting it.
    uint32_t sum = p.words[kWordMagic] + p.words[kWordCode];
    for (int i = 0; i < kDataWords; ++i)
        sum += p.data(i);
    return sum;
}

void seal(packet &p)
{
    p.words[kWordCrc] = checksum(p);
}

packet echoOf(const packet &request)
{
    packet r = request;
    r.words[kWordDevAddr] = kDevAddr;
    seal(r);
    return r;
}

packet emptyReply(uint32_t c)
{
    // The words start at zero through their initializer, so the data part is covered by the
    // checksum as zeros.
    packet r;
    r.words[kWordDevAddr] = kDevAddr;
    r.words[kWordMagic] = kMagic;
    r.words[kWordCode] = c;
    seal(r);
    return r;
}

const iapCodeSet &iapCodesOf(int unit)
{
    // Anything but kUnitRemote, out-of-range numbers included, selects the amplifier's set.
    return unit == kUnitRemote ? kIapRemote : kIapAmplifier;
}

int iapUnitOf(uint32_t c)
{
    for (int unit : {kUnitAmplifier, kUnitRemote}) {
        const iapCodeSet &s = iapCodesOf(unit);
        // The two sets share no code, so the search order does not matter: 0x60000102 is getCrc of
        // the remote set and gives 1, while 0x60000006 is in neither and gives -1.
        if (c == s.writeApp || c == s.sendAppinfo || c == s.getCrc || c == s.reset || c == s.getStatus)
            return unit;
    }
    return -1;
}

namespace {

struct namedCode {
    uint32_t code;
    const char *name;
};

// A command added to the header needs a row here too; without one codeName returns null and
// violation::text prints "unknown code".
const namedCode kNames[] = {
    {code::MainVolume, "CmdCode_MainVolume"},
    {code::InEnables, "CmdCode_InEnables"},
    {code::InLevel, "CmdCode_InLevel"},
    {code::PeqBand, "CmdCode_PeqBand"},
    {code::Hpf, "CmdCode_Hpf"},
    {code::Lpf, "CmdCode_Lpf"},
    {code::OutChnVol, "CmdCode_OutChnVol"},
    {code::InSource, "CmdCode_InSource"},
    {code::ChannelNameId, "CmdCode_ChannelNameId"},
    {code::SubInfo, "CmdCode_SubInfo"},
    {code::RestoreFinish, "CmdCode_Restore_Finish"},
    {code::Poll, "CmdCode_Poll"},
    {code::SceneIndexSet, "CmdCode_SceneIndex_Set"},
    {code::SceneIndexRecall, "CmdCode_SceneIndex_Recall"},
    {code::SceneIndexDelete, "CmdCode_SceneIndex_Delete"},
    {code::SceneIndexTrans, "CmdCode_SceneIndex_Trans"},
    {code::ChnPairReadSel, "CmdCode_ChnPair_ReadSel"},
    {code::ChnPairWriteSel, "CmdCode_ChnPair_WriteSel"},
    {code::FactoryRestore, "CmdCode_FactoryRestore"},
    {code::AllParamRead, "CmdCode_AllParam_Read"},
    {code::SysParamRead, "CmdCode_SysParam_Read"},
    {code::FxParamTransferRead, "CmdCode_FxParam_TransferRead"},
    {code::FxParamTransferWrite, "CmdCode_FxParam_TransferWrite"},
    {code::ChnPairRead, "CmdCode_ChnPair_Read"},
    {code::ChnPairWrite, "CmdCode_ChnPair_Write"},
    {code::W5ParamRead, "CmdCode_W5Param_Read"},
    {kIapAmplifier.writeApp, "CmdCode_Iap_WriteApp"},
    {kIapAmplifier.sendAppinfo, "CmdCode_Iap_SendAppinfo"},
    {kIapAmplifier.getCrc, "CmdCode_Iap_GetCrc"},
    {kIapAmplifier.reset, "CmdCode_Iap_Reset"},
    {kIapAmplifier.getStatus, "CmdCode_Iap_GetStatus"},
    {kIapRemote.writeApp, "CmdCode_Iap_WriteApp (remote)"},
    {kIapRemote.sendAppinfo, "CmdCode_Iap_SendAppinfo (remote)"},
    {kIapRemote.getCrc, "CmdCode_Iap_GetCrc (remote)"},
    {kIapRemote.reset, "CmdCode_Iap_Reset (remote)"},
    {kIapRemote.getStatus, "CmdCode_Iap_GetStatus (remote)"},
};

// The models that keep six presets; every other model keeps ten.
constexpr uint32_t kSixSlotModels[] = {0x4800A331, 0x4800A332, 0x4800A431};

// The fixed EQ band frequencies in Hz, band 0 first.
constexpr float kBandFreqs[kBands] = {20,   25,   31.5f, 40,   50,   63,    80,    100,   125,  160,  200,
                                      250,  315,  400,   500,  630,  800,   1000,  1250,  1600, 2000, 2500,
                                      3150, 4000, 5000,  6300, 8000, 10000, 12220, 16000, 20000};
constexpr float kBandQ = 3.3f;
constexpr float kXoverGain = -3.0f;
constexpr float kXoverQ = 0.70710677f;
constexpr float kHpfType = 3.0f;
constexpr float kLpfType = 4.0f;
constexpr float kHpfFreq = 20.0f;
constexpr float kLpfFreq = 20000.0f;

// Bands and crossovers share this record, but the first value is an on/off flag for a band and the
// slope index for a crossover.
void putFilter(uint8_t *f, float enable, float freq, float gain, float q, float type)
{
    putFloat(f, filter::kEnable, enable);
    putFloat(f, filter::kFreq, freq);
    putFloat(f, filter::kGain, gain);
    putFloat(f, filter::kQ, q);
    putFloat(f, filter::kType, type);
}

} // namespace

const char *codeName(uint32_t c)
{
    for (const namedCode &n : kNames) {
        if (n.code == c)
            return n.name;
    }
    return nullptr;
}

int presetSlotsOf(uint32_t modelId)
{
    // 0x4800A331 is in the list and gives 6; 0x6A00A331 is not and gives kMaxSlots, which is 10.
    return std::find(std::begin(kSixSlotModels), std::end(kSixSlotModels), modelId) !=
                   std::end(kSixSlotModels)
               ? 6
               : kMaxSlots;
}

void putFactoryScene(uint8_t *scene)
{
    // Clears delays, phases, input levels and flags, names and the reserved word, which the loop
    // below does not write. The caller's buffer must hold kSceneBytes.
    std::memset(scene, 0, kSceneBytes);
    for (int ci = 0; ci < kChannels; ++ci) {
        // The last record starts at 11 * 992 = 10912 and ends at 11904, exactly where the reserved
        // word begins.
        uint8_t *c = scene + ci * kChannelBytes;
        putFloat(c, chn::kVolOut, 0.0f);
        putFloat(c, chn::kEnable, 1.0f);
        // Band 30 starts at 332 + 30 * 20 = 932 and ends at 952, where the high-pass record
        // follows.
        for (int b = 0; b < kBands; ++b)
            putFilter(c + chn::kPeq + b * filter::kBytes, 1.0f, kBandFreqs[b], 0.0f, kBandQ, 0.0f);
        putFilter(c + chn::kHpf, 1.0f, kHpfFreq, kXoverGain, kXoverQ, kHpfType);
        putFilter(c + chn::kLpf, 1.0f, kLpfFreq, kXoverGain, kXoverQ, kLpfType);
    }
}

imageBytes factoryImage()
{
    imageBytes image{};
    // The scene fills the front of the image. Model id, version, preset index and preset mask stay
    // zero, so a caller that needs an identity has to write it afterwards.
    putFactoryScene(image.data());
    putFloat(image.data(), kOnInput, 1.0f);
    putFloat(image.data(), kOnOutput, 1.0f);
    return image;
}

w5Bytes emptyW5Record()
{
    w5Bytes record{};
    // The source is stored as an integer word, unlike the floats below. The present word and the
    // tag stay zero.
    putWord(record.data(), w5::kSubSource, 2);
    putFloat(record.data(), w5::kReserved9, -100.0f);
    putFloat(record.data(), w5::kReserved9 + 4, 50.0f);
    putFloat(record.data(), w5::kReserved9 + 8, 50.0f);
    return record;
}

} // namespace proto
} // namespace sim
