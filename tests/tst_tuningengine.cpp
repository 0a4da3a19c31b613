// The tuning engine against the virtual amplifier: whatever two tunings an installer can reach, the
// commands it lists bring an amplifier holding the first to the second in every field a command can
// set, touch nothing else, and are nothing at all when the two agree. Also the service's two whole-
// tuning operations: a command list sent as far as the amplifier takes it, and a read nobody else sees.

#include "dspmath/filtermath.h"
#include "presets/mscenesmanager_com.h"
#include "servicerig.h"
#include "testfixture.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/tuningengine.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <functional>

using sim::Fault;

namespace {

constexpr quint32 kDefaultSeed = 20261216;
constexpr int kPairsPerModel = 60;
constexpr int kEditsToFirst = 40; // how far the first tuning of a pair wanders from the defaults
constexpr int kMaxEditsBetween = 12;
constexpr uint32_t kVersion = 0x00010203;

quint32 propertySeed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("SORVANTI_TUNING_SEED").toUInt(&ok);
    return ok ? seed : kDefaultSeed;
}

// The edits the editors can make, through the ranges they allow, and changes no editor makes.
class tuningGen {
public:
    explicit tuningGen(quint32 seed) : m_gen(seed) {}

    int pick(int n) { return int(m_gen.bounded(n)); }
    bool coin() { return pick(2) == 0; }
    float stepped(float lo, float hi, float step)
    {
        return lo + step * float(pick(int(std::lround((hi - lo) / step)) + 1));
    }

    void edit(tuningState &s, int channels, uint32_t model)
    {
        tvam_param &p = s.param;
        tvam_outchn &c = p.scene.outchn[pick(channels)];
        const QVector<int> sources = inputSourcesOf(model);
        const int source = sources.at(pick(sources.size()));
        switch (pick(13)) {
        case 0:
            c.volOut = stepped(kLevelMin, kLevelMax, 0.5f);
            break;
        case 1:
            c.delay = stepped(0.0f, 10.0f, 0.01f);
            break;
        case 2:
            c.phase = coin() ? 0.0f : 180.0f;
            break;
        case 3:
            c.enable = coin() ? 1.0f : 0.0f;
            break;
        case 4:
            c.eq_bypass = coin() ? 1.0f : 0.0f;
            break;
        case 5:
            c.channelNameId = pick(25);
            applySpeakerXoverPreset(&c);
            break;
        case 6:
            c.peq[pick(kPeqBands)] = paramfilter{
                coin() ? 1.0f : 0.0f, stepped(kBandFreqMin, kBandFreqMax, 1.0f),
                stepped(kBandGainMin, kBandGainMax, 0.1f), stepped(kBandQMin, 20.0f, 0.01f), 0.0f};
            break;
        case 7: {
            paramfilter &x = coin() ? c.hpf : c.lpf;
            x.enable = float(pick(kXoverSlopes + 1));
            x.freq = stepped(kBandFreqMin, kBandFreqMax, 1.0f);
            x.q = familyCode(pick(kXoverFamilies));
            break;
        }
        case 8: {
            // An input box: on at full level, off at the floor.
            const int input = pick(sourceInputCount(source));
            const bool on = coin();
            *inEnableOf(&c, source, input) = on ? 1.0f : 0.0f;
            *inLevelOf(&c, source, input) = on ? 0.0f : kLevelMin;
            break;
        }
        case 9:
            *inLevelOf(&c, source, pick(sourceInputCount(source))) = stepped(kLevelMin, kLevelMax, 0.5f);
            break;
        case 10:
            p.sys.inSrc = source;
            break;
        case 11:
            if (coin())
                p.sys.vol_output = stepped(kLevelMin, 6.0f, 0.5f);
            else
                p.sys.on_output = coin() ? 1.0f : 0.0f;
            break;
        default: {
            // The top bar's gain list: "OFF" switches the sub off, every other item on.
            const int gain = pick(kSubGainChoices);
            s.w5.subSource = pick(kSourceCount);
            s.w5.subGain = kSubGainSteps[gain];
            s.w5.subOn = gain == 0 ? 0.0f : 1.0f;
            break;
        }
        }
    }

    // What changes without any parameter command: bookkeeping, reserved words, the records past the
    // model's channels, a sub-output record that may not be sent.
    void noise(tuningState &s, int channels)
    {
        tvam_param &p = s.param;
        switch (pick(7)) {
        case 0:
            p.sys.sysReserved[pick(15)] = m_gen.generate();
            break;
        case 1:
            p.sys.sceneIndex = pick(kPresetSlots);
            p.sys.sceneMask = m_gen.generate() & 0x3FF;
            break;
        case 2:
            p.scene.outchn[pick(kChannelCount)].chnReserved[pick(8)] = m_gen.generate();
            p.scene.sceneReserved = m_gen.generate();
            break;
        case 3:
            if (channels < kChannelCount)
                p.scene.outchn[channels + pick(kChannelCount - channels)].volOut = stepped(kLevelMin, 0, 1);
            break;
        case 4:
            s.w5.reserved9[pick(3)] = float(pick(100));
            break;
        case 5:
            s.w5.tag = coin() ? kW5Tag : 0;
            break;
        default:
            p.sys.Version = kVersion + 1;
            break;
        }
    }

private:
    QRandomGenerator m_gen;
};

tuningState startingTuning(uint32_t model)
{
    tuningState s;
    initDefaultParam(&s.param);
    initDefaultW5Param(&s.w5);
    s.param.sys.modelId = model;
    s.param.sys.Version = kVersion;
    s.w5.present = 1;
    s.w5.tag = kW5Tag;
    return s;
}

bool subTakesPart(const tuningState &a, const tuningState &b)
{
    return subInfoSendable(a.w5) && subInfoSendable(b.w5);
}

// Everything a parameter command sets, written out here field by field, apart from the engine: the
// input source, the master volume, per channel below `channels` the level record, the speaker
// position, the filters and the mixer of `source` (flags as the device stores them, levels where the
// source has a level address), and the sub-output words the command carries.
QByteArray settable(const tuningState &s, int channels, int source, bool sub)
{
    const tvam_sys &y = s.param.sys;
    QByteArray out = bytesOf(y.inSrc) + bytesOf(y.vol_input) + bytesOf(y.vol_output) + bytesOf(y.on_input) +
                     bytesOf(y.on_output);
    for (int ci = 0; ci < channels; ++ci) {
        const tvam_outchn &c = s.param.scene.outchn[ci];
        out += bytesOf(c.volOut) + bytesOf(c.delay) + bytesOf(c.phase) + bytesOf(c.enable) +
               bytesOf(c.eq_bypass);
        out += bytesOf(c.channelNameId) + bytesOf(c.channelNameExt) + bytesOf(c.hpf) + bytesOf(c.lpf) +
               bytesOf(c.peq);
        for (int i = 0; i < sourceInputCount(source); ++i) {
            out += char(*inEnableOf(&c, source, i) > 0);
            if (source != SrcPlayer)
                out += bytesOf(*inLevelOf(&c, source, i));
        }
    }
    if (sub)
        out += bytesOf(s.w5.subOn) + bytesOf(s.w5.subSource) + bytesOf(s.w5.subGain) +
               bytesOf(s.w5.reserved4) + bytesOf(s.w5.tag);
    return out;
}

// Everything no parameter command may touch when the wanted tuning plays `source`.
QByteArray untouchable(const tuningState &s, int channels, int source)
{
    const tvam_sys &y = s.param.sys;
    QByteArray out = bytesOf(y.sysReserved) + bytesOf(y.sceneIndex) + bytesOf(y.sceneMask) +
                     bytesOf(y.modelId) + bytesOf(y.Version) + bytesOf(s.param.scene.sceneReserved);
    for (int ci = 0; ci < kChannelCount; ++ci) {
        const tvam_outchn &c = s.param.scene.outchn[ci];
        if (ci >= channels) {
            out += bytesOf(c);
            continue;
        }
        out += bytesOf(c.chnReserved);
        for (int src = 0; src < kSourceCount; ++src) {
            for (int i = 0; i < sourceInputCount(src); ++i) {
                if (src != source)
                    out += bytesOf(*inEnableOf(&c, src, i));
                if (src != source || src == SrcPlayer)
                    out += bytesOf(*inLevelOf(&c, src, i));
            }
        }
    }
    return out + bytesOf(s.w5.present) + bytesOf(s.w5.reserved8) + bytesOf(s.w5.reserved9);
}

tuningState held(const sim::VirtualAmp &amp)
{
    return tuningState{amp.image(), amp.w5Param()};
}

} // namespace

using tuningChange = std::function<void(tuningState &)>;
Q_DECLARE_METATYPE(tuningChange)

class tst_tuningengine : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void initTestCase();
    void randomPairsReachTheWantedTuning_data();
    void randomPairsReachTheWantedTuning();
    void whatGoesOut_data();
    void whatGoesOut();
    void sendingStopsAtTheFirstRefusal();
    void nothingGoesOutBeforeAnImage();
    void readingTellsNobody_data();
    void readingTellsNobody();
};

void tst_tuningengine::initTestCase()
{
    qRegisterMetaType<tvam_param *>("tvam_param*");
    qInfo("tuning seed: %u (repeat with SORVANTI_TUNING_SEED=%u)", propertySeed(), propertySeed());
}

void tst_tuningengine::randomPairsReachTheWantedTuning_data()
{
    QTest::addColumn<uint>("model");
    QTest::addColumn<int>("channels");
    QTest::addRow("6 outputs") << 0x46000001u << 6;
    QTest::addRow("8 outputs") << 0x4800A331u << 8;
    QTest::addRow("10 outputs, sub output") << 0x6A00A332u << 10;
    QTest::addRow("12 outputs") << 0x6C00A001u << 12;
}

void tst_tuningengine::randomPairsReachTheWantedTuning()
{
    QFETCH(uint, model);
    QFETCH(int, channels);
    QCOMPARE(outputChannelCountOf(model), channels);
    serviceRig rig(kPidWholeImage, model, kVersion, true);
    QVERIFY(rig.svc->SetUsbConnection(true));
    tuningGen gen(propertySeed() ^ model);
    int equalPairs = 0;
    for (int pair = 0; pair < kPairsPerModel; ++pair) {
        tuningState first = startingTuning(model);
        for (int k = 0; k < kEditsToFirst; ++k)
            gen.edit(first, channels, model);
        first.w5.tag = gen.pick(8) == 0 ? 0 : kW5Tag; // now and then a record that may not be sent
        tuningState second = first;
        const int edits = gen.pick(kMaxEditsBetween + 1);
        for (int k = 0; k < edits; ++k)
            gen.edit(second, channels, model);
        if (gen.coin())
            gen.noise(second, channels);

        rig.amp->setImage(first.param);
        rig.amp->setW5Param(first.w5);
        *liveParam() = first.param;
        rig.amp->clearWireLog();
        const QVector<paramCommand> commands = tuningCommands(first, second, channels);
        QCOMPARE(rig.svc->sendCommands(commands), commands.size());
        QCOMPARE(rig.amp->requestCount(), commands.size());

        const tuningState after = held(*rig.amp);
        const int source = second.param.sys.inSrc;
        const bool sub = subTakesPart(first, second);
        QVERIFY2(settable(after, channels, source, sub) == settable(second, channels, source, sub),
                 qPrintable(QStringLiteral("pair %1").arg(pair)));
        QVERIFY2(untouchable(after, channels, source) == untouchable(first, channels, source),
                 qPrintable(QStringLiteral("pair %1").arg(pair)));
        // The console's own account of the amplifier afterwards is the amplifier's.
        tuningState expected = first;
        applyTuning(&expected, second, channels);
        QCOMPARE(bytesOf(after), bytesOf(expected));
        QVERIFY(tuningDifferences(after, second, channels).isEmpty());
        if (commands.isEmpty()) {
            ++equalPairs;
            QCOMPARE(settable(first, channels, source, sub), settable(second, channels, source, sub));
        }
    }
    // Some pairs agree in everything settable; they must have sent nothing (checked above).
    QVERIFY(equalPairs > 0);
}

void tst_tuningengine::whatGoesOut_data()
{
    QTest::addColumn<tuningChange>("change");
    QTest::addColumn<QVector<uint32_t>>("codes");
    QTest::addColumn<QVector<int>>("channels"); // Data[0] of each command, -1 where it is no channel
    using change = tuningChange;
    QTest::addRow("nothing") << change([](tuningState &) {}) << QVector<uint32_t>{} << QVector<int>{};
    QTest::addRow("source before the mixer it addresses") << change([](tuningState &s) {
        s.param.sys.inSrc = SrcBluetooth;
        *inEnableOf(&s.param.scene.outchn[1], SrcBluetooth, 1) = 1.0f;
        *inLevelOf(&s.param.scene.outchn[1], SrcBluetooth, 1) = -3.0f;
        s.param.sys.vol_output = -9.0f;
    }) << QVector<uint32_t>{CmdCode_InSource, CmdCode_MainVolume, CmdCode_InEnables, CmdCode_InLevel}
                                                          << QVector<int>{-1, -1, 1, 1};
    QTest::addRow("tied channels, each its own command") << change([](tuningState &s) {
        for (int ci : {2, 3, 7})
            s.param.scene.outchn[ci].peq[4].gain = 5.5f;
    }) << QVector<uint32_t>{CmdCode_PeqBand, CmdCode_PeqBand, CmdCode_PeqBand}
                                                         << QVector<int>{2, 3, 7};
    QTest::addRow("one level record for several of its words") << change([](tuningState &s) {
        s.param.scene.outchn[0].delay = 1.5f;
        s.param.scene.outchn[0].phase = 180.0f;
    }) << QVector<uint32_t>{CmdCode_OutChnVol} << QVector<int>{0};
    QTest::addRow("a flag the device would store the same") << change([](tuningState &s) {
        *inEnableOf(&s.param.scene.outchn[0], SrcHighLevel, 0) = -1.0f; // off, as 0 is
    }) << QVector<uint32_t>{} << QVector<int>{};
    QTest::addRow("player levels have no address") << change([](tuningState &s) {
        s.param.sys.inSrc = SrcPlayer;
        *inLevelOf(&s.param.scene.outchn[0], SrcPlayer, 0) = -12.0f;
        *inEnableOf(&s.param.scene.outchn[0], SrcPlayer, 1) = 1.0f;
    }) << QVector<uint32_t>{CmdCode_InSource, CmdCode_InEnables}
                                                   << QVector<int>{-1, 0};
    QTest::addRow("mixer of another source")
        << change([](tuningState &s) { *inLevelOf(&s.param.scene.outchn[0], SrcLowLevel, 3) = -12.0f; })
        << QVector<uint32_t>{} << QVector<int>{};
    QTest::addRow("channel past the model") << change([](tuningState &s) {
        s.param.scene.outchn[10].volOut = -20.0f;
        s.param.scene.outchn[11].peq[0].gain = 3.0f;
    }) << QVector<uint32_t>{} << QVector<int>{};
    QTest::addRow("bookkeeping and reserved words") << change([](tuningState &s) {
        s.param.sys.sceneIndex = 4;
        s.param.sys.sceneMask = 0x1F;
        s.param.sys.sysReserved[3] = 7;
        s.param.scene.outchn[0].chnReserved[1] = 9;
    }) << QVector<uint32_t>{} << QVector<int>{};
    QTest::addRow("sub output") << change([](tuningState &s) {
        s.w5.subGain = 0.8f;
        s.w5.subOn = 1.0f;
    }) << QVector<uint32_t>{CmdCode_SubInfo}
                                << QVector<int>{-1};
    QTest::addRow("sub output the amplifier cannot take") << change([](tuningState &s) {
        s.w5.subGain = 0.8f;
        s.w5.subOn = 1.0f;
        s.w5.tag = 0;
    }) << QVector<uint32_t>{} << QVector<int>{};
    // The last guard: a record no editor could have written never goes, nor anything with it.
    QTest::addRow("a level that is no number, never sent") << change([](tuningState &s) {
        s.param.scene.outchn[0].volOut = std::nanf("");
        s.param.scene.outchn[1].volOut = -20.0f;
    }) << QVector<uint32_t>{} << QVector<int>{};
}

void tst_tuningengine::whatGoesOut()
{
    QFETCH(tuningChange, change);
    QFETCH(QVector<uint32_t>, codes);
    QFETCH(QVector<int>, channels);
    constexpr int kModelChannels = 10;
    tuningState from = startingTuning(0x6A00A332);
    tuningState to = from;
    change(to);
    const QVector<paramCommand> commands = tuningCommands(from, to, kModelChannels);
    QCOMPARE(commands.size(), codes.size());
    for (int i = 0; i < commands.size(); ++i) {
        QCOMPARE(commands[i].code, codes[i]);
        if (channels[i] >= 0)
            QCOMPARE(int(commands[i].payload.words[0]), channels[i]);
    }
    // A tuning that differs only in what cannot be sent equals its own result; one that can be sent
    // afterwards agrees with the wanted one, and a second round sends nothing.
    applyTuning(&from, to, kModelChannels);
    QVERIFY(tuningCommands(from, to, kModelChannels).isEmpty());
}

void tst_tuningengine::sendingStopsAtTheFirstRefusal()
{
    serviceRig rig;
    QVERIFY(rig.connectAndSync());
    const tuningState first = liveTuning();
    tuningState second = first;
    for (int ci = 0; ci < 4; ++ci)
        second.param.scene.outchn[ci].volOut = -10.0f - float(ci);
    const QVector<paramCommand> commands = tuningCommands(first, second, 10);
    QCOMPARE(commands.size(), 4);
    rig.amp->injectFault(Fault::NoReply, 2, CmdCode_OutChnVol);
    rig.amp->clearWireLog();
    QCOMPARE(rig.svc->sendCommands(commands), 2);
    // The third was lost on its way; the fourth never went.
    QCOMPARE(rig.amp->requestCount(CmdCode_OutChnVol), 3);
    QCOMPARE(rig.amp->image().scene.outchn[1].volOut, -11.0f);
    QCOMPARE(rig.amp->image().scene.outchn[2].volOut, first.param.scene.outchn[2].volOut);
}

void tst_tuningengine::nothingGoesOutBeforeAnImage()
{
    serviceRig rig;
    QVERIFY(rig.svc->SetUsbConnection(true));
    tuningState wanted = liveTuning();
    wanted.param.scene.outchn[0].volOut = -10.0f;
    const QVector<paramCommand> commands = tuningCommands(liveTuning(), wanted, 10);
    QCOMPARE(commands.size(), 1);
    QCOMPARE(rig.svc->sendCommands(commands), 0);
    QCOMPARE(rig.amp->requestCount(), 0);
}

void tst_tuningengine::readingTellsNobody_data()
{
    QTest::addColumn<int>("pid");
    QTest::addRow("whole image") << int(kPidWholeImage);
    QTest::addRow("channel pairs, current slot") << int(kPidChannelPairs);
}

void tst_tuningengine::readingTellsNobody()
{
    QFETCH(int, pid);
    serviceRig rig{uint16_t(pid)};
    mScenesManager_com com;
    com.followService(rig.svc.get());
    QVERIFY(rig.connectAndSync());
    const tuningState live = liveTuning();
    const QByteArray buffer = bytesOf(*com.buffer());

    // The amplifier has moved on: another level, band and sub gain, and its current slot is 3, which
    // holds yet another scene than the one it plays.
    rig.amp->setSlot(3, markedScene(-2.0f));
    tvam_param image = rig.amp->image();
    image.scene.outchn[4].volOut = -17.0f;
    image.scene.outchn[6].peq[9].gain = -4.5f;
    image.sys.sceneIndex = 3;
    rig.amp->setImage(image);
    tvam_w5param w5 = rig.amp->w5Param();
    w5.subGain = 1.0f;
    rig.amp->setW5Param(w5);

    QSignalSpy arrived(rig.svc.get(), &dspctrlservice::updateSceneParams);
    QSignalSpy progress(rig.svc.get(), &dspctrlservice::progressChanged);
    tuningState read;
    QVERIFY(rig.svc->readTuning(&read));
    QCOMPARE(arrived.count(), 0);
    QCOMPARE(bytesOf(liveTuning()), bytesOf(live));
    QCOMPARE(bytesOf(*com.buffer()), buffer);
    QCOMPARE(bytesOf(read.param.sys), bytesOf(image.sys));
    QCOMPARE(bytesOf(read.param.scene.outchn), bytesOf(image.scene.outchn));
    QCOMPARE(bytesOf(read.w5), bytesOf(w5));
    // The bar moved while it read.
    bool between = false;
    for (const QList<QVariant> &args : progress)
        between = between || (args.at(0).toFloat() > 0.0f && args.at(0).toFloat() < 1.0f);
    QVERIFY(between);
    QCOMPARE(rig.svc->barFraction(), 1.0f);

    // A read that fails half-way hands nothing over.
    tuningState untouched = read;
    rig.amp->injectFault(Fault::NoReply, 5);
    QVERIFY(!rig.svc->readTuning(&untouched));
    QCOMPARE(bytesOf(untouched), bytesOf(read));
}

SORVANTI_TEST_MAIN(tst_tuningengine)
#include "tst_tuningengine.moc"
