#pragma once

// The amplifier's side of the protocol, written down for the virtual amplifier on its own: identity,
// packet layout, checksum, command codes, block sizes and the byte layout of the image it keeps. Nothing
// here comes from the console's headers, so that a wrong constant on either side shows up as a
// disagreement (tests/tst_protocoltables.cpp compares the two) instead of being shared silently.

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <cstring>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the device's words are little-endian and kept in host order");

namespace sim {
namespace proto {

// ---- USB identity ----
constexpr uint16_t kVendorId = 0x2018;
constexpr uint16_t kPidWholeImage = 0x0101;   // serves the whole image and preset scenes in one block
constexpr uint16_t kPidChannelPairs = 0x0102; // serves the system block and channel pairs

// ---- packets ----
constexpr int kReportBytes = 65; // the report number, then the packet
constexpr int kPacketBytes = 64;
constexpr int kPacketWords = 16;
constexpr int kDataWords = 12;
constexpr int kWordDevAddr = 0;
constexpr int kWordMagic = 1;
constexpr int kWordCrc = 2;
constexpr int kWordCode = 3;
constexpr int kWordData = 4;
constexpr uint32_t kDevAddr = 0x00013579;
constexpr uint32_t kMagic = 0xBEEFFEE3;

// One request or reply as the device sees it: sixteen words.
struct packet {
    std::array<uint32_t, kPacketWords> words{};

    uint32_t code() const { return words[kWordCode]; }
    uint32_t data(int i) const { return words[size_t(kWordData + i)]; }
    void setData(int i, uint32_t w) { words[size_t(kWordData + i)] = w; }
    uint8_t *dataBytes(int firstWord)
    {
        return reinterpret_cast<uint8_t *>(&words[size_t(kWordData + firstWord)]);
    }
    const uint8_t *dataBytes(int firstWord) const
    {
        return reinterpret_cast<const uint8_t *>(&words[size_t(kWordData + firstWord)]);
    }
};
static_assert(sizeof(packet) == kPacketBytes, "a packet is 64 bytes");

// The wrapping sum of Magic, CmdCode and the twelve data words.
uint32_t checksum(const packet &p);
// Stamps the checksum into the packet.
void seal(packet &p);
// A reply carrying the request back, as most commands are answered; and one with no data.
packet echoOf(const packet &request);
packet emptyReply(uint32_t code);

// ---- command codes ----
namespace code {
// parameter commands: one per edit, carried out only once the image has a firmware version
constexpr uint32_t MainVolume = 0x20000002;
constexpr uint32_t InEnables = 0x20000003;
constexpr uint32_t InLevel = 0x20000004;
constexpr uint32_t PeqBand = 0x20000005;
constexpr uint32_t Hpf = 0x20000006;
constexpr uint32_t Lpf = 0x20000007;
constexpr uint32_t OutChnVol = 0x20000009;
constexpr uint32_t InSource = 0x2000001a;
constexpr uint32_t ChannelNameId = 0x2000001b;
constexpr uint32_t SubInfo = 0x20000021;
constexpr uint32_t RestoreFinish = 0x17120056;
// status
constexpr uint32_t Poll = 0x20000016;
// presets and restore
constexpr uint32_t SceneIndexSet = 0x17120058;
constexpr uint32_t SceneIndexRecall = 0x1712005a;
constexpr uint32_t SceneIndexDelete = 0x1712005b;
constexpr uint32_t SceneIndexTrans = 0x1712005c;
constexpr uint32_t ChnPairReadSel = 0x17120060;
constexpr uint32_t ChnPairWriteSel = 0x17120061;
constexpr uint32_t FactoryRestore = 0x18000001;
// block transfers
constexpr uint32_t AllParamRead = 0x17120053;
constexpr uint32_t SysParamRead = 0x1712005f;
constexpr uint32_t FxParamTransferRead = 0x1712005d;
constexpr uint32_t FxParamTransferWrite = 0x1712005e;
constexpr uint32_t ChnPairRead = 0x17120062;
constexpr uint32_t ChnPairWrite = 0x17120063;
constexpr uint32_t W5ParamRead = 0x17120064;
} // namespace code

// The boot loader's commands: one set for the amplifier itself, one for its remote unit.
struct iapCodeSet {
    uint32_t writeApp;
    uint32_t sendAppinfo;
    uint32_t getCrc;
    uint32_t reset;
    uint32_t getStatus;
};
constexpr iapCodeSet kIapAmplifier{0x60000001, 0x60000002, 0x60000003, 0x60000004, 0x60000005};
constexpr iapCodeSet kIapRemote{0x60000100, 0x60000101, 0x60000102, 0x60000103, 0x60000104};
constexpr int kUnitAmplifier = 0;
constexpr int kUnitRemote = 1;
const iapCodeSet &iapCodesOf(int unit);
// The unit whose set holds `code`, or -1.
int iapUnitOf(uint32_t code);
// Application record: kind, 0, size in bytes, word sum, three zero words.
constexpr int kAppinfoBytes = 28;
constexpr int kAppinfoKind = 0;
constexpr int kAppinfoSize = 2;
constexpr int kAppinfoSum = 3;
constexpr uint32_t kKindAmplifier = 0x013415F3;
constexpr uint32_t kKindRemote = 0x0134642A;
// Firmware data packets: [0] word offset, [1] words in this chunk, [2..9] bytes, [10] words of the file.
constexpr int kIapTotalWords = 10;
constexpr int kFlashBytes = 4 * 1024 * 1024;
constexpr char kReadyText[] = "READY!";

// Name of a code for descriptions ("CmdCode_SceneIndex_Set"); null for an unknown code.
const char *codeName(uint32_t code);

// ---- chunked block transfers ----
constexpr int kChunkBytes = 32;
constexpr int kChunkWords = 8;
constexpr int kChunkOffsetWord = 0; // Data[0]: the chunk's offset in words
constexpr int kChunkCountWord = 1;  // Data[1]: always a whole chunk's word count
constexpr int kChunkDataWord = 2;   // Data[2..9]: the chunk's bytes
constexpr int chunkCount(int blockBytes)
{
    return (blockBytes + kChunkBytes - 1) / kChunkBytes;
}

// ---- the parameter image: byte offsets from its start ----
constexpr int kImageBytes = 12004;
constexpr int kChannels = 12;
constexpr int kChannelBytes = 992;
constexpr int kSceneBytes = 11908; // the channel records and the scene's reserved word
constexpr int kSceneReserved = 11904;
constexpr int kSysOffset = 11908;
constexpr int kSysBytes = 96;
constexpr int kVolInput = 11908;
constexpr int kVolOutput = 11912;
constexpr int kOnInput = 11916;
constexpr int kOnOutput = 11920;
constexpr int kSysReserved = 11924;
constexpr int kInSrc = 11984;
constexpr int kSceneIndex = 11988;
constexpr int kSceneMask = 11992;
constexpr int kModelId = 11996;
constexpr int kVersion = 12000;

// Within a channel record, in bytes.
namespace chn {
constexpr int kVolOut = 0;
constexpr int kDelay = 4;
constexpr int kPhase = 8;
constexpr int kEnable = 12;
constexpr int kEqBypass = 16;
constexpr int kLevels0 = 20; // 14 levels of source 0, then 14 flags; source 1 the same
constexpr int kEnables0 = 76;
constexpr int kLevels1 = 132;
constexpr int kEnables1 = 188;
constexpr int kLevels2 = 244; // two levels of source 2, then two flags; sources 3 and 4 the same
constexpr int kEnables2 = 252;
constexpr int kLevels3 = 260;
constexpr int kEnables3 = 268;
constexpr int kLevels4 = 276;
constexpr int kEnables4 = 284;
constexpr int kReserved = 292;
constexpr int kNameId = 324;
constexpr int kNameExt = 328;
constexpr int kPeq = 332;
constexpr int kHpf = 952;
constexpr int kLpf = 972;
} // namespace chn
constexpr int kSources = 5;
constexpr int kWideInputs = 14;  // sources 0 and 1
constexpr int kNarrowInputs = 2; // sources 2, 3 and 4
constexpr int kBands = 31;
constexpr int kHpfIndex = 31; // the filter index a high-pass command carries
constexpr int kLpfIndex = 32;

// A filter record, in bytes: enable (slope index for crossovers), freq, gain, q, type.
namespace filter {
constexpr int kBytes = 20;
constexpr int kEnable = 0;
constexpr int kFreq = 4;
constexpr int kGain = 8;
constexpr int kQ = 12;
constexpr int kType = 16;
} // namespace filter

// ---- the sub-output record, in bytes ----
namespace w5 {
constexpr int kBytes = 48;
constexpr int kPresent = 0;
constexpr int kSubOn = 4;
constexpr int kSubSource = 8;
constexpr int kSubGain = 12;
constexpr int kTag = 28;
constexpr int kReserved9 = 36; // three floats
constexpr int kSentFrom = 4;   // the sub-output command carries words 1..7
constexpr int kSentBytes = 28;
constexpr uint32_t kValidTag = 0x20220413;
} // namespace w5

// ---- the channel-pair block, in bytes ----
namespace pair {
constexpr int kBytes = 1996;
constexpr int kSlot = 0;
constexpr int kPair = 4;
constexpr int kFirst = 8;
constexpr int kSecond = 1000;
constexpr int kTail = 1992;
constexpr int kPairs = 6;
} // namespace pair

// ---- model facts the device knows about itself ----
constexpr int kMaxSlots = 10;
int presetSlotsOf(uint32_t modelId);

// ---- plain byte access ----
inline uint32_t wordAt(const uint8_t *base, int offset)
{
    uint32_t w;
    std::memcpy(&w, base + offset, 4);
    return w;
}
inline void putWord(uint8_t *base, int offset, uint32_t w)
{
    std::memcpy(base + offset, &w, 4);
}
inline void putFloat(uint8_t *base, int offset, float f)
{
    std::memcpy(base + offset, &f, 4);
}

using imageBytes = std::array<uint8_t, kImageBytes>;
using sceneBytes = std::array<uint8_t, kSceneBytes>;
using w5Bytes = std::array<uint8_t, w5::kBytes>;
using pairBytes = std::array<uint8_t, pair::kBytes>;

// What a device holds when it leaves the factory (and after a restore, see VirtualAmp): every channel
// sounding at 0 dB, the EQ bands flat at their fixed frequencies, both crossovers at their ends.
void putFactoryScene(uint8_t *scene);
imageBytes factoryImage();
// A sub-output record with no sub output behind it.
w5Bytes emptyW5Record();

} // namespace proto
} // namespace sim
