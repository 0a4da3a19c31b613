// The virtual amplifier as a device: what each command does to its state, and what goes over the wire.

#include "usbctrl/commpacket.h"
#include "usbctrl/usbapi.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include "testfixture.h"
#include "testimages.h"

#include <QtTest>

#include <cstring>

using sim::Fault;
using sim::VirtualAmp;
using sim::VirtualHidBus;

namespace {

// A device that drops a request leaves the console waiting out its reply limit: keep that short.
constexpr int kRefusedReplyLimitMs = 100;
// The refusal rows use this model as one with preset slots 0 to 5, so slot 6 is the first one it
// must refuse.
constexpr uint32_t kSixSlotModel = 0x4800A331;
// A model with preset slots 0 to 9, for which slot 10 is the first one refused.
constexpr uint32_t kTenSlotModel = 0x6A00A331;
// Any non-zero value would do for most tests. Zero is a case of its own: the device then refuses
// parameter commands, which two rows of refusals_data check.
constexpr uint32_t kVersion = 0x00010203;
// Any value other than the fixed address: what firmware data packets carry.
constexpr uint32_t kRollingTag = 0x5EED0001;

// Copies the bytes, so the result may outlive the struct. Comparing structs this way also covers
// fields that no command touches, and floats must match bit for bit.
QByteArray bytesOf(const void *p, int n)
{
    return QByteArray(static_cast<const char *>(p), n);
}

// The console's side of the wire, reduced to the packet layer.
class Link {
public:
    // Takes the amplifier only to show which device the link is for: the virtual bus finds it.
    explicit Link(VirtualAmp &)
    {
        // A wait long enough for a device that answers. Tests that provoke silence shorten it
        // afterwards, otherwise every dropped request would cost this whole time.
        m_usb.setReplyLimits(2000, 2000);
        m_usb.OpenDevice();
    }
    USBAPI &usb() { return m_usb; }

    // Succeeds only if a reply came back and passed its check, so a request the device drops shows
    // up here as false once the reply limit has run out.
    bool send(uint32_t code, const void *payload, int bytes, CommPacket *reply = nullptr)
    {
        return sendPacket(buildRequest(code, payload, bytes), reply);
    }
    // Takes a ready-made packet so that a test can set a tag of its own or spoil the checksum
    // first. The plain send() calls end up here too.
    bool sendPacket(const CommPacket &req, CommPacket *reply = nullptr)
    {
        CommPacket r;
        // Received into a local packet, so the caller's reply stays untouched when the transport
        // fails.
        if (!m_usb.Com_WriteReadData(&req, kPacketWords, &r))
            return false;
        // Handed over before the check below: after a false return the caller's packet may hold a
        // reply that arrived but did not pass.
        if (reply)
            *reply = r;
        // The reply is checked against the code of the request, so a well-formed answer to some
        // other command counts as a failure.
        return replyPassesChecksum(r, req.CmdCode);
    }
    bool send(uint32_t code, const ParamPayload &pl) { return send(code, pl.words, pl.bytes); }
    bool send(uint32_t code, std::initializer_list<uint32_t> words)
    {
        // The payload is passed as a pointer and a byte count; the vector provides contiguous
        // storage that lives until the call returns. {4, 3} becomes 8 bytes.
        const std::vector<uint32_t> w(words);
        return send(code, w.data(), int(w.size()) * 4);
    }

    // Fetches the block one chunk at a time and stops at the first failure, which leaves the rest
    // of the caller's block as it was.
    bool read(uint32_t code, void *block, int bytes)
    {
        // A chunk carries 8 words, or 32 bytes, and a started chunk counts as a whole one: the
        // 12004-byte image takes 376 requests, the last of them for its final 4 bytes.
        for (int k = 0; k < chunkCount(bytes); ++k) {
            const CommPacket req = buildReadChunk(code, k);
            CommPacket reply;
            if (!m_usb.Com_WriteReadData(&req, kPacketWords, &reply) || !replyPassesChecksum(reply, code))
                return false;
            // The total size goes along with the chunk number because the last chunk can be
            // shorter than 32 bytes.
            copyChunkData(reply, block, bytes, k);
        }
        return true;
    }

    // Writes the block and collects each reply's data echo into `echo`.
    bool write(uint32_t code, const void *block, int bytes, QByteArray *echo = nullptr)
    {
        // Sized before the loop because the chunks are copied into it in place. After a failure it
        // holds zeros from the failing chunk onwards.
        if (echo)
            *echo = QByteArray(bytes, '\0');
        for (int k = 0; k < chunkCount(bytes); ++k) {
            const CommPacket req = buildWriteChunk(code, block, bytes, k);
            CommPacket reply;
            if (!m_usb.Com_WriteReadData(&req, kPacketWords, &reply) || !replyPassesChecksum(reply, code))
                return false;
            // The first data word of a reply names the chunk's word offset, so chunk 2 must come
            // back with 16. A reply for another chunk can have a valid checksum and is caught only
            // here.
            if (reply.Data[0] != uint32_t(k * kChunkWords))
                return false;
            if (echo)
                copyChunkData(reply, echo->data(), bytes, k);
        }
        return true;
    }

private:
    USBAPI m_usb;
};

} // namespace

// Every test builds its own VirtualAmp, and most reach it through a Link over the shared virtual
// bus. Qt Test pairs a slot with the one of the same name ending in _data and runs it once per
// row. Refused requests are also recorded on the bus, which the fixture checks after a test, so a
// test that provokes them must take or declare them.
class tst_virtualamp : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void everyParameterCommandKeepsImagesEqual();
    void blockReads_data();
    void blockReads();
    void sceneTransferKeepsReservedWords();
    void presetCommands();
    void channelPairWriteEchoes();
    void factoryRestoreKeepsIdentity();
    void firmwareUpgrade_data();
    void firmwareUpgrade();
    void faults_data();
    void faults();
    void wireLogHoldsExactBytes();
    void refusals_data();
    void refusals();
    void programmingRefusals_data();
    void programmingRefusals();
    void violationsOutliveTheAmplifier();
    void settlingJudgesWhatTheTestDeclared_data();
    void settlingJudgesWhatTheTestDeclared();
};

// Changes the console's image field by field, sends the matching command each time, and compares
// both sides only at the end. A command that writes the wrong place, or too much, leaves a
// difference in the bytes.
void tst_virtualamp::everyParameterCommandKeepsImagesEqual()
{
    VirtualAmp amp(kPidWholeImage, 0x6A00A331, 0x00010203, true);
    Link link(amp);
    // References to the console's own images, not copies: the payload functions below build each
    // command from what has just been changed here.
    tvam_param &live = *liveParam();
    tvam_w5param &w5 = *liveW5Param();
    // Start where a synchronisation leaves the console: both sides hold the device's image.
    QVERIFY(link.read(CmdCode_AllParam_Read, &live, kParamBytes));
    QVERIFY(link.read(CmdCode_W5Param_Read, &w5, kW5Bytes));

    live.sys.vol_output = -23.5f;
    live.sys.on_output = 0.0f;
    QVERIFY(link.send(CmdCode_MainVolume, payloadMainVolume(live)));

    // The first channel, one in the middle and the last of the twelve, so that a wrong channel
    // stride or limit would show.
    for (int ci : {0, 5, 11}) {
        tvam_outchn &c = live.scene.outchn[ci];
        // Differs by channel, -7.25, -12.25 and -18.25, so settings stored under the wrong channel
        // do not go unnoticed.
        c.volOut = -7.25f - ci;
        c.delay = 3.4f;
        c.phase = 180.0f;
        c.enable = 0.0f;
        c.eq_bypass = 1.0f;
        QVERIFY(link.send(CmdCode_OutChnVol, payloadOutChnVol(live, ci)));

        // Both ends and a middle one of the 31 bands. Indexes 31 and 32 belong to the high-pass
        // and low-pass filters, which have commands of their own.
        for (int band : {0, 17, 30}) {
            c.peq[band] = paramfilter{0.0f, 1234.5f + band, -4.5f, 7.25f, 0.0f};
            QVERIFY(link.send(CmdCode_PeqBand, payloadPeqBand(live, ci, band)));
        }
        c.hpf = paramfilter{6.0f, 95.0f, -3.0f, kXoverFamilyBase + 2 * kXoverFamilyStep, 3.0f};
        QVERIFY(link.send(CmdCode_Hpf, payloadHpf(live, ci, kFilterHpf)));
        c.lpf = paramfilter{8.0f, 3150.0f, -3.0f, kXoverFamilyBase + kXoverFamilyStep, 4.0f};
        QVERIFY(link.send(CmdCode_Lpf, payloadLpf(live, ci, kFilterLpf)));

        c.channelNameId = 5 + ci;
        QVERIFY(link.send(CmdCode_ChannelNameId, payloadChannelNameId(live, ci)));

        // Mixer flags and levels of every source, each sent while that source is selected.
        for (int s = 0; s < kSourceCount; ++s) {
            // Selected on the device before its mixer is touched, because the device refuses mixer
            // commands for a source that is not the selected one.
            live.sys.inSrc = s;
            QVERIFY(link.send(CmdCode_InSource, payloadInSource(live)));
            // Every third input is enough to change several switches of a source without sending
            // the command for each.
            for (int i = 0; i < sourceInputCount(s); i += 3) {
                *inEnableOf(&c, s, i) = 1.0f;
                QVERIFY(link.send(CmdCode_InEnables, payloadInEnables(live, ci)));
            }
            // InLevel addresses inputs by router number, counted across sources, while the image
            // stores them per source. Bluetooth and optical start at router numbers of their own;
            // the other sources start at 0.
            const int firstRouterInput = s == SrcBluetooth ? kRouterBluetoothLeft
                                         : s == SrcOptical ? kRouterOpticalLeft
                                                           : 0;
            // The first sources up to SrcLowLevel have eight router inputs each, the player has
            // none, so its loop body is skipped, and the remaining ones have a left and a right.
            const int routerInputs = s <= SrcLowLevel ? 8 : s == SrcPlayer ? 0 : 2;
            for (int r = firstRouterInput; r < firstRouterInput + routerInputs; ++r) {
                *inLevelOf(&c, s, r - firstRouterInput) = -3.0f * (r + 1);
                // The level was stored under the source's own index, r - firstRouterInput, but the
                // command gets the router number r. The value -3 * (r + 1) gives each input of a
                // source its own level: -3 for router input 0, -24 for input 7.
                QVERIFY(link.send(CmdCode_InLevel, payloadInLevel(live, ci, r)));
            }
        }
    }
    live.sys.inSrc = SrcOptical;
    QVERIFY(link.send(CmdCode_InSource, payloadInSource(live)));

    w5.subSource = 3;
    w5.subGain = 0.8f;
    w5.subOn = 0.0f;
    // Checks first that the record is one the console would send at all, so a failure here points
    // at the test's values and not at the device.
    QVERIFY(subInfoSendable(w5));
    QVERIFY(link.send(CmdCode_SubInfo, payloadSubInfo(w5)));
    // Sent last and without payload, so any change it made to the device's image would show in the
    // comparison below.
    QVERIFY(link.send(CmdCode_Restore_Finish, nullptr, 0));

    const tvam_param device = amp.image();
    QCOMPARE(bytesOf(&device, kParamBytes), bytesOf(&live, kParamBytes));
    const tvam_w5param deviceW5 = amp.w5Param();
    QCOMPARE(bytesOf(&deviceW5, kW5Bytes), bytesOf(&w5, kW5Bytes));
    // A refused request would already have failed its send; this also covers the requests made
    // while synchronising.
    QCOMPARE(amp.badRequests(), 0);
}

void tst_virtualamp::blockReads_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<bool>("subOutput");
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<int>("bytes");
    // Qt Test requires the streamed type to match the column's exactly, so the product ids are
    // held as int here and converted back to uint16_t where the device is made.
    const int whole = kPidWholeImage;
    const int pairs = kPidChannelPairs;
    QTest::addRow("whole image") << whole << true << CmdCode_AllParam_Read << kParamBytes;
    QTest::addRow("scene of the transfer slot")
        << whole << true << CmdCode_FxParam_TransferRead << kSceneBytes;
    QTest::addRow("system block") << pairs << true << CmdCode_SysParam_Read << kSysBytes;
    QTest::addRow("channel pair") << pairs << true << CmdCode_ChnPair_Read << kChnPairBytes;
    QTest::addRow("sub-output record, whole-image device")
        << whole << true << CmdCode_W5Param_Read << kW5Bytes;
    QTest::addRow("sub-output record, channel-pair device")
        << pairs << true << CmdCode_W5Param_Read << kW5Bytes;
    // Firmware without a sub output answers the read with an empty record rather than not at all.
    QTest::addRow("no sub output") << whole << false << CmdCode_W5Param_Read << kW5Bytes;
}

// Gives the live image and slot 4 different contents, reads one block by its own command, and
// compares it with the bytes that the device's accessors report.
void tst_virtualamp::blockReads()
{
    QFETCH(int, pid);
    QFETCH(bool, subOutput);
    QFETCH(uint32_t, code);
    QFETCH(int, bytes);
    VirtualAmp amp(uint16_t(pid), kTenSlotModel, kVersion, subOutput);
    tvam_param image = amp.image();
    // The live scene is marked with -1 and slot 4 with -20, and the current index is 1. A read
    // that returned the live scene in place of the chosen slot would therefore differ.
    image.scene = markedScene(-1.0f);
    image.sys.sysReserved[3] = 0xFEEDu;
    image.sys.sceneIndex = 1;
    amp.setImage(image);
    amp.setSlot(4, markedScene(-20.0f));
    // Taken again after setSlot, so that whatever storing a slot changes in the image is part of
    // the expectation.
    image = amp.image();
    Link link(amp);
    // Slot 4 chosen the way each kind of device chooses it.
    QVERIFY(link.send(CmdCode_SceneIndex_Trans, {4}));
    // Only the channel-pair device knows this command; a whole-image device would refuse it and
    // the send would fail. It selects slot 4, pair 3.
    if (pid == kPidChannelPairs)
        QVERIFY(link.send(CmdCode_ChnPair_ReadSel, {4, 3}));

    // Filled with a value that is not zero, so bytes the read never wrote stand out, above all in
    // the row that expects an all-zero record.
    QByteArray block(bytes, '\x77');
    QVERIFY(link.read(code, block.data(), bytes));
    // Exactly one request per chunk: 376 for the whole image, 2 for the 48-byte record and 63 for
    // the 1996-byte pair block.
    QCOMPARE(amp.requestCount(code), chunkCount(bytes));

    QByteArray expected;
    const tvam_scene slot4 = amp.slot(4);
    const tvam_w5param w5 = amp.w5Param();
    if (code == CmdCode_AllParam_Read)
        expected = bytesOf(&image, kParamBytes);
    else if (code == CmdCode_SysParam_Read)
        expected = bytesOf(&image.sys, kSysBytes);
    else if (code == CmdCode_FxParam_TransferRead)
        expected = bytesOf(&slot4, kSceneBytes);
    else if (code == CmdCode_W5Param_Read)
        expected = subOutput ? bytesOf(&w5, kW5Bytes) : QByteArray(kW5Bytes, '\0');
    else {
        chnpair_block pair;
        // The block is compared byte by byte, so whatever the assignments below leave out must be
        // zero and not stack contents.
        std::memset(&pair, 0, sizeof(pair));
        pair.slot = 4;
        pair.pair = 3;
        // Pair n covers channels 2n and 2n + 1, so pair 3 is channels 6 and 7.
        pair.chn[0] = slot4.outchn[6];
        pair.chn[1] = slot4.outchn[7];
        expected = bytesOf(&pair, kChnPairBytes);
    }
    QCOMPARE(block, expected);
}

// Writes a scene into a slot and reads it back, comparing every byte on the device and again on
// the console's side.
void tst_virtualamp::sceneTransferKeepsReservedWords()
{
    VirtualAmp amp;
    Link link(amp);
    const tvam_scene scene = markedScene(-3.0f);
    // Chooses the slot for both directions: the write and the later read name only chunk offsets,
    // and no second selection is sent between them.
    QVERIFY(link.send(CmdCode_SceneIndex_Trans, {6}));
    QVERIFY(link.write(CmdCode_FxParam_TransferWrite, &scene, kSceneBytes));
    // The scene does not fill its last chunk exactly or is just filled by it: 373 chunks of 32
    // bytes cover at most 11936 bytes.
    QCOMPARE(amp.requestCount(CmdCode_FxParam_TransferWrite), 373);
    const tvam_scene stored = amp.slot(6);
    QCOMPARE(bytesOf(&stored, kSceneBytes), bytesOf(&scene, kSceneBytes));
    // A completed transfer marks the slot as occupied and makes it the current preset, without a
    // separate command for either.
    QVERIFY(amp.image().sys.sceneMask & (1u << 6));
    QCOMPARE(amp.image().sys.sceneIndex, 6);

    tvam_scene back;
    QVERIFY(link.read(CmdCode_FxParam_TransferRead, &back, kSceneBytes));
    QCOMPARE(bytesOf(&back, kSceneBytes), bytesOf(&scene, kSceneBytes));
}

void tst_virtualamp::presetCommands()
{
    VirtualAmp amp;
    amp.setSlot(2, markedScene(-9.0f));
    Link link(amp);
    // Recall does two things: it copies the stored scene into the live image and makes the slot
    // the current one.
    QVERIFY(link.send(CmdCode_SceneIndex_Recall, {2}));
    tvam_param image = amp.image();
    tvam_scene slot2 = amp.slot(2);
    QCOMPARE(bytesOf(&image.scene, kSceneBytes), bytesOf(&slot2, kSceneBytes));
    QCOMPARE(image.sys.sceneIndex, 2);

    QVERIFY(link.send(CmdCode_SceneIndex_Set, {5}));
    QCOMPARE(amp.image().sys.sceneIndex, 5);

    // Bit n stands for slot n. Slot 0 is occupied from the start and slot 2 was filled above,
    // giving 5. Making slot 5 current stored nothing there, so bit 5 stays clear.
    QCOMPARE(amp.image().sys.sceneMask, (1u << 0) | (1u << 2));
    QVERIFY(link.send(CmdCode_SceneIndex_Delete, {2}));
    // Deleting slot 2 clears only its own bit, which takes the mask from 5 to 1.
    QCOMPARE(amp.image().sys.sceneMask, 1u << 0);
}

// Writes one channel pair into slot 8 and follows it through the echo, the stored slot, the slot
// mask and a read of the same pair.
void tst_virtualamp::channelPairWriteEchoes()
{
    VirtualAmp amp(kPidChannelPairs);
    Link link(amp);
    const tvam_scene scene = markedScene(-2.0f);
    chnpair_block block;
    std::memset(&block, 0, sizeof(block));
    block.slot = 8;
    block.pair = 2;
    block.chn[0] = scene.outchn[4];
    block.chn[1] = scene.outchn[5];
    // Must come before the write, whose chunks carry offsets within the block. The values match
    // the slot and pair in the block itself.
    QVERIFY(link.send(CmdCode_ChnPair_WriteSel, {8, 2}));
    QByteArray echo;
    QVERIFY(link.write(CmdCode_ChnPair_Write, &block, kChnPairBytes, &echo));
    // The device returns the data of each chunk in its reply, so the collected echoes must add up
    // to the block that was sent.
    QCOMPARE(echo, bytesOf(&block, kChnPairBytes));
    const tvam_scene slot8 = amp.slot(8);
    // Pair 2 is channels 4 and 5, which lie next to each other in the scene, so one comparison
    // over twice the 992 bytes of a channel covers both.
    QCOMPARE(bytesOf(&slot8.outchn[4], 2 * 992), bytesOf(&scene.outchn[4], 2 * 992));
    QVERIFY(amp.image().sys.sceneMask & (1u << 8));

    // Reading the current preset's pair gives what the amplifier plays now.
    QVERIFY(link.send(CmdCode_ChnPair_ReadSel, {8, 2}));
    chnpair_block back;
    QVERIFY(link.read(CmdCode_ChnPair_Read, &back, kChnPairBytes));
    const tvam_param image = amp.image();
    // Slot 8 was not made current by any command of its own; the test expects the pair write to
    // have left it so. That is what makes the comparison with the live scene below meaningful.
    QCOMPARE(image.sys.sceneIndex, 8);
    QCOMPARE(bytesOf(&back.chn[0], 992), bytesOf(&image.scene.outchn[4], 992));
}

// A restore puts the live image back to its defaults but keeps the model, the version and the
// record of which slots are occupied.
void tst_virtualamp::factoryRestoreKeepsIdentity()
{
    VirtualAmp amp(kPidWholeImage, 0x4800A331, 0x00020105);
    tvam_param image = amp.image();
    // Scene, source and preset index are all moved away from their defaults first, so a field the
    // restore skipped would show.
    image.scene = markedScene(-5.0f);
    image.sys.inSrc = 3;
    image.sys.sceneIndex = 4;
    amp.setImage(image);
    amp.setSlot(0, markedScene(-6.0f));
    amp.setSlot(4, markedScene(-7.0f));
    Link link(amp);
    QVERIFY(link.send(CmdCode_FactoryRestore, {0}));

    tvam_param expected;
    initDefaultParam(&expected);
    expected.sys.modelId = 0x4800A331;
    expected.sys.Version = 0x00020105;
    // Both slots filled above stay occupied: bits 0 and 4, or 17. The restore does not empty the
    // other presets.
    expected.sys.sceneMask = (1u << 0) | (1u << 4);
    const tvam_param after = amp.image();
    QCOMPARE(bytesOf(&after, kParamBytes), bytesOf(&expected, kParamBytes));
    const tvam_scene slot0 = amp.slot(0);
    // Slot 0 stays occupied but its contents are replaced: it now holds the default scene instead
    // of the marked one.
    QCOMPARE(bytesOf(&slot0, kSceneBytes), bytesOf(&expected.scene, kSceneBytes));
}

void tst_virtualamp::firmwareUpgrade_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("goodRecord");
    // 100 bytes are 25 words, sent as three full chunks and one of a single word.
    QTest::addRow("amplifier, 100 bytes") << int(IapAmplifier) << 100 << true;
    // Not a multiple of four on purpose: 1001 bytes are 250 whole words and one byte, which counts
    // neither in the sum nor in the word count but must still arrive in the installed file.
    QTest::addRow("remote, 1001 bytes") << int(IapRemote) << 1001 << true;
    QTest::addRow("amplifier, wrong sum") << int(IapAmplifier) << 64 << false;
}

// Walks the whole upgrade in the order the device needs: reset into programming mode, data chunks,
// checksum query, then the record that ends it. Only a record with the right sum installs the file
// and brings the application back.
void tst_virtualamp::firmwareUpgrade()
{
    QFETCH(int, unit);
    QFETCH(int, size);
    QFETCH(bool, goodRecord);
    const IapCodes &codes = iapCodes(unit);
    VirtualAmp amp;
    // Lets the device come back at once after a reset, so the next Link finds it without waiting.
    amp.setRestartDelayMs(0);
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i)
        image[i] = char(i * 7 + 3);
    // Adds up whole words only, wrapping at 32 bits. With 1001 bytes the last addition starts at
    // byte 996 and byte 1000 is left out.
    uint32_t sum = 0;
    for (int i = 0; i + 4 <= size; i += 4) {
        uint32_t w;
        std::memcpy(&w, image.constData() + i, 4);
        sum += w;
    }

    auto link = std::make_unique<Link>(amp);
    QVERIFY(link->send(codes.CmdCode_Iap_Reset, nullptr, 0));
    // The right-hand side is evaluated first: the new Link opens the device before the old one is
    // destroyed.
    link = std::make_unique<Link>(amp); // the device enumerates again, now in programming mode
    QVERIFY(link->usb().IsConnected());
    QCOMPARE(amp.mode(), VirtualAmp::Mode::Programming);
    CommPacket reply;
    QVERIFY(link->send(codes.CmdCode_Iap_GetStatus, nullptr, 0, &reply));

    // Grows by one with each chunk, because the boot loader refuses data that repeats the previous
    // tag or carries the fixed address.
    uint32_t tag = kRollingTag;
    // Offsets count words, hence 4 * o for bytes. For 1001 bytes the last round has o = 248, with
    // 9 bytes left.
    for (int o = 0; 4 * o < size; o += 8) {
        // Data layout: word offset, word count, up to 8 data words, and the file's word count in
        // Data[10]. The count is rounded down, so the last 9 bytes of the 1001-byte file are
        // announced as 2 words.
        uint32_t d[12] = {uint32_t(o), uint32_t(std::min(32, size - 4 * o) / 4)};
        // Copies the odd bytes as well, although the word count leaves them out. Without them the
        // installed file could not equal the original.
        std::memcpy(&d[2], image.constData() + 4 * o, size_t(std::min(32, size - 4 * o)));
        d[10] = uint32_t(size / 4);
        QVERIFY(link->sendPacket(buildRequest(codes.CmdCode_Iap_WriteApp, d, 48, tag++), &reply));
        QCOMPARE(reply.Data[0], uint32_t(o));
    }
    iap_appinfo info{unit == IapRemote ? kIapKindRemote : kIapKindAmplifier, 0, uint32_t(size), 0, {0, 0, 0}};
    // Asks for the sum before the final record is sent. The reply holds the sum in Data[2] and the
    // number of bytes it covers in Data[3], 1000 for the 1001-byte file.
    QVERIFY(link->send(codes.CmdCode_Iap_GetCrc, &info, 28, &reply));
    QCOMPARE(reply.Data[2], sum);
    QCOMPARE(reply.Data[3], uint32_t(size / 4 * 4));

    // Off by one is enough for the device to reject the file.
    info.crc = goodRecord ? sum : sum + 1;
    QVERIFY(link->send(codes.CmdCode_Iap_SendAppinfo, &info, 28));
    // The device is opened anew in either case, since the record decides which mode it is found
    // in.
    link = std::make_unique<Link>(amp);
    QVERIFY(link->usb().IsConnected());
    if (goodRecord) {
        QCOMPARE(amp.mode(), VirtualAmp::Mode::Application);
        QCOMPARE(amp.installedFirmware(unit), image);
        // Taking 1 - unit as the other unit relies on the two units being numbered 0 and 1.
        QCOMPARE(amp.installedFirmware(1 - unit), QByteArray());
    } else {
        // A rejected file leaves the device in programming mode with nothing installed, so an
        // upgrade can be tried again.
        QCOMPARE(amp.mode(), VirtualAmp::Mode::Programming);
        QCOMPARE(amp.installedFirmware(unit), QByteArray());
    }
}

// Separates what the transport notices from what only the reply check notices. A wrong offset
// passes both, so the caller must compare Data[0] itself, as Link::write does.
void tst_virtualamp::faults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("transportOk");
    QTest::addColumn<bool>("checkOk");
    QTest::addColumn<bool>("stillConnected");
    QTest::addRow("bad checksum") << int(Fault::BadChecksum) << true << false << true;
    QTest::addRow("wrong code") << int(Fault::WrongCode) << true << false << true;
    QTest::addRow("wrong offset") << int(Fault::WrongOffset) << true << true << true;
    QTest::addRow("short reply") << int(Fault::ShortReply) << false << false << true;
    QTest::addRow("zero reply") << int(Fault::ZeroReply) << true << false << true;
    QTest::addRow("no reply") << int(Fault::NoReply) << false << false << true;
    // Like pulling the plug, a failed write ends the connection, whereas a missing or short reply
    // leaves it open.
    QTest::addRow("failed write") << int(Fault::FailedWrite) << false << false << false;
    QTest::addRow("unplug") << int(Fault::Unplug) << false << false << false;
}

void tst_virtualamp::faults()
{
    QFETCH(int, fault);
    QFETCH(bool, transportOk);
    QFETCH(bool, checkOk);
    QFETCH(bool, stillConnected);
    VirtualAmp amp;
    Link link(amp);
    // Shorter than the default because some of the faults leave the console waiting for a reply
    // that never comes.
    link.usb().setReplyLimits(200, 200);
    // The fault hits the third whole-image chunk only; polls in between do not count towards it.
    amp.injectFault(Fault(fault), 2, CmdCode_AllParam_Read);
    // Chunks 0 and 1 use up the two matching requests that the fault lets pass. The poll in each
    // round shows that other codes are not counted.
    for (int k = 0; k < 2; ++k) {
        CommPacket reply;
        QVERIFY(link.send(CmdCode_Poll, nullptr, 0));
        const CommPacket req = buildReadChunk(CmdCode_AllParam_Read, k);
        QVERIFY(link.usb().Com_WriteReadData(&req, kPacketWords, &reply));
        QVERIFY(replyPassesChecksum(reply, CmdCode_AllParam_Read));
    }
    // The third chunk, word offset 16. With the wrong-offset fault its reply claims 24, the offset
    // of the chunk after it.
    const CommPacket req = buildReadChunk(CmdCode_AllParam_Read, 2);
    CommPacket reply;
    const bool ok = link.usb().Com_WriteReadData(&req, kPacketWords, &reply);
    QCOMPARE(ok, transportOk);
    if (ok) {
        QCOMPARE(replyPassesChecksum(reply, CmdCode_AllParam_Read), checkOk);
        if (fault == int(Fault::WrongOffset))
            QCOMPARE(reply.Data[0], 24u);
    }
    QCOMPARE(link.usb().IsConnected(), stillConnected);

    // One fault, once: the next chunk is served normally (after plugging back in where it was pulled).
    if (!amp.isPlugged())
        amp.plug();
    // Needed after the faults that dropped the connection, and called for the others as well,
    // where the device is still open.
    link.usb().OpenDevice();
    const CommPacket next = buildReadChunk(CmdCode_AllParam_Read, 3);
    QVERIFY(link.usb().Com_WriteReadData(&next, kPacketWords, &reply));
    QVERIFY(replyPassesChecksum(reply, CmdCode_AllParam_Read));
    QCOMPARE(reply.Data[0], 24u);
}

void tst_virtualamp::wireLogHoldsExactBytes()
{
    VirtualAmp amp;
    Link link(amp);
    // Drops what was logged while the device was being opened, so the log holds just one request
    // and its reply.
    amp.clearWireLog();
    QVERIFY(link.send(CmdCode_SceneIndex_Set, {3}));
    const std::vector<sim::WireRecord> wire = amp.wireLog();
    QCOMPARE(int(wire.size()), 2);
    QVERIFY(wire[0].fromConsole);
    // The words travel in little-endian order: the fourth is the command code 0x17120058, seen as
    // 58 00 12 17, and the fifth is the slot, 03 00 00 00. The other 44 bytes of the 64-byte
    // packet are zero.
    QCOMPARE(
        wire[0].bytes.toHex(),
        (QByteArray::fromHex("79350100e3feefbe3eff01d65800121703000000") + QByteArray(44, '\0')).toHex());
    QVERIFY(!wire[1].fromConsole);
    CommPacket reply;
    // The reply is checked through the packet functions and not against fixed bytes, so only its
    // code and checksum matter here.
    std::memcpy(&reply, wire[1].bytes.constData(), kPacketBytes);
    QVERIFY(replyPassesChecksum(reply, CmdCode_SceneIndex_Set));
}

// Each row is a request with a single thing wrong with it, plus a part of the text the violation
// must contain. That text makes sure the request was refused for the intended reason.
void tst_virtualamp::refusals_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<uint32_t>("model");
    QTest::addColumn<uint32_t>("version");
    QTest::addColumn<bool>("subOutput");
    QTest::addColumn<uint32_t>("devAddr");
    QTest::addColumn<uint32_t>("crcDelta");
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<QVector<uint>>("payload");
    QTest::addColumn<QString>("why");

    const int whole = kPidWholeImage;
    const int pairs = kPidChannelPairs;
    // Fills in the columns most rows share: valid version, a sub output, the fixed address and an
    // untouched checksum. Rows that need one of these changed are written out below.
    const auto row = [](const char *name, int pid, uint32_t code, QVector<uint> payload, const char *why,
                        uint32_t model = kTenSlotModel) {
        QTest::newRow(name) << pid << model << kVersion << true << kDevAddr << 0u << code << payload
                            << QString::fromLatin1(why);
    };
    row("unknown code", whole, 0x20000008, {}, "unknown code");
    row("whole image from a channel-pair device", pairs, CmdCode_AllParam_Read, {0, 8}, "only by a 0x0101");
    row("scene read from a channel-pair device", pairs, CmdCode_FxParam_TransferRead, {0, 8},
        "only by a 0x0101");
    row("scene write to a channel-pair device", pairs, CmdCode_FxParam_TransferWrite, {0, 8},
        "only by a 0x0101");
    row("system block from a whole-image device", whole, CmdCode_SysParam_Read, {0, 8}, "only by a 0x0102");
    row("pair read selection on a whole-image device", whole, CmdCode_ChnPair_ReadSel, {0, 0},
        "only by a 0x0102");
    row("pair write selection on a whole-image device", whole, CmdCode_ChnPair_WriteSel, {0, 0},
        "only by a 0x0102");
    row("pair read from a whole-image device", whole, CmdCode_ChnPair_Read, {0, 8}, "only by a 0x0102");
    row("pair write to a whole-image device", whole, CmdCode_ChnPair_Write, {0, 8}, "only by a 0x0102");
    row("slot 10", whole, CmdCode_SceneIndex_Set, {10}, "slot 10 beyond the 10 preset slots");
    // Six slots are numbered 0 to 5, so 6 is the first one outside. The larger model would take
    // it.
    row("slot 6 of a six-slot model", whole, CmdCode_SceneIndex_Recall, {6},
        "slot 6 beyond the 6 preset slots", kSixSlotModel);
    // The slot word is taken as a signed number, so all bits set reads as -1. Checking only the
    // upper limit would let it through.
    row("negative slot", whole, CmdCode_SceneIndex_Delete, {0xFFFFFFFFu}, "slot -1 beyond");
    row("transfer slot 7 of a six-slot model", whole, CmdCode_SceneIndex_Trans, {7}, "slot 7 beyond the 6",
        kSixSlotModel);
    row("pair selection in slot 6 of a six-slot model", pairs, CmdCode_ChnPair_ReadSel, {6, 0},
        "slot 6 beyond the 6", kSixSlotModel);
    // Twelve channels make six pairs, 0 to 5.
    row("pair 6", pairs, CmdCode_ChnPair_WriteSel, {0, 6}, "pair 6 out of range");
    row("channel 12", whole, CmdCode_OutChnVol, {12}, "channel 12 out of range");
    row("band 31", whole, CmdCode_PeqBand, {0, 31}, "band 31 out of range");
    // The filter index follows the 31 bands: 31 is the high-pass and 32 the low-pass. This row and
    // the next swap them.
    row("high-pass with the low-pass index", whole, CmdCode_Hpf, {0, 32}, "filter index 32, not 31");
    row("low-pass with the high-pass index", whole, CmdCode_Lpf, {0, 31}, "filter index 31, not 32");
    row("input source 5", whole, CmdCode_InSource, {5}, "input source 5 out of range");
    // The image starts on the high-level source: another source's mixer waits until it is selected.
    row("mix level of a source not selected", whole, CmdCode_InLevel, {0, 0, 8, 0, 0, 2},
        "a mixer of source 2 while source 0 is selected");
    row("mix switches of a source not selected", pairs, CmdCode_InEnables, {3, 0x30, 0, 0, 0, 1},
        "a mixer of source 1 while source 0 is selected");
    row("chunk of four words", whole, CmdCode_AllParam_Read, {0, 4}, "chunk word count 4");
    // Offsets must be multiples of 8 words; 4 lies within the block but not at the start of a
    // chunk.
    row("chunk offset inside a chunk", whole, CmdCode_AllParam_Read, {4, 8}, "not a chunk of the 12004-byte");
    // 12004 bytes are 3001 words, so the last chunk starts at word 3000 and 3008 is the first
    // offset past the end.
    row("chunk past the whole image", whole, CmdCode_AllParam_Read, {3008, 8},
        "not a chunk of the 12004-byte");
    // 48 bytes are 12 words, with chunks at 0 and 8 only.
    row("chunk past the sub-output record", whole, CmdCode_W5Param_Read, {16, 8},
        "not a chunk of the 48-byte");
    // 1996 bytes are 499 words. The last chunk starts at 496, and 504 is the next multiple of 8.
    row("chunk past the pair block", pairs, CmdCode_ChnPair_Write, {504, 8}, "not a chunk of the 1996-byte");
    row("boot loader command while the application runs", whole, kIapAmplifier.CmdCode_Iap_GetStatus, {},
        "boot loader command while the application runs");

    QTest::newRow("parameter command while the Version is 0")
        << whole << kTenSlotModel << 0u << true << kDevAddr << 0u << CmdCode_MainVolume << QVector<uint>{}
        << QStringLiteral("Version is 0");
    QTest::newRow("restore finish while the Version is 0")
        << whole << kTenSlotModel << 0u << true << kDevAddr << 0u << CmdCode_Restore_Finish << QVector<uint>{}
        << QStringLiteral("Version is 0");
    QTest::newRow("sub-output command without a sub output")
        << whole << kTenSlotModel << kVersion << false << kDevAddr << 0u << CmdCode_SubInfo
        << QVector<uint>{1, 2, 0, 0, 0, 0, kW5Tag} << QStringLiteral("no sub output");
    QTest::newRow("wrong DevAddr") << whole << kTenSlotModel << kVersion << true << kDevAddr + 1 << 0u
                                   << CmdCode_SceneIndex_Set << QVector<uint>{0} << QStringLiteral("DevAddr");
    // A tag other than the fixed address is accepted only in firmware data, so even a poll is
    // refused with it.
    QTest::newRow("rolling tag outside firmware data")
        << whole << kTenSlotModel << kVersion << true << kRollingTag << 0u << CmdCode_Poll << QVector<uint>{}
        << QStringLiteral("DevAddr");
    // The request itself is valid; the 1 in the checksum column is added to its checksum after it
    // is built.
    QTest::newRow("wrong checksum") << whole << kTenSlotModel << kVersion << true << kDevAddr << 1u
                                    << CmdCode_SceneIndex_Set << QVector<uint>{0}
                                    << QStringLiteral("checksum");
}

// A request a device would refuse is dropped unanswered, changes nothing, and is noted here and on the bus;
// the device goes on answering what comes next.
void tst_virtualamp::refusals()
{
    QFETCH(int, pid);
    QFETCH(uint32_t, model);
    QFETCH(uint32_t, version);
    QFETCH(bool, subOutput);
    QFETCH(uint32_t, devAddr);
    QFETCH(uint32_t, crcDelta);
    QFETCH(uint32_t, code);
    QFETCH(QVector<uint>, payload);
    QFETCH(QString, why);
    VirtualAmp amp(uint16_t(pid), model, version, subOutput);
    // Copies from before the request, against which the device is compared afterwards to show that
    // the refusal changed nothing.
    const tvam_param image = amp.image();
    const tvam_w5param w5 = amp.w5Param();
    Link link(amp);
    // Set after the Link is made, since its constructor sets the long limits.
    link.usb().setReplyLimits(kRefusedReplyLimitMs, kRefusedReplyLimitMs);
    amp.clearWireLog();

    CommPacket req = buildRequest(code, payload.constData(), payload.size() * 4, devAddr);
    // Applied after buildRequest has computed the checksum. A delta of 0 leaves the packet valid,
    // so the row's own reason is the only one for refusing it.
    req.Crc += crcDelta;
    QVERIFY(!link.sendPacket(req));
    const std::vector<sim::WireRecord> wire = amp.wireLog();
    // Only the request is on the wire: the device sends no reply of any kind, not even an error.
    QCOMPARE(int(wire.size()), 1);
    QVERIFY(wire[0].fromConsole);
    QCOMPARE(bytesOf(amp.image()), bytesOf(image));
    QCOMPARE(bytesOf(amp.w5Param()), bytesOf(w5));

    const std::vector<sim::violation> seen = amp.violations();
    QCOMPARE(int(seen.size()), 1);
    QCOMPARE(seen[0].code, code);
    QCOMPARE(int(seen[0].productId), pid);
    QVERIFY2(seen[0].what.contains(why), qPrintable(seen[0].text()));
    // Takes the records off the bus as well as reading them, so the fixture's check after the test
    // does not count them as unexpected.
    const std::vector<sim::violation> onBus = VirtualHidBus::instance().takeViolations();
    QCOMPARE(int(onBus.size()), 1);
    QCOMPARE(onBus[0].text(), seen[0].text());

    CommPacket reply;
    // A poll is answered in every row, including those where the Version is 0 or there is no sub
    // output.
    QVERIFY(link.send(CmdCode_Poll, nullptr, 0, &reply));
    QCOMPARE(reply.CmdCode, CmdCode_Poll);
}

void tst_virtualamp::programmingRefusals_data()
{
    QTest::addColumn<bool>("afterChunk"); // a good first chunk goes before, with kRollingTag
    QTest::addColumn<uint32_t>("devAddr");
    QTest::addColumn<uint32_t>("code");
    QTest::addColumn<QVector<uint>>("payload");
    QTest::addColumn<QString>("why");
    const uint32_t write = kIapAmplifier.CmdCode_Iap_WriteApp;
    // A firmware chunk: offset, words, and the file's word count in Data[10].
    const auto chunk = [](uint offset, uint words, uint total) {
        QVector<uint> d(12, 0u);
        d[0] = offset;
        d[1] = words;
        d[10] = total;
        return d;
    };
    const auto row = [](const char *name, uint32_t devAddr, uint32_t code, const QVector<uint> &payload,
                        const char *why, bool afterChunk = false) {
        QTest::newRow(name) << afterChunk << devAddr << code << payload << QString::fromLatin1(why);
    };
    row("application command", kDevAddr, CmdCode_Poll, {}, "not a boot loader");
    row("the remote unit's command", kDevAddr, kIapRemote.CmdCode_Iap_GetStatus, {}, "the other unit");
    // Any chunk but the last must be full: at offset 0 the 100-word file still has 8 words or more
    // to give.
    row("first chunk one word short", kRollingTag, write, chunk(0, 7, 100),
        "7 words at offset 0, where the file's 100 words leave 8");
    // At offset 96 only 4 of the 100 words are left, so a full chunk would run past the end of the
    // file.
    row("last chunk of whole words", kRollingTag, write, chunk(96, 8, 100),
        "8 words at offset 96, where the file's 100 words leave 4");
    row("offset inside a chunk", kRollingTag, write, chunk(4, 8, 100), "not a chunk inside the flash");
    // 104 is a proper chunk offset and announces no words, which leaves its place behind the
    // 100-word file as the thing to refuse.
    row("offset past the file", kRollingTag, write, chunk(104, 0, 100), "beyond the file's 100");
    // The file is announced as twice as long as the offset, so the offset lies inside the file and
    // only the size of the flash rules it out.
    row("offset past the flash", kRollingTag, write, chunk(1024 * 1024, 8, 2 * 1024 * 1024),
        "not a chunk inside the flash");
    row("data with the fixed address", kDevAddr, write, chunk(0, 8, 100), "fixed address instead of a tag");
    // The offset and count are right for the chunk that follows the first one; only the reused tag
    // is wrong.
    row("data repeating the previous tag", kRollingTag, write, chunk(8, 8, 100), "repeating the previous",
        true);
}

// Puts the device into programming mode, optionally sends one good chunk, then the bad request,
// and uses the boot loader's own checksum to show that the bad one left no trace.
void tst_virtualamp::programmingRefusals()
{
    QFETCH(bool, afterChunk);
    QFETCH(uint32_t, devAddr);
    QFETCH(uint32_t, code);
    QFETCH(QVector<uint>, payload);
    QFETCH(QString, why);
    VirtualAmp amp;
    amp.setRestartDelayMs(0);
    auto link = std::make_unique<Link>(amp);
    QVERIFY(link->send(kIapAmplifier.CmdCode_Iap_Reset, nullptr, 0));
    link = std::make_unique<Link>(amp);
    QCOMPARE(amp.mode(), VirtualAmp::Mode::Programming);
    link->usb().setReplyLimits(kRefusedReplyLimitMs, kRefusedReplyLimitMs);
    // One full chunk at offset 0 of a 100-word file. Two data words have values and the other six
    // are zero, so the expected sum is easy to see.
    uint32_t first[12] = {0, 8, 0x11111111u, 0x22222222u};
    first[10] = 100;
    if (afterChunk)
        QVERIFY(link->sendPacket(buildRequest(kIapAmplifier.CmdCode_Iap_WriteApp, first, 48, kRollingTag)));

    QVERIFY(!link->sendPacket(buildRequest(code, payload.constData(), payload.size() * 4, devAddr)));
    // Read from the bus and removed there, so the fixture's later check finds nothing left over.
    const std::vector<sim::violation> seen = VirtualHidBus::instance().takeViolations();
    QCOMPARE(int(seen.size()), 1);
    QVERIFY2(seen[0].what.contains(why), qPrintable(seen[0].text()));

    // Nothing more reached the flash, and the boot loader still answers.
    iap_appinfo info{kIapKindAmplifier, 0, 0, 0, {0, 0, 0}};
    CommPacket reply;
    QVERIFY(link->send(kIapAmplifier.CmdCode_Iap_GetCrc, &info, 28, &reply));
    // 0x11111111 + 0x22222222 is 0x33333333, over the 8 words or 32 bytes of the good chunk.
    // Without that chunk both the sum and the byte count are 0.
    QCOMPARE(reply.Data[2], afterChunk ? 0x33333333u : 0u);
    QCOMPARE(reply.Data[3], afterChunk ? 32u : 0u);
}

// The inner block destroys the Link and then the amplifier before the bus is asked, so the record
// must be held by the bus itself.
void tst_virtualamp::violationsOutliveTheAmplifier()
{
    {
        VirtualAmp amp;
        Link link(amp);
        link.usb().setReplyLimits(kRefusedReplyLimitMs, kRefusedReplyLimitMs);
        // The default device is a whole-image one, which refuses the system block read.
        QVERIFY(!link.send(CmdCode_SysParam_Read, {0, 8}));
    }
    // Unlike takeViolations(), this leaves the record on the bus, so it still has to be declared
    // below.
    const std::vector<sim::violation> seen = VirtualHidBus::instance().violations();
    QCOMPARE(int(seen.size()), 1);
    QCOMPARE(seen[0].productId, kPidWholeImage);
    QCOMPARE(seen[0].code, CmdCode_SysParam_Read);
    // Declared, so the fixture's check after the test passes.
    VirtualHidBus::instance().expectViolations(1);
}

// Each row sets the number of violations declared against the number recorded. A number too low
// fails just like one too high.
void tst_virtualamp::settlingJudgesWhatTheTestDeclared_data()
{
    QTest::addColumn<int>("declared"); // -1: any number allowed
    QTest::addColumn<int>("happened");
    QTest::addColumn<bool>("passes");
    QTest::addRow("none declared, none happened") << 0 << 0 << true;
    QTest::addRow("one unrequested") << 0 << 1 << false;
    QTest::addRow("one declared and seen") << 1 << 1 << true;
    QTest::addRow("one declared, none seen") << 1 << 0 << false;
    QTest::addRow("more than declared") << 1 << 2 << false;
    QTest::addRow("any number allowed") << -1 << 3 << true;
}

// Works on the bus alone, without an amplifier: violations are recorded by hand and settled within
// the test.
void tst_virtualamp::settlingJudgesWhatTheTestDeclared()
{
    QFETCH(int, declared);
    QFETCH(int, happened);
    QFETCH(bool, passes);
    VirtualHidBus &bus = VirtualHidBus::instance();
    if (declared < 0)
        bus.allowViolations();
    else
        bus.expectViolations(declared);
    // A made-up refusal with known values, so the exact line it produces in the report can be
    // checked.
    const sim::violation v{kPidChannelPairs, CmdCode_SceneIndex_Set, QStringLiteral("slot 12 beyond")};
    for (int i = 0; i < happened; ++i)
        bus.recordViolation(v);

    // An empty report means that what happened agrees with what was declared; otherwise the text
    // lists the violations for the failure message.
    const QString report = bus.settleViolations();
    QCOMPARE(report.isEmpty(), passes);
    // Only a failing row with records has something to list. The line is made of the product id,
    // the command's name and number, and the reason.
    if (happened > 0 && !passes) {
        QVERIFY2(
            report.contains(QStringLiteral("0x0102 CmdCode_SceneIndex_Set (0x17120058): slot 12 beyond")),
            qPrintable(report));
    }
    // Settling starts afresh: the next test is judged on its own.
    QCOMPARE(bus.settleViolations(), QString());
}

SORVANTI_TEST_GUILESS_MAIN(tst_virtualamp)
#include "tst_virtualamp.moc"
