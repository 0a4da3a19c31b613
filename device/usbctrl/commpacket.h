#pragma once

// Command packets: every exchange with the amplifier is one 64-byte request answered by one 64-byte
// reply of the same layout. This header fixes the codes, the checksum, the reply checks, the framing in
// HID reports and the chunk layout of block transfers; it holds no state.

#include "usbctrl/tvamparam.h"

#include <array>
#include <cstdint>

struct CommPacket {
    uint32_t DevAddr;
    uint32_t Magic;
    uint32_t Crc;
    uint32_t CmdCode;
    uint32_t Data[12];
};
static_assert(sizeof(CommPacket) == 64, "CommPacket");

constexpr int kPacketBytes = 64;
constexpr int kPacketWords = 16;
constexpr int kPayloadBytes = 48;
constexpr int kReportBytes = 65; // report number byte + packet
constexpr uint32_t kDevAddr = 0x00013579;
constexpr uint32_t kMagic = 0xBEEFFEE3;
constexpr uint16_t kUsbVendorId = 0x2018;
constexpr uint16_t kPidWholeImage = 0x0101;   // moves the whole image in one block transfer
constexpr uint16_t kPidChannelPairs = 0x0102; // moves the system block and channel pairs

// Parameter commands: one per edit, echo check only.
constexpr uint32_t CmdCode_MainVolume = 0x20000002;
constexpr uint32_t CmdCode_InEnables = 0x20000003;
constexpr uint32_t CmdCode_InLevel = 0x20000004;
constexpr uint32_t CmdCode_PeqBand = 0x20000005;
constexpr uint32_t CmdCode_Hpf = 0x20000006;
constexpr uint32_t CmdCode_Lpf = 0x20000007;
constexpr uint32_t CmdCode_OutChnVol = 0x20000009;
constexpr uint32_t CmdCode_InSource = 0x2000001a;
constexpr uint32_t CmdCode_ChannelNameId = 0x2000001b;
constexpr uint32_t CmdCode_SubInfo = 0x20000021;
constexpr uint32_t CmdCode_Restore_Finish = 0x17120056;
// Status poll.
constexpr uint32_t CmdCode_Poll = 0x20000016;
// Preset and restore commands.
constexpr uint32_t CmdCode_SceneIndex_Set = 0x17120058;
constexpr uint32_t CmdCode_SceneIndex_Recall = 0x1712005a;
constexpr uint32_t CmdCode_SceneIndex_Delete = 0x1712005b;
constexpr uint32_t CmdCode_SceneIndex_Trans = 0x1712005c;
constexpr uint32_t CmdCode_ChnPair_ReadSel = 0x17120060;
constexpr uint32_t CmdCode_ChnPair_WriteSel = 0x17120061;
constexpr uint32_t CmdCode_FactoryRestore = 0x18000001;
// Block transfers.
constexpr uint32_t CmdCode_AllParam_Read = 0x17120053;
constexpr uint32_t CmdCode_SysParam_Read = 0x1712005f;
constexpr uint32_t CmdCode_FxParam_TransferRead = 0x1712005d;
constexpr uint32_t CmdCode_FxParam_TransferWrite = 0x1712005e;
constexpr uint32_t CmdCode_ChnPair_Read = 0x17120062;
constexpr uint32_t CmdCode_ChnPair_Write = 0x17120063;
constexpr uint32_t CmdCode_W5Param_Read = 0x17120064;

// In-application programming: one set for the amplifier's own firmware, one for the remote unit.
struct IapCodes {
    uint32_t CmdCode_Iap_WriteApp;
    uint32_t CmdCode_Iap_SendAppinfo;
    uint32_t CmdCode_Iap_GetCrc;
    uint32_t CmdCode_Iap_Reset;
    uint32_t CmdCode_Iap_GetStatus;
};
constexpr IapCodes kIapAmplifier{0x60000001, 0x60000002, 0x60000003, 0x60000004, 0x60000005};
constexpr IapCodes kIapRemote{0x60000100, 0x60000101, 0x60000102, 0x60000103, 0x60000104};
enum IapUnit { IapAmplifier = 0, IapRemote = 1 };
const IapCodes &iapCodes(int unit);

// The application record that closes a firmware transfer.
struct iap_appinfo {
    uint32_t kind;
    uint32_t zero1;
    uint32_t size;
    uint32_t crc; // 0 when asking for the device's checksum, the image's word sum when handing over
    uint32_t zero4[3];
};
static_assert(sizeof(iap_appinfo) == 28, "iap_appinfo");
constexpr uint32_t kIapKindAmplifier = 0x013415F3;
constexpr uint32_t kIapKindRemote = 0x0134642A;

// Checksum over Magic, CmdCode and the payload words; DevAddr and Crc itself are left out.
uint32_t packetChecksum(const CommPacket &p);

// A request: payload words beyond `bytes` (rounded down to whole words) are zero.
CommPacket buildRequest(uint32_t code, const void *payload = nullptr, int bytes = 0,
                        uint32_t devAddr = kDevAddr);

// Reply checks. E: the code is echoed. C: also a nonzero checksum that matches.
bool replyPassesEcho(const CommPacket &reply, uint32_t code);
bool replyPassesChecksum(const CommPacket &reply, uint32_t code);
// The checksum half of check C: nonzero and matching (a mismatch is logged).
bool replyChecksumValid(const CommPacket &reply);

// HID framing: report number 0 followed by the packet.
std::array<uint8_t, kReportBytes> toReport(const CommPacket &p);

// Chunked block transfers: 8 words per chunk, the last one moves what remains.
constexpr int kChunkBytes = 32;
constexpr int kChunkWords = 8;
int chunkCount(int blockBytes);
int chunkBytes(int blockBytes, int chunk);
CommPacket buildReadChunk(uint32_t code, int chunk);
CommPacket buildWriteChunk(uint32_t code, const void *block, int blockBytes, int chunk);
// Copies the chunk's data bytes of a read reply to their place in the block.
void copyChunkData(const CommPacket &reply, void *block, int blockBytes, int chunk);

struct chnpair_block {
    int32_t slot;
    int32_t pair;
    tvam_outchn chn[2];
    uint32_t zero;
};
static_assert(sizeof(chnpair_block) == 1996, "channel-pair block");
constexpr int kChnPairBytes = int(sizeof(chnpair_block));
constexpr int kPresetSlots = 10;
constexpr int kChannelPairs = 6;

// Parameter command payloads, read from an image. `words` holds Data[0..11]; `bytes` is what is sent.
struct ParamPayload {
    uint32_t words[12];
    int bytes;
};
uint32_t inEnablesMask(const tvam_outchn &chn, int source);
ParamPayload payloadMainVolume(const tvam_param &p);
ParamPayload payloadInEnables(const tvam_param &p, int ci);
ParamPayload payloadInLevel(const tvam_param &p, int ci, int routerInput);
// The same for the mixer of `source`, whichever source the image selects: the amplifier takes them only
// while that source is selected, so the caller selects it first.
ParamPayload payloadInEnables(const tvam_param &p, int ci, int source);
ParamPayload payloadInLevel(const tvam_param &p, int ci, int routerInput, int source);
ParamPayload payloadPeqBand(const tvam_param &p, int ci, int band);
ParamPayload payloadHpf(const tvam_param &p, int ci, int fi);
ParamPayload payloadLpf(const tvam_param &p, int ci, int fi);
ParamPayload payloadOutChnVol(const tvam_param &p, int ci);
ParamPayload payloadInSource(const tvam_param &p);
ParamPayload payloadInSource(int source);
ParamPayload payloadChannelNameId(const tvam_param &p, int ci);
ParamPayload payloadSubInfo(const tvam_w5param &w5);
bool subInfoSendable(const tvam_w5param &w5);

// Router input numbering: 0..7 analog mixer, 8/9 bluetooth left/right, 10/11 optical left/right.
constexpr int kRouterBluetoothLeft = 8;
constexpr int kRouterOpticalLeft = 10;
// The (index, level) a router input goes out as under the current source.
struct InLevelAddress {
    int index;
    float level;
};
InLevelAddress inLevelAddress(const tvam_outchn &chn, int source, int routerInput);
