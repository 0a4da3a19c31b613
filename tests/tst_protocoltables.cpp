// The console and the virtual amplifier each keep their own copy of the protocol: codes, checksum, block
// sizes, the layout of every record, the factory image. They must agree to the bit, so that a typo on
// either side fails here instead of being shared by both.

#include "deviceprotocol.h"
#include "testfixture.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/tvamparam.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cstddef>
#include <cstring>

namespace proto = sim::proto;

namespace {

// A console packet and the device's view of the same 64 bytes.
proto::packet deviceView(const CommPacket &p)
{
    proto::packet d;
    // The bytes are copied rather than cast, so neither type is read through a pointer to the
    // other. The length is the device's own kPacketBytes, which the "packet bytes" row of
    // constants_data() holds to the console's figure.
    std::memcpy(d.words.data(), &p, proto::kPacketBytes);
    return d;
}

// Byte offset of a mixer level or flag within the console's channel record.
int consoleMixerOffset(int source, int input, bool flag)
{
    // Only addresses inside this record are taken, so its contents do not matter. Subtracting the
    // record's own address gives an offset from the start of a channel record, which is also where
    // the device's channel offsets count from.
    tvam_outchn c;
    // Going through the console's lookup by source and input, rather than offsetof, puts that
    // lookup under test along with the struct layout.
    const float *at = flag ? inEnableOf(&c, source, input) : inLevelOf(&c, source, input);
    return int(reinterpret_cast<const char *>(at) - reinterpret_cast<const char *>(&c));
}

// n counts bytes, not elements of T, and must not run past the object. QByteArray takes its own
// copy, and comparing two of them checks both length and content, so a whole record is compared
// with its reserved words included.
template <typename T> QByteArray rawBytes(const T *p, int n)
{
    return QByteArray(reinterpret_cast<const char *>(p), n);
}

} // namespace

// Qt Test calls X_data() first and then X() once for each row it added. QFETCH finds a column by
// name, so the names and types in the two functions must match. A new test has to be declared
// under private slots, or Qt Test will not find it. Where the two sides meet in a QCOMPARE, the
// device's value comes first, as the actual one, and the console's second, as the expected one.
class tst_protocoltables : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void codes_data();
    void codes();
    void constants_data();
    void constants();
    void checksum_data();
    void checksum();
    void blocks_data();
    void blocks();
    void offsets_data();
    void offsets();
    void factoryRecords();
    void presetSlots_data();
    void presetSlots();
};

// The row names are part of the test: codes() requires the device's description of a code to begin
// with the row name, up to its first comma. A new row must therefore be named after the console's
// constant, spelled exactly, and anything added to tell rows apart has to follow a comma.
void tst_protocoltables::codes_data()
{
    QTest::addColumn<uint32_t>("console");
    QTest::addColumn<uint32_t>("device");
    QTest::addRow("CmdCode_MainVolume") << CmdCode_MainVolume << proto::code::MainVolume;
    QTest::addRow("CmdCode_InEnables") << CmdCode_InEnables << proto::code::InEnables;
    QTest::addRow("CmdCode_InLevel") << CmdCode_InLevel << proto::code::InLevel;
    QTest::addRow("CmdCode_PeqBand") << CmdCode_PeqBand << proto::code::PeqBand;
    QTest::addRow("CmdCode_Hpf") << CmdCode_Hpf << proto::code::Hpf;
    QTest::addRow("CmdCode_Lpf") << CmdCode_Lpf << proto::code::Lpf;
    QTest::addRow("CmdCode_OutChnVol") << CmdCode_OutChnVol << proto::code::OutChnVol;
    QTest::addRow("CmdCode_InSource") << CmdCode_InSource << proto::code::InSource;
    QTest::addRow("CmdCode_ChannelNameId") << CmdCode_ChannelNameId << proto::code::ChannelNameId;
    QTest::addRow("CmdCode_SubInfo") << CmdCode_SubInfo << proto::code::SubInfo;
    QTest::addRow("CmdCode_Restore_Finish") << CmdCode_Restore_Finish << proto::code::RestoreFinish;
    QTest::addRow("CmdCode_Poll") << CmdCode_Poll << proto::code::Poll;
    QTest::addRow("CmdCode_SceneIndex_Set") << CmdCode_SceneIndex_Set << proto::code::SceneIndexSet;
    QTest::addRow("CmdCode_SceneIndex_Recall") << CmdCode_SceneIndex_Recall << proto::code::SceneIndexRecall;
    QTest::addRow("CmdCode_SceneIndex_Delete") << CmdCode_SceneIndex_Delete << proto::code::SceneIndexDelete;
    QTest::addRow("CmdCode_SceneIndex_Trans") << CmdCode_SceneIndex_Trans << proto::code::SceneIndexTrans;
    QTest::addRow("CmdCode_ChnPair_ReadSel") << CmdCode_ChnPair_ReadSel << proto::code::ChnPairReadSel;
    QTest::addRow("CmdCode_ChnPair_WriteSel") << CmdCode_ChnPair_WriteSel << proto::code::ChnPairWriteSel;
    QTest::addRow("CmdCode_FactoryRestore") << CmdCode_FactoryRestore << proto::code::FactoryRestore;
    QTest::addRow("CmdCode_AllParam_Read") << CmdCode_AllParam_Read << proto::code::AllParamRead;
    QTest::addRow("CmdCode_SysParam_Read") << CmdCode_SysParam_Read << proto::code::SysParamRead;
    QTest::addRow("CmdCode_FxParam_TransferRead")
        << CmdCode_FxParam_TransferRead << proto::code::FxParamTransferRead;
    QTest::addRow("CmdCode_FxParam_TransferWrite")
        << CmdCode_FxParam_TransferWrite << proto::code::FxParamTransferWrite;
    QTest::addRow("CmdCode_ChnPair_Read") << CmdCode_ChnPair_Read << proto::code::ChnPairRead;
    QTest::addRow("CmdCode_ChnPair_Write") << CmdCode_ChnPair_Write << proto::code::ChnPairWrite;
    QTest::addRow("CmdCode_W5Param_Read") << CmdCode_W5Param_Read << proto::code::W5ParamRead;
    // The firmware codes exist once per unit, so the console's set and the device's set are paired
    // here and checked by the same five rows. The members are references, so the table holds no
    // further copy of the codes.
    const struct {
        const char *unit;
        const IapCodes &console;
        const proto::iapCodeSet &device;
    } units[] = {{"amplifier", kIapAmplifier, proto::kIapAmplifier},
                 {"remote", kIapRemote, proto::kIapRemote}};
    for (const auto &u : units) {
        // The unit follows a comma because two rows share this code name. For
        // "CmdCode_Iap_WriteApp, remote", codes() cuts the tag at the comma and looks only for
        // "CmdCode_Iap_WriteApp" in the device's description.
        QTest::addRow("CmdCode_Iap_WriteApp, %s", u.unit)
            << u.console.CmdCode_Iap_WriteApp << u.device.writeApp;
        QTest::addRow("CmdCode_Iap_SendAppinfo, %s", u.unit)
            << u.console.CmdCode_Iap_SendAppinfo << u.device.sendAppinfo;
        QTest::addRow("CmdCode_Iap_GetCrc, %s", u.unit) << u.console.CmdCode_Iap_GetCrc << u.device.getCrc;
        QTest::addRow("CmdCode_Iap_Reset, %s", u.unit) << u.console.CmdCode_Iap_Reset << u.device.reset;
        QTest::addRow("CmdCode_Iap_GetStatus, %s", u.unit)
            << u.console.CmdCode_Iap_GetStatus << u.device.getStatus;
    }
}

void tst_protocoltables::codes()
{
    QFETCH(uint32_t, console);
    QFETCH(uint32_t, device);
    // The value is compared before the name. If it differs, the function returns here, and the
    // name check below is not run on a code the two sides disagree about.
    QCOMPARE(device, console);
    // The device's descriptions name the code as the console does.
    QVERIFY(proto::codeName(device));
    // section() with field 0 to 0 keeps the text before the first comma, or the whole tag if it
    // has none. The description may go on after the name, since only its beginning is compared. On
    // failure the device's text is printed, which is why a null name has been ruled out first.
    QVERIFY2(QString::fromLatin1(proto::codeName(device))
                 .startsWith(QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0)),
             proto::codeName(device));
}

// Ids, sizes, indices and offsetof results have different integer types, while a streamed value
// must have exactly the type its column declares. Casting both sides to qint64 lets them share one
// table without losing the upper half of an unsigned 32-bit value.
void tst_protocoltables::constants_data()
{
    QTest::addColumn<qint64>("console");
    QTest::addColumn<qint64>("device");
    QTest::addRow("vendor id") << qint64(kUsbVendorId) << qint64(proto::kVendorId);
    QTest::addRow("whole-image product id") << qint64(kPidWholeImage) << qint64(proto::kPidWholeImage);
    QTest::addRow("channel-pair product id") << qint64(kPidChannelPairs) << qint64(proto::kPidChannelPairs);
    QTest::addRow("DevAddr") << qint64(kDevAddr) << qint64(proto::kDevAddr);
    QTest::addRow("Magic") << qint64(kMagic) << qint64(proto::kMagic);
    QTest::addRow("report bytes") << qint64(kReportBytes) << qint64(proto::kReportBytes);
    QTest::addRow("packet bytes") << qint64(kPacketBytes) << qint64(proto::kPacketBytes);
    QTest::addRow("packet words") << qint64(kPacketWords) << qint64(proto::kPacketWords);
    // The device counts its payload in words and the console in bytes, hence the factor 4. The
    // twelve-word payloads in checksum_data() fill 48 bytes.
    QTest::addRow("payload bytes") << qint64(kPayloadBytes) << qint64(proto::kDataWords * 4);
    // The device addresses a packet by word index and the console by struct member. Four times the
    // index must equal the member's byte offset, so a member moved or inserted in CommPacket fails
    // in the rows from here to "Data word".
    QTest::addRow("DevAddr word") << qint64(offsetof(CommPacket, DevAddr)) << qint64(4 * proto::kWordDevAddr);
    QTest::addRow("Magic word") << qint64(offsetof(CommPacket, Magic)) << qint64(4 * proto::kWordMagic);
    QTest::addRow("Crc word") << qint64(offsetof(CommPacket, Crc)) << qint64(4 * proto::kWordCrc);
    QTest::addRow("CmdCode word") << qint64(offsetof(CommPacket, CmdCode)) << qint64(4 * proto::kWordCode);
    QTest::addRow("Data word") << qint64(offsetof(CommPacket, Data)) << qint64(4 * proto::kWordData);
    QTest::addRow("chunk bytes") << qint64(kChunkBytes) << qint64(proto::kChunkBytes);
    QTest::addRow("chunk words") << qint64(kChunkWords) << qint64(proto::kChunkWords);
    QTest::addRow("preset slots at most") << qint64(kPresetSlots) << qint64(proto::kMaxSlots);
    QTest::addRow("channel pairs") << qint64(kChannelPairs) << qint64(proto::pair::kPairs);
    QTest::addRow("channels") << qint64(kChannelCount) << qint64(proto::kChannels);
    QTest::addRow("EQ bands") << qint64(kPeqBands) << qint64(proto::kBands);
    QTest::addRow("high-pass filter index") << qint64(kFilterHpf) << qint64(proto::kHpfIndex);
    QTest::addRow("low-pass filter index") << qint64(kFilterLpf) << qint64(proto::kLpfIndex);
    QTest::addRow("input sources") << qint64(kSourceCount) << qint64(proto::kSources);
    QTest::addRow("sub-output tag") << qint64(kW5Tag) << qint64(proto::w5::kValidTag);
    QTest::addRow("amplifier firmware kind") << qint64(kIapKindAmplifier) << qint64(proto::kKindAmplifier);
    QTest::addRow("remote firmware kind") << qint64(kIapKindRemote) << qint64(proto::kKindRemote);
    // The application record gets the same treatment: its total length in bytes first, then the
    // position of three members, with the device's word indices multiplied by 4.
    QTest::addRow("application record bytes") << qint64(sizeof(iap_appinfo)) << qint64(proto::kAppinfoBytes);
    QTest::addRow("application record kind")
        << qint64(offsetof(iap_appinfo, kind)) << qint64(4 * proto::kAppinfoKind);
    QTest::addRow("application record size")
        << qint64(offsetof(iap_appinfo, size)) << qint64(4 * proto::kAppinfoSize);
    QTest::addRow("application record sum")
        << qint64(offsetof(iap_appinfo, crc)) << qint64(4 * proto::kAppinfoSum);
}

void tst_protocoltables::constants()
{
    QFETCH(qint64, console);
    QFETCH(qint64, device);
    QCOMPARE(device, console);
}

void tst_protocoltables::checksum_data()
{
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<QVector<uint>>("payload");
    QTest::addColumn<uint32_t>("devAddr");
    // The column is 64 bits wide so that -1 stays apart from real checksums. 0xD6EFFEE4 would be
    // negative in a signed 32-bit column and would look like a row without a known value.
    QTest::addColumn<qint64>("known"); // -1: no worked example to hold it to
    QTest::addRow("factory restore") << CmdCode_FactoryRestore << QVector<uint>{0} << kDevAddr
                                     << qint64(0xD6EFFEE4);
    QTest::addRow("preset 3") << CmdCode_SceneIndex_Set << QVector<uint>{3} << kDevAddr << qint64(0xD601FF3E);
    // This row differs from the one above only in its address, yet expects the same checksum. A
    // checksum that took the address in would fail here.
    QTest::addRow("DevAddr left out")
        << CmdCode_SceneIndex_Set << QVector<uint>{3} << 0xFFFFFFFFu << qint64(0xD601FF3E);
    // Twelve words of 0xFFFFFFFF overflow 32 bits many times over. Modulo 2^32 they add up to
    // 0xFFFFFFF4, so both sides have to treat the carry alike.
    QTest::addRow("sum wraps") << CmdCode_Poll << QVector<uint>(12, 0xFFFFFFFFu) << kDevAddr << qint64(-1);
    QVector<uint> last(12, 0u);
    // The first eleven words are zero and only the twelfth carries a value. If one side's loop
    // stopped a word early, it would miss this value and the two checksums would part.
    last[11] = 0x01020304u;
    QTest::addRow("last data word") << CmdCode_ChnPair_Write << last << kDevAddr << qint64(-1);
    // The seed is fixed, so the generated payloads and addresses are the same on each run and a
    // failing row can be repeated. Adding a generate() call ahead of or inside the loop changes
    // the rows that follow it.
    QRandomGenerator gen(20261216);
    for (int n = 0; n < 3; ++n) {
        QVector<uint> words(12);
        for (uint &w : words)
            w = gen.generate();
        QTest::addRow("payload %d", n) << CmdCode_PeqBand << words << gen.generate() << qint64(-1);
    }
}

// The console builds the packet and the device's functions work on a copy of its bytes. This
// checks that the device computes the same checksum, that the console stored the one it computes,
// and that the device's seal() writes that value too.
void tst_protocoltables::checksum()
{
    QFETCH(uint32_t, code);
    QFETCH(QVector<uint>, payload);
    QFETCH(uint32_t, devAddr);
    QFETCH(qint64, known);
    // buildRequest() takes the payload length in bytes, so the word count is multiplied by 4: the
    // payload {3} is passed as 4 bytes.
    const CommPacket c = buildRequest(code, payload.constData(), payload.size() * 4, devAddr);
    proto::packet d = deviceView(c);
    QCOMPARE(proto::checksum(d), packetChecksum(c));
    QCOMPARE(c.Crc, packetChecksum(c));
    // The copy still holds the console's checksum. It is cleared first, because otherwise a seal()
    // that wrote nothing would pass the comparison below.
    d.words[proto::kWordCrc] = 0;
    proto::seal(d);
    QCOMPARE(d.words[proto::kWordCrc], c.Crc);
    // Agreement between the two sides does not show that either is right. The rows with a known
    // value pin the result to a fixed number, and rows holding -1 skip this step.
    if (known >= 0)
        QCOMPARE(qint64(c.Crc), known);
}

// The chunk counts and last-chunk lengths are written out as numbers, not computed, so that a
// mistake shared by both chunkCount() functions still shows. With 32-byte chunks the whole image
// is 375 * 32 + 4 = 12004 bytes, which makes 376 chunks with 4 bytes in the last. Changing a
// record's size means working out its row again.
void tst_protocoltables::blocks_data()
{
    QTest::addColumn<int>("console");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("lastChunkBytes");
    QTest::addRow("whole image") << kParamBytes << proto::kImageBytes << 376 << 4;
    QTest::addRow("scene") << kSceneBytes << proto::kSceneBytes << 373 << 4;
    // A length that divides evenly ends in a full chunk, not an empty one: 96 bytes give 3 chunks
    // and the last one holds 32. The channel record, 31 * 32 = 992 bytes, tests the same edge.
    QTest::addRow("system block") << kSysBytes << proto::kSysBytes << 3 << 32;
    // The block is two channel records and three more words: 2 * 992 + 12 = 1996 = 62 * 32 + 12,
    // so 63 chunks with 12 bytes in the last.
    QTest::addRow("channel-pair block") << kChnPairBytes << proto::pair::kBytes << 63 << 12;
    QTest::addRow("sub-output record") << kW5Bytes << proto::w5::kBytes << 2 << 16;
    QTest::addRow("channel record") << int(sizeof(tvam_outchn)) << proto::kChannelBytes << 31 << 32;
    // A record shorter than one chunk still takes a whole transfer: 20 bytes make one chunk, which
    // is both the first and the last.
    QTest::addRow("filter record") << int(sizeof(paramfilter)) << proto::filter::kBytes << 1 << 20;
}

void tst_protocoltables::blocks()
{
    QFETCH(int, console);
    QFETCH(int, device);
    QFETCH(int, chunks);
    QFETCH(int, lastChunkBytes);
    QCOMPARE(device, console);
    QCOMPARE(chunkCount(console), chunks);
    QCOMPARE(proto::chunkCount(device), chunks);
    // Chunks are numbered from 0, so the last one is chunks - 1. For the whole image that is chunk
    // 375, which carries the remaining 4 bytes.
    QCOMPARE(chunkBytes(console, chunks - 1), lastChunkBytes);
}

// Each row sets an offset taken from a console struct against the device's constant for the same
// place. The starting point differs by group: the system members count from the start of the whole
// image, while the channel, filter, sub-output and pair block members count from the start of
// their own record.
void tst_protocoltables::offsets_data()
{
    QTest::addColumn<int>("console");
    QTest::addColumn<int>("device");
    // offsetof(tvam_sys, ...) counts from the start of the system block, but the device's
    // constants for its members count from the start of the image. Adding this base brings the two
    // together.
    const int sys = int(offsetof(tvam_param, sys));
    // The last channel that fits in an 11908-byte scene is used because a wrong record size adds
    // up over the steps before it. At 992 bytes a record, channel 11 starts at 11 * 992 = 10912,
    // and an error of 4 bytes per record would put it 44 bytes off.
    QTest::addRow("channel 11") << int(offsetof(tvam_scene, outchn) + 11 * sizeof(tvam_outchn))
                                << 11 * proto::kChannelBytes;
    QTest::addRow("sceneReserved") << int(offsetof(tvam_scene, sceneReserved)) << proto::kSceneReserved;
    // The console has this offset twice, as a constant and as the place the compiler gives the
    // member. This row and the next hold both to the device's value, so the constant cannot drift
    // from the struct.
    QTest::addRow("system block") << kSysOffset << proto::kSysOffset;
    QTest::addRow("system block, by layout") << sys << proto::kSysOffset;
    QTest::addRow("vol_input") << sys + int(offsetof(tvam_sys, vol_input)) << proto::kVolInput;
    QTest::addRow("vol_output") << sys + int(offsetof(tvam_sys, vol_output)) << proto::kVolOutput;
    QTest::addRow("on_input") << sys + int(offsetof(tvam_sys, on_input)) << proto::kOnInput;
    QTest::addRow("on_output") << sys + int(offsetof(tvam_sys, on_output)) << proto::kOnOutput;
    QTest::addRow("sysReserved") << sys + int(offsetof(tvam_sys, sysReserved)) << proto::kSysReserved;
    QTest::addRow("inSrc") << sys + int(offsetof(tvam_sys, inSrc)) << proto::kInSrc;
    QTest::addRow("sceneIndex") << sys + int(offsetof(tvam_sys, sceneIndex)) << proto::kSceneIndex;
    QTest::addRow("sceneMask") << sys + int(offsetof(tvam_sys, sceneMask)) << proto::kSceneMask;
    QTest::addRow("modelId") << sys + int(offsetof(tvam_sys, modelId)) << proto::kModelId;
    QTest::addRow("Version") << sys + int(offsetof(tvam_sys, Version)) << proto::kVersion;
    // The device's side is a difference, 12004 - 11908 = 96, so the row also shows that the system
    // block reaches to the very end of the image.
    QTest::addRow("system block size") << kSysBytes << proto::kImageBytes - proto::kSysOffset;

    QTest::addRow("volOut") << int(offsetof(tvam_outchn, volOut)) << proto::chn::kVolOut;
    QTest::addRow("delay") << int(offsetof(tvam_outchn, delay)) << proto::chn::kDelay;
    QTest::addRow("phase") << int(offsetof(tvam_outchn, phase)) << proto::chn::kPhase;
    QTest::addRow("enable") << int(offsetof(tvam_outchn, enable)) << proto::chn::kEnable;
    QTest::addRow("eq_bypass") << int(offsetof(tvam_outchn, eq_bypass)) << proto::chn::kEqBypass;
    QTest::addRow("inLevels0") << int(offsetof(tvam_outchn, inLevels0)) << proto::chn::kLevels0;
    QTest::addRow("inEnables0") << int(offsetof(tvam_outchn, inEnables0)) << proto::chn::kEnables0;
    QTest::addRow("inLevels1") << int(offsetof(tvam_outchn, inLevels1)) << proto::chn::kLevels1;
    QTest::addRow("inEnables1") << int(offsetof(tvam_outchn, inEnables1)) << proto::chn::kEnables1;
    QTest::addRow("inLevels2") << int(offsetof(tvam_outchn, inLevels2)) << proto::chn::kLevels2;
    QTest::addRow("inEnables2") << int(offsetof(tvam_outchn, inEnables2)) << proto::chn::kEnables2;
    QTest::addRow("inLevels3") << int(offsetof(tvam_outchn, inLevels3)) << proto::chn::kLevels3;
    QTest::addRow("inEnables3") << int(offsetof(tvam_outchn, inEnables3)) << proto::chn::kEnables3;
    QTest::addRow("inLevels4") << int(offsetof(tvam_outchn, inLevels4)) << proto::chn::kLevels4;
    QTest::addRow("inEnables4") << int(offsetof(tvam_outchn, inEnables4)) << proto::chn::kEnables4;
    QTest::addRow("chnReserved") << int(offsetof(tvam_outchn, chnReserved)) << proto::chn::kReserved;
    QTest::addRow("channelNameId") << int(offsetof(tvam_outchn, channelNameId)) << proto::chn::kNameId;
    QTest::addRow("channelNameExt") << int(offsetof(tvam_outchn, channelNameExt)) << proto::chn::kNameExt;
    QTest::addRow("peq") << int(offsetof(tvam_outchn, peq)) << proto::chn::kPeq;
    QTest::addRow("hpf") << int(offsetof(tvam_outchn, hpf)) << proto::chn::kHpf;
    QTest::addRow("lpf") << int(offsetof(tvam_outchn, lpf)) << proto::chn::kLpf;

    // The console's mixer addressing by source lands where the device keeps each input.
    const int levels[] = {proto::chn::kLevels0, proto::chn::kLevels1, proto::chn::kLevels2,
                          proto::chn::kLevels3, proto::chn::kLevels4};
    // Both arrays are indexed by source number, so their entries must stay in source order, and
    // there must be one for each source below kSourceCount, or the loop reads past their end.
    const int flags[] = {proto::chn::kEnables0, proto::chn::kEnables1, proto::chn::kEnables2,
                         proto::chn::kEnables3, proto::chn::kEnables4};
    for (int src = 0; src < kSourceCount; ++src) {
        // Sources up to SrcLowLevel have the wide number of inputs and the later ones the narrow
        // number. Testing the first and the last input of a source checks where its group starts
        // and how far apart its entries lie.
        const int last = (src <= SrcLowLevel ? proto::kWideInputs : proto::kNarrowInputs) - 1;
        for (int input : {0, last}) {
            // Levels are 4-byte floats laid out one after another, so input n lies 4 * n bytes
            // after the first. The flags below follow the same rule from their own starting point.
            QTest::addRow("source %d level %d", src, input)
                << consoleMixerOffset(src, input, false) << levels[src] + 4 * input;
            QTest::addRow("source %d flag %d", src, input)
                << consoleMixerOffset(src, input, true) << flags[src] + 4 * input;
        }
    }

    QTest::addRow("filter enable") << int(offsetof(paramfilter, enable)) << proto::filter::kEnable;
    QTest::addRow("filter freq") << int(offsetof(paramfilter, freq)) << proto::filter::kFreq;
    QTest::addRow("filter gain") << int(offsetof(paramfilter, gain)) << proto::filter::kGain;
    QTest::addRow("filter q") << int(offsetof(paramfilter, q)) << proto::filter::kQ;
    QTest::addRow("filter type") << int(offsetof(paramfilter, type)) << proto::filter::kType;

    QTest::addRow("present") << int(offsetof(tvam_w5param, present)) << proto::w5::kPresent;
    QTest::addRow("subOn") << int(offsetof(tvam_w5param, subOn)) << proto::w5::kSubOn;
    QTest::addRow("subSource") << int(offsetof(tvam_w5param, subSource)) << proto::w5::kSubSource;
    QTest::addRow("subGain") << int(offsetof(tvam_w5param, subGain)) << proto::w5::kSubGain;
    QTest::addRow("tag") << int(offsetof(tvam_w5param, tag)) << proto::w5::kTag;
    QTest::addRow("sub-output words 9..11")
        << int(offsetof(tvam_w5param, reserved9)) << proto::w5::kReserved9;
    // The next row compares a length, not an offset: how many bytes the console puts into the
    // sub-output command and how many the device counts for it. The record's values play no part,
    // so it is simply zeroed.
    const tvam_w5param w5{};
    QTest::addRow("sub-output command bytes") << payloadSubInfo(w5).bytes << proto::w5::kSentBytes;

    QTest::addRow("pair block slot") << int(offsetof(chnpair_block, slot)) << proto::pair::kSlot;
    QTest::addRow("pair block pair") << int(offsetof(chnpair_block, pair)) << proto::pair::kPair;
    QTest::addRow("pair block first channel") << int(offsetof(chnpair_block, chn)) << proto::pair::kFirst;
    // The second channel has no member name of its own, as chn is an array. Its offset is that of
    // the first plus one channel record of 992 bytes.
    QTest::addRow("pair block second channel")
        << int(offsetof(chnpair_block, chn) + sizeof(tvam_outchn)) << proto::pair::kSecond;
    QTest::addRow("pair block tail") << int(offsetof(chnpair_block, zero)) << proto::pair::kTail;
}

void tst_protocoltables::offsets()
{
    QFETCH(int, console);
    QFETCH(int, device);
    QCOMPARE(device, console);
}

// What the device restores and what the console starts with are the same records, band frequencies
// included.
void tst_protocoltables::factoryRecords()
{
    // The images are compared as raw bytes, so a float that differs only in its last bit, or a
    // stray value in a reserved word, fails as surely as a wrong setting.
    tvam_param param;
    initDefaultParam(&param);
    const proto::imageBytes image = proto::factoryImage();
    QCOMPARE(rawBytes(image.data(), proto::kImageBytes), rawBytes(&param, kParamBytes));

    tvam_scene scene;
    initDefaultScene(&scene);
    proto::sceneBytes deviceScene;
    // putFactoryScene() writes into a buffer it is handed. Filling that with 0xA5 beforehand makes
    // bytes it leaves out stand out in the comparison, where a zeroed buffer could hide them.
    deviceScene.fill(0xA5);
    proto::putFactoryScene(deviceScene.data());
    QCOMPARE(rawBytes(deviceScene.data(), proto::kSceneBytes), rawBytes(&scene, kSceneBytes));

    tvam_w5param w5;
    initDefaultW5Param(&w5);
    const proto::w5Bytes record = proto::emptyW5Record();
    QCOMPARE(rawBytes(record.data(), proto::w5::kBytes), rawBytes(&w5, kW5Bytes));
}

void tst_protocoltables::presetSlots_data()
{
    QTest::addColumn<uint32_t>("model");
    // The list of models comes from the console, so a model added there is tested against the
    // device without a change here. The id in the row name keeps two models of the same name
    // apart.
    for (uint32_t id : knownModelIds())
        QTest::addRow("%s (0x%08x)", qPrintable(ModelName(id)), id) << id;
    // The slot count is also asked for when no listed model applies. These two rows require both
    // sides to fall back to the same number for id 0 and for an id they do not know.
    QTest::addRow("no device read yet") << 0u;
    QTest::addRow("unknown model") << 0x12345678u;
}

void tst_protocoltables::presetSlots()
{
    QFETCH(uint32_t, model);
    QCOMPARE(proto::presetSlotsOf(model), presetSlotCount(model));
}

SORVANTI_TEST_GUILESS_MAIN(tst_protocoltables)
#include "tst_protocoltables.moc"
