/*
 * Checks the building, checking and splitting of 64-byte command packets against numbers worked
 * out by hand, with no device involved. Qt Test runs each slot once per row of its `_data`
 * partner, which also does the building for the parameter payloads, so there the test body only
 * compares. Those payloads are read from one filled-in image, mostly for channel index 5, and
 * compared as raw 32-bit words, the form in which they travel. The chunk tests cut whole blocks
 * into 32-byte pieces and look hardest at the last, partly filled one.
 */
#include "testfixture.h"
#include "usbctrl/commpacket.h"

#include <QtTest>

#include <cstring>

namespace {

// Copies the bits with memcpy, as reading a float through an integer pointer is undefined
// behaviour. Payload words are then compared bit for bit: 1.0f must arrive as 0x3F800000, and
// -0.0f would not pass for 0.
uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// An image whose every parameter word differs, so a payload built from the wrong field shows.
tvam_param knownImage()
{
    // Values are mostly derived from the channel index, so the expected words can be worked out by
    // hand. Channel index 5 gets volume -1 - 5 = -6, delay 0.5 + 5 = 5.5, phase 180 (5 is odd) and
    // enable 1 (5 % 3 is not 0). Changing a formula here means changing the rows of
    // parameterPayloads_data.
    tvam_param p;
    initDefaultParam(&p);
    for (int ci = 0; ci < kChannelCount; ++ci) {
        tvam_outchn &c = p.scene.outchn[ci];
        c.volOut = -1.0f - ci;
        c.delay = 0.5f + ci;
        c.phase = ci % 2 ? 180.0f : 0.0f;
        c.enable = ci % 3 ? 1.0f : 0.0f;
        c.eq_bypass = ci == 4 ? 1.0f : 0.0f;
        // The step of 20 per source keeps levels of different sources apart as long as no source
        // has more than 20 inputs. Source 1 input 6 gets -0.25 * (1 + 6 + 20) = -6.75. The enable
        // flags alternate, and the pattern flips from one source to the next.
        for (int s = 0; s < kSourceCount; ++s)
            for (int i = 0; i < sourceInputCount(s); ++i) {
                *inLevelOf(&c, s, i) = -0.25f * (1 + i + 20 * s);
                *inEnableOf(&c, s, i) = (i + s) % 2 ? 1.0f : 0.0f;
            }
        c.channelNameId = ci + 3;
        c.channelNameExt = 0x1234 + ci;
        for (int b = 0; b < kPeqBands; ++b)
            c.peq[b] = paramfilter{1.0f, geqFreqs[b] * 1.01f, 0.5f * b - 6, 1.0f + b / 10.0f, 0.0f};
        // The two crossovers share only the -3.0f, so a payload that took one for the other
        // differs in its other four values.
        c.hpf = paramfilter{3.0f, 80.0f, -3.0f, kXoverFamilyBase + kXoverFamilyStep, 3.0f};
        c.lpf = paramfilter{5.0f, 9000.0f, -3.0f, kXoverFamilyBase, 4.0f};
    }
    p.sys.vol_input = -2.0f;
    p.sys.vol_output = -17.5f;
    // The two switches are set opposite ways, so swapping them in the main volume payload would
    // show.
    p.sys.on_input = 1.0f;
    p.sys.on_output = 0.0f;
    // This is source 1. It decides more than the InSource payload: InEnables and InLevel pick
    // their flags and level by it and repeat it in word 5.
    p.sys.inSrc = SrcLowLevel;
    return p;
}

// Takes all 12 words whatever the payload's byte count, so stray data behind the counted part
// fails the comparison too.
QVector<uint32_t> words(const ParamPayload &pl)
{
    return QVector<uint32_t>(pl.words, pl.words + 12);
}

// The layout PeqBand, Hpf and Lpf share: channel, filter index, two zero words, the five filter
// values, three zero words. Only the index tells the kinds apart here: 30 for the band tested, 31
// for the high-pass, 32 for the low-pass.
QVector<uint32_t> filterWords(uint32_t ci, uint32_t fi, const paramfilter &f)
{
    return {ci, fi, 0, 0, bitsOf(f.enable), bitsOf(f.freq), bitsOf(f.gain), bitsOf(f.q), bitsOf(f.type),
            0,  0,  0};
}

} // namespace

class tst_commpacket : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void checksumExamples();
    void payloadLengths_data();
    void payloadLengths();
    void replyChecks_data();
    void replyChecks();
    void parameterPayloads_data();
    void parameterPayloads();
    // This slot has the same name as the free function it tests and hides it inside the class, so
    // calls to the function need the leading `::`.
    void inEnablesMask_data();
    void inEnablesMask();
    void inLevelRule_data();
    void inLevelRule();
    void chunkTable_data();
    void chunkTable();
    void chunkRequests();
    void subInfoGate();
};

// The checksum is the 32-bit sum of magic, command code and data words. For the scene request that
// is 0xBEEFFEE3 + 0x17120058 + 3 = 0xD601FF3E.
void tst_commpacket::checksumExamples()
{
    const CommPacket restore = buildRequest(CmdCode_FactoryRestore);
    QCOMPARE(restore.Crc, 0xD6EFFEE4u);

    const uint32_t slot = 3;
    const CommPacket set = buildRequest(CmdCode_SceneIndex_Set, &slot, 4);
    QCOMPARE(set.Crc, 0xD601FF3Eu);
    // Each word is written low byte first: device address, magic, checksum, command code, then the
    // slot number 3 as the first of 12 data words.
    const QByteArray expected =
        QByteArray::fromHex("79350100e3feefbe3eff01d65800121703000000") + QByteArray(44, '\0');
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&set), 64), expected);

    // The HID report is the packet behind report number 0.
    const auto report = toReport(set);
    QCOMPARE(int(report.size()), 65);
    QCOMPARE(report[0], uint8_t(0));
    QVERIFY(std::memcmp(report.data() + 1, &set, 64) == 0);

    // DevAddr is outside the sum: a firmware packet with a rolling tag keeps the same checksum.
    QCOMPARE(buildRequest(CmdCode_SceneIndex_Set, &slot, 4, 0xDEADBEEF).Crc, 0xD601FF3Eu);
}

// Only whole words are carried: 27 bytes give 27 / 4 = 6 words and the last 3 bytes are dropped.
// The count is held between 0 and 12 words.
void tst_commpacket::payloadLengths_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("wordsCarried");
    QTest::addRow("none") << 0 << 0;
    QTest::addRow("3 bytes") << 3 << 0;
    QTest::addRow("5 bytes") << 5 << 1;
    QTest::addRow("27 bytes") << 27 << 6;
    QTest::addRow("28 bytes") << 28 << 7;
    QTest::addRow("48 bytes") << 48 << 12;
    QTest::addRow("60 bytes: clipped to the payload") << 60 << 12;
    QTest::addRow("negative") << -4 << 0;
}

void tst_commpacket::payloadLengths()
{
    QFETCH(int, bytes);
    QFETCH(int, wordsCarried);
    uint8_t src[64];
    // With all bits set, a word copied in part would be neither 0xFFFFFFFF nor 0. The buffer's 64
    // bytes also cover the longest row, 60.
    std::memset(src, 0xFF, sizeof(src));
    const CommPacket p = buildRequest(0x11, src, bytes);
    for (int w = 0; w < 12; ++w)
        QCOMPARE(p.Data[w], w < wordsCarried ? 0xFFFFFFFFu : 0u);
    QCOMPARE(p.DevAddr, kDevAddr);
    QCOMPARE(p.Magic, kMagic);
    QCOMPARE(p.Crc, packetChecksum(p));
}

void tst_commpacket::replyChecks_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("full");
    const uint32_t data[2] = {40, 8};
    CommPacket good = buildRequest(CmdCode_PeqBand, data, 8);
    // Packets go into the table as raw bytes, since QByteArray is a type Qt Test columns already
    // know.
    auto bytes = [](const CommPacket &p) { return QByteArray(reinterpret_cast<const char *>(&p), 64); };
    QTest::addRow("good") << bytes(good) << true << true;
    CommPacket badCrc = good;
    badCrc.Crc += 1;
    QTest::addRow("wrong checksum, right code") << bytes(badCrc) << true << false;
    CommPacket otherCode = buildRequest(CmdCode_Hpf, data, 8);
    QTest::addRow("other code") << bytes(otherCode) << false << false;
    QTest::addRow("all zero") << QByteArray(64, '\0') << false << false;
    // A packet whose words sum to zero is refused even though its Crc field "matches".
    CommPacket zeroSum;
    std::memset(&zeroSum, 0, sizeof(zeroSum));
    zeroSum.Magic = kMagic;
    zeroSum.CmdCode = CmdCode_PeqBand;
    // Unsigned arithmetic wraps, so magic + command code + this word is exactly 0, the value
    // memset left in the checksum field.
    zeroSum.Data[0] = 0u - kMagic - CmdCode_PeqBand;
    QTest::addRow("sum zero") << bytes(zeroSum) << true << false;
}

void tst_commpacket::replyChecks()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, echo);
    QFETCH(bool, full);
    CommPacket p;
    std::memcpy(&p, reply.constData(), 64);
    // Each row is checked against the PeqBand code. The echo check lets a wrong checksum through
    // as long as the code matches; the checksum check needs both to be right.
    QCOMPARE(replyPassesEcho(p, CmdCode_PeqBand), echo);
    QCOMPARE(replyPassesChecksum(p, CmdCode_PeqBand), full);
}

void tst_commpacket::parameterPayloads_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QVector<uint32_t>>("actual");
    QTest::addColumn<QVector<uint32_t>>("expected");
    const tvam_param p = knownImage();
    const tvam_outchn &c5 = p.scene.outchn[5];

    ParamPayload pl = payloadMainVolume(p);
    QTest::addRow("MainVolume")
        << pl.bytes << words(pl)
        << QVector<uint32_t>{bitsOf(-2.0f), bitsOf(-17.5f), bitsOf(1.0f), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    pl = payloadInEnables(p, 5);
    // The expected mask comes from the function itself, so this row checks only its place in the
    // payload; the bits are checked by the inEnablesMask rows.
    QTest::addRow("InEnables") << pl.bytes << words(pl)
                               << QVector<uint32_t>{5, ::inEnablesMask(c5, 1), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    pl = payloadInLevel(p, 5, 6);
    QTest::addRow("InLevel") << pl.bytes << words(pl)
                             << QVector<uint32_t>{5, 0, 6, bitsOf(*inLevelOf(&c5, 1, 6)), 0, 1, 0, 0, 0,
                                                  0, 0, 0};
    pl = payloadPeqBand(p, 5, 30);
    QTest::addRow("PeqBand") << pl.bytes << words(pl) << filterWords(5, 30, c5.peq[30]);
    pl = payloadHpf(p, 5, 31);
    QTest::addRow("Hpf") << pl.bytes << words(pl) << filterWords(5, 31, c5.hpf);
    pl = payloadLpf(p, 5, 32);
    QTest::addRow("Lpf") << pl.bytes << words(pl) << filterWords(5, 32, c5.lpf);
    pl = payloadOutChnVol(p, 5);
    QTest::addRow("OutChnVol")
        << pl.bytes << words(pl)
        << QVector<uint32_t>{5, bitsOf(-6.0f), bitsOf(5.5f), bitsOf(180.0f), bitsOf(1.0f), 0, 0, 0, 0, 0, 0,
                             0};
    pl = payloadInSource(p);
    QTest::addRow("InSource") << pl.bytes << words(pl)
                              << QVector<uint32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    pl = payloadChannelNameId(p, 5);
    QTest::addRow("ChannelNameId") << pl.bytes << words(pl)
                                   << QVector<uint32_t>{5, 8, 0x1239, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    tvam_w5param w5;
    initDefaultW5Param(&w5);
    // The present flag does not appear among the expected words; together with the tag it only
    // decides whether the record may be sent, see subInfoGate.
    w5.present = 1;
    w5.subOn = 1.0f;
    w5.subSource = 3;
    w5.subGain = 0.25f;
    // The second reserved word lands in word 4, behind a zero in word 3, which pins the reserved
    // words' position before the tag in word 6.
    w5.reserved4[1] = 77;
    w5.tag = kW5Tag;
    w5.reserved8 = 99; // words 8..11 never travel
    pl = payloadSubInfo(w5);
    QTest::addRow("SubInfo") << pl.bytes << words(pl)
                             << QVector<uint32_t>{
                                    bitsOf(1.0f), 3, bitsOf(0.25f), 0, 77, 0, kW5Tag, 0, 0, 0, 0, 0};
}

void tst_commpacket::parameterPayloads()
{
    QFETCH(int, bytes);
    QFETCH(QVector<uint32_t>, actual);
    QFETCH(QVector<uint32_t>, expected);
    QCOMPARE(actual, expected);
    // The payload length covers the last word that carries something.
    static const QMap<QString, int> lengths{
        {"MainVolume", 16}, {"InEnables", 24}, {"InLevel", 24}, {"PeqBand", 48},       {"Hpf", 48},
        {"Lpf", 48},        {"OutChnVol", 24}, {"InSource", 4}, {"ChannelNameId", 12}, {"SubInfo", 28}};
    // The lengths are looked up by row name. A new row needs an entry in the map, or value() gives
    // 0 and the comparison fails.
    QCOMPARE(bytes, lengths.value(QTest::currentDataTag()));
}

// Sources 0 and 1 use the input number as the bit number. Sources 2 to 4 share one word, two bits
// each, at 2 * source + input: bluetooth right is 2 * 2 + 1 = bit 5, player left 2 * 4 + 0 = bit
// 8.
void tst_commpacket::inEnablesMask_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<uint32_t>("mask");
    // Flags on: source 0 inputs 0, 3, 13; source 1 input 1; bluetooth right; optical both; player left.
    QTest::addRow("high-level") << 0 << ((1u << 0) | (1u << 3) | (1u << 13));
    QTest::addRow("low-level") << 1 << (1u << 1);
    QTest::addRow("bluetooth") << 2 << (1u << 5);
    QTest::addRow("optical") << 3 << ((1u << 6) | (1u << 7));
    QTest::addRow("player") << 4 << (1u << 8);
    QTest::addRow("unknown source") << 5 << 0u;
    QTest::addRow("negative source") << -1 << 0u;
}

void tst_commpacket::inEnablesMask()
{
    QFETCH(int, source);
    QFETCH(uint32_t, mask);
    // Flags not set below keep their defaults, so the exact masks hold only while the default
    // scene has those inputs off.
    tvam_scene s;
    initDefaultScene(&s);
    tvam_outchn &c = s.outchn[0];
    *inEnableOf(&c, 0, 0) = 1.0f;
    *inEnableOf(&c, 0, 3) = 0.5f; // anything above 0 is mixed in
    *inEnableOf(&c, 0, 13) = 1.0f;
    *inEnableOf(&c, 0, 4) = -1.0f;
    *inEnableOf(&c, 1, 1) = 1.0f;
    *inEnableOf(&c, 2, 1) = 1.0f;
    *inEnableOf(&c, 3, 0) = 1.0f;
    *inEnableOf(&c, 3, 1) = 1.0f;
    *inEnableOf(&c, 4, 0) = 1.0f;
    QCOMPARE(::inEnablesMask(c, source), mask);
}

// The two analog sources keep the router's input number. Bluetooth owns router inputs 8 and 9 and
// optical 10 and 11, both renumbered to 0 and 1. An input that does not belong to the current
// source keeps its number and gets level 0.
void tst_commpacket::inLevelRule_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("routerInput");
    QTest::addColumn<int>("index");
    QTest::addColumn<float>("level");
    // Levels: source s input i holds -(10 s + i + 1).
    QTest::addRow("high, input 5") << 0 << 5 << 5 << -6.0f;
    QTest::addRow("low, input 7") << 1 << 7 << 7 << -18.0f;
    QTest::addRow("bluetooth left") << 2 << 8 << 0 << -21.0f;
    QTest::addRow("bluetooth right") << 2 << 9 << 1 << -22.0f;
    QTest::addRow("optical left") << 3 << 10 << 0 << -31.0f;
    QTest::addRow("optical right") << 3 << 11 << 1 << -32.0f;
    QTest::addRow("bluetooth, analog input") << 2 << 3 << 3 << 0.0f;
    QTest::addRow("optical, bluetooth input") << 3 << 8 << 8 << 0.0f;
    QTest::addRow("player") << 4 << 8 << 8 << 0.0f;
    QTest::addRow("unknown source") << 7 << 2 << 2 << 0.0f;
}

void tst_commpacket::inLevelRule()
{
    QFETCH(int, source);
    QFETCH(int, routerInput);
    QFETCH(int, index);
    QFETCH(float, level);
    tvam_param p;
    initDefaultParam(&p);
    // Optical right, source 3 input 1, holds -(30 + 1 + 1) = -32, so the level alone shows which
    // entry was read.
    for (int s = 0; s < kSourceCount; ++s)
        for (int i = 0; i < sourceInputCount(s); ++i)
            *inLevelOf(&p.scene.outchn[2], s, i) = -float(10 * s + i + 1);
    p.sys.inSrc = source;
    const ParamPayload pl = payloadInLevel(p, 2, routerInput);
    QCOMPARE(pl.words[0], 2u);
    QCOMPARE(int(pl.words[2]), index);
    QCOMPARE(pl.words[3], bitsOf(level));
    QCOMPARE(int(pl.words[5]), source);
}

// A chunk holds 32 bytes: the scene is 372 * 32 + 4 = 11908 bytes, hence 373 chunks with 4 bytes
// in the last. The system block, 3 * 32 = 96 bytes, ends on a full chunk and must not get an empty
// fourth.
void tst_commpacket::chunkTable_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("last");
    QTest::addRow("whole image") << kParamBytes << 376 << 4;
    QTest::addRow("scene") << kSceneBytes << 373 << 4;
    QTest::addRow("system block") << kSysBytes << 3 << 32;
    QTest::addRow("channel pair") << kChnPairBytes << 63 << 12;
    QTest::addRow("sub-output record") << kW5Bytes << 2 << 16;
}

void tst_commpacket::chunkTable()
{
    QFETCH(int, size);
    QFETCH(int, chunks);
    QFETCH(int, last);
    QCOMPARE(chunkCount(size), chunks);
    QCOMPARE(chunkBytes(size, chunks - 1), last);
    // One chunk past the end holds nothing rather than a negative count.
    QCOMPARE(chunkBytes(size, chunks), 0);
    int total = 0;
    for (int k = 0; k < chunks; ++k)
        total += chunkBytes(size, k);
    QCOMPARE(total, size);
}

void tst_commpacket::chunkRequests()
{
    // A read chunk asks for 8 words at its word offset.
    const CommPacket read = buildReadChunk(CmdCode_AllParam_Read, 375);
    // The offset counts words, not bytes: chunk 375 * 8 words = 3000.
    QCOMPARE(read.Data[0], 3000u);
    QCOMPARE(read.Data[1], 8u);
    QCOMPARE(read.Data[2], 0u);

    // The last write chunk of a scene carries its 4 remaining bytes and zeros, and still says 8 words.
    QByteArray block(kSceneBytes, '\x11');
    const CommPacket write =
        buildWriteChunk(CmdCode_FxParam_TransferWrite, block.constData(), kSceneBytes, 372);
    QCOMPARE(write.Data[0], 372u * 8);
    QCOMPARE(write.Data[1], 8u);
    QCOMPARE(write.Data[2], 0x11111111u);
    for (int w = 3; w < 12; ++w)
        QCOMPARE(write.Data[w], 0u);

    // The last read chunk of the whole image uses 4 of the 32 data bytes it brings.
    CommPacket reply = buildReadChunk(CmdCode_AllParam_Read, 375);
    // Words 0 and 1 still hold the offset and count; the data starts at word 2. Each word carries
    // its own index, so the value found in the image tells which one was copied.
    for (int w = 2; w < 10; ++w)
        reply.Data[w] = 0xA0A0A0A0u + w;
    // The 8 spare bytes behind the image must stay zero, which shows that the copy stops after 4
    // bytes instead of writing all 32.
    QByteArray image(kParamBytes + 8, '\0');
    copyChunkData(reply, image.data(), kParamBytes, 375);
    uint32_t got;
    // Chunk 375 starts at byte 375 * 32 = 12000, the image's last 4 bytes.
    std::memcpy(&got, image.constData() + 12000, 4);
    QCOMPARE(got, 0xA0A0A0A2u);
    QCOMPARE(image.mid(kParamBytes), QByteArray(8, '\0'));
}

// Walks through the combinations of present flag and tag: neither one alone makes the record
// sendable, and clearing the flag closes the gate again although the tag stays.
void tst_commpacket::subInfoGate()
{
    tvam_w5param w;
    initDefaultW5Param(&w);
    QVERIFY(!subInfoSendable(w));
    w.present = 1;
    QVERIFY(!subInfoSendable(w));
    w.tag = kW5Tag;
    QVERIFY(subInfoSendable(w));
    w.present = 0;
    QVERIFY(!subInfoSendable(w));
}

SORVANTI_TEST_GUILESS_MAIN(tst_commpacket)
#include "tst_commpacket.moc"
