// Writes the seed corpora under fuzz/corpus: the demo tuning as scene files and images, config.dat
// files with groups, firmware names the demo model takes, and reply streams recorded from the virtual
// amplifier for every operation fuzz_replies runs. Run by hand after a format or a procedure changes:
//   fuzz_seedgen <repo>/fuzz/corpus

#include "fuzzapp.h"
#include "fuzzconsole.h"
#include "fuzzmodels.h"
#include "fuzzrig.h"
#include "replystream.h"

#include "firmware/upgrade_firmware.h"
#include "presets/mscenesmanager_com.h"
#include "presets/scenefiles.h"
#include "storage/linktables.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

QString g_root;

void put(const char *target, const char *name, const QByteArray &bytes)
{
    const QString dir = g_root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    if (!fuzz::writeFile(path, bytes.constData(), size_t(bytes.size()))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::fprintf(stderr, "%s (%d bytes)\n", qPrintable(path), int(bytes.size()));
}

template <typename T> QByteArray bytesOf(const T &v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), int(sizeof(T)));
}

int modelIndex(uint32_t model)
{
    return std::max(0, fuzz::modelIds().indexOf(model));
}

// A scene whose floats are what a damaged file could hold: NaN and infinite levels, frequencies and
// gains, and slope and family codes far outside their tables.
tvam_scene oddScene()
{
    tvam_scene s = fuzz::demoImage().scene;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int ci = 0; ci < kChannelCount; ++ci) {
        tvam_outchn &c = s.outchn[ci];
        c.volOut = ci % 3 == 0 ? nan : ci % 3 == 1 ? inf : 1e30f;
        c.delay = ci % 2 ? -inf : 1e9f;
        c.phase = nan;
        c.channelNameId = ci % 2 ? -7 : 0x7FFFFFFF;
        c.peq[ci].freq = ci % 2 ? nan : -inf;
        c.peq[ci].gain = 1e38f;
        c.peq[ci].q = ci % 2 ? 0.0f : -1.0f;
        c.hpf.enable = 1e9f;
        c.hpf.freq = nan;
        c.lpf.q = inf;
        c.lpf.enable = -3.0f;
        *inLevelOf(&c, SrcHighLevel, ci) = nan;
    }
    s.sceneReserved = 7;
    return s;
}

void sceneSeeds()
{
    const tvam_scene demo = fuzz::demoImage().scene;
    tvam_scene defaults;
    initDefaultScene(&defaults);
    put("fuzz_ampfile", "demo.amp", bytesOf(demo));
    put("fuzz_ampfile", "default.amp", bytesOf(defaults));
    put("fuzz_ampfile", "oddfloats.amp", bytesOf(oddScene()));
    put("fuzz_ampfile", "short.amp", bytesOf(demo).left(scenefiles::kSceneFileBytes - 1));
}

void allScenesSeeds()
{
    fuzz::ampRig &rig = fuzz::ampRig::instance();
    sim::VirtualAmp &amp = rig.freshAmp(kPidWholeImage);
    const tvam_param live = amp.image();
    auto block = std::make_unique<allscenes_block>();
    scenefiles::buildAllScenes(block.get(), live, scenefiles::kAllScenesRecords,
                               [&amp](int n, tvam_scene *dst) {
                                   *dst = amp.slot(n);
                                   return true;
                               });
    put("fuzz_amxfile", "demo.amx", bytesOf(*block));
    block->slotCount = kPresetSlotsReduced;
    block->sys.sceneMask = 0xFFFFFFFFu;
    block->scenes[5] = oddScene();
    put("fuzz_amxfile", "sixslots.amx", bytesOf(*block));
    block->slotCount = -5;
    block->sys.sceneMask = 0x80000201u;
    put("fuzz_amxfile", "badcount.amx", bytesOf(*block));
    rig.removeAmp();
}

void imageSeeds()
{
    tvam_param image = fuzz::demoImage();
    put("fuzz_image", "demo.img", bytesOf(image));
    tvam_param defaults;
    initDefaultParam(&defaults);
    put("fuzz_image", "default.img", bytesOf(defaults));
    // A six-slot, eight-channel model with the aux input selected.
    image.sys.modelId = 0x4800A331;
    image.sys.inSrc = SrcLowLevel;
    image.sys.sysReserved[0] = uint32_t(modelIndex(0x6A00A332));
    put("fuzz_image", "qe7.img", bytesOf(image));
    // A model the console does not serve: locked, with the mismatch notice.
    image.sys.modelId = 0x4800A431;
    image.sys.sceneIndex = 42;
    image.sys.inSrc = 9;
    put("fuzz_image", "locked.img", bytesOf(image));
    image = fuzz::demoImage();
    image.scene = oddScene();
    image.sys.vol_output = std::numeric_limits<float>::quiet_NaN();
    image.sys.sceneIndex = -1;
    image.sys.sceneMask = 0xFFFFFFFFu;
    put("fuzz_image", "oddfloats.img", bytesOf(image));
}

void configSeeds()
{
    auto config = [](uint32_t model, uint8_t bridges, const std::vector<int32_t> &words) {
        QByteArray b;
        b.append(char(modelIndex(model)));
        b.append(char(bridges));
        for (int32_t w : words)
            b.append(bytesOf(w));
        return b;
    };
    std::vector<int32_t> groups(kConfigWords, 0);
    for (int i = 0; i < kChannelCount; ++i) {
        groups[size_t(kConfigLinkXWord + i)] = (i / 2) % (kLinkGroupMax + 1);
        groups[size_t(kConfigLinkEQWord + i)] = i < 4 ? 1 : i < 8 ? 6 : 0;
        groups[size_t(kConfigReservedWord + i)] = 0x5EED0000 + i;
    }
    put("fuzz_configdat", "groups.cfg", config(fuzz::kDemoModel, 0x00, groups));
    put("fuzz_configdat", "groups-eight-bridged.cfg", config(0x4800A331, 0x05, groups));
    std::vector<int32_t> damaged = groups;
    damaged[0] = -1;
    damaged[3] = 7;
    damaged[size_t(kConfigLinkEQWord + 11)] = std::numeric_limits<int32_t>::max();
    damaged[size_t(kConfigLinkEQWord + 2)] = std::numeric_limits<int32_t>::min();
    put("fuzz_configdat", "out-of-range.cfg", config(fuzz::kDemoModel, 0x3F, damaged));
    put("fuzz_configdat", "short.cfg", config(fuzz::kDemoModel, 0x00, groups).left(2 + kConfigFileBytes - 1));
    std::vector<int32_t> longer = groups;
    longer.resize(kConfigWords + 8, 0x7A7A7A7A);
    put("fuzz_configdat", "long.cfg", config(0x46000001, 0x01, longer));
}

void firmwareSeeds()
{
    auto seed = [](uint8_t flags, uint32_t model, uint8_t minor, uint8_t kind, uint16_t value,
                   const char *name) {
        QByteArray b;
        b.append(char(flags));
        b.append(char(modelIndex(model)));
        b.append(char(minor));
        b.append(char(kind));
        b.append(char(value & 0xFF));
        b.append(char(value >> 8));
        b.append(QByteArray(name));
        return b;
    };
    const uint32_t qe8 = fuzz::kDemoModel;
    put("fuzz_firmwarefile", "qe8-small.fw", seed(0, qe8, 2, 0, 100, "PRC-QE8_APP_V1.2.bin"));
    // Three chunks less one byte, and exactly two.
    put("fuzz_firmwarefile", "qe8-chunk-edge.fw",
        seed(0, qe8, 2, 1, uint16_t((3 << 8) | 0xFF), "PRC-QE8_APP_V1.2.bin"));
    put("fuzz_firmwarefile", "qe8-two-chunks.fw",
        seed(0, qe8, 2, 1, uint16_t(2 << 8), "PRC-QE8_APP_V1.2.bin"));
    put("fuzz_firmwarefile", "qe8-empty.fw", seed(0, qe8, 2, 0, 0, "PRC-QE8_APP_V1.2.bin"));
    put("fuzz_firmwarefile", "qe8-buffer-full.fw", seed(0, qe8, 2, 2, 0, "PRC-QE8_APP_V1.2.bin"));
    put("fuzz_firmwarefile", "qe8-buffer-plus-one.fw", seed(0, qe8, 2, 2, 8, "PRC-QE8_APP_V1.2.bin"));
    put("fuzz_firmwarefile", "remote.fw", seed(1, qe8, 2, 0, 77, "Remote_QE8_V1.0.bin"));
    put("fuzz_firmwarefile", "wrong-model-debug-yes.fw", seed(6, qe8, 2, 0, 40, "PRC-QE14_APP_V1.2.bin"));
    put("fuzz_firmwarefile", "wrong-model.fw", seed(0, qe8, 3, 0, 40, "PRC-QE8_APP_V1.2.bin"));
    put("fuzz_firmwarefile", "non-ascii.fw",
        seed(0, qe8, 2, 0, 33,
             "PRC-QE8_APP_V1.2_\xd0\xbf\xd1\x80\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb2\xd0\xba\xd0\xb0.bin"));
    put("fuzz_firmwarefile", "unknown-model.fw", seed(0, 0xFFFFFFFF, 0, 3, 2, "any.bin"));
}

// Runs one operation against an honest amplifier and returns every reply it sent.
std::vector<QByteArray> record(uint16_t pid, const std::function<void(fuzz::ampRig &)> &op)
{
    fuzz::ampRig &rig = fuzz::ampRig::instance();
    sim::VirtualAmp &amp = rig.freshAmp(pid);
    std::vector<QByteArray> replies;
    amp.setReplyTamper([&replies](const CommPacket &, QByteArray &reply) { replies.push_back(reply); });
    op(rig);
    amp.setReplyTamper(nullptr);
    rig.removeAmp();
    return replies;
}

void replySeeds()
{
    struct recorded {
        const char *name;
        uint8_t op;
        uint8_t parameter;
        uint16_t pid;
        std::function<void(fuzz::ampRig &)> run;
    };
    const auto sync = [](fuzz::ampRig &r) { r.service()->SetUsbConnection(true) && r.service()->dspSync(); };
    const auto read3 = [](fuzz::ampRig &r) { r.presets()->ReadPresetToBuffer(3); };
    const auto write2 = [](fuzz::ampRig &r) {
        tvam_scene s = r.amp()->slot(1);
        r.presets()->WritePreset(2, &s);
    };
    const auto upgrade = [](bool remote) {
        return [remote](fuzz::ampRig &r) {
            const QByteArray image(100, '\0');
            QByteArray bytes = image;
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char(i * 31 + bytes.size());
            const QString path = fuzz::scratchPath(QStringLiteral("Remote-image.bin"));
            fuzz::writeFile(path, bytes.constData(), size_t(bytes.size()));
            r.firmwareWindow()->setMode(remote ? upgrade_firmware::ModeRemote
                                               : upgrade_firmware::ModeAmplifier);
            r.choose(path);
            r.upgrade();
        };
    };
    const recorded ops[] = {
        {"sync-whole", 0, 0, kPidWholeImage, sync},
        {"sync-pairs", 1, 0, kPidChannelPairs, sync},
        {"read-whole", 2, 3, kPidWholeImage, read3},
        {"read-pairs", 3, 3, kPidChannelPairs, read3},
        {"write-pairs", 4, 2, kPidChannelPairs, write2},
        {"upgrade-amp", 5, 99, kPidWholeImage, upgrade(false)},
        {"upgrade-remote", 6, 99, kPidWholeImage, upgrade(true)},
    };
    for (const recorded &o : ops) {
        const std::vector<QByteArray> replies = record(o.pid, o.run);
        // The replies as recorded, each handed over in full, and the same count of honest answers with
        // checksum fixing on, which the fuzzer turns into patches that pass the checksum.
        QByteArray stream;
        stream.append(char(o.op));
        stream.append(char(o.parameter));
        put("fuzz_replies", (QByteArray(o.name) + "-recorded.rep").constData(),
            stream + fuzz::encodeRecorded(replies));
        QByteArray honest;
        honest.append(char(o.op | 0x10));
        honest.append(char(o.parameter));
        honest.append(QByteArray(int(replies.size()), char(fuzz::ReplyHonest)));
        put("fuzz_replies", (QByteArray(o.name) + "-honest.rep").constData(), honest);
    }
}

// Measurement files of each shape the reader takes, and a few it refuses.
void measurementSeeds()
{
    put("fuzz_measurement", "spaces-phase.txt",
        "* made by hand\n* Delay 0.25 ms\n20 80 -10\n63 84.5 20\n250 86 45\n1000 85 90\n4000 83.5 135\n"
        "16000 80 180\n20000 78 170\n");
    put("fuzz_measurement", "decimal-commas.csv",
        "Freq(Hz);Phase (deg);SPL (dB)\n20,0;-5,5;80,5\n100;0;85\n1000,5;3;86,25\n20000;5;79\n");
    put("fuzz_measurement", "named-columns.csv",
        "Frequency,Smoothed,Raw,Phase\n20,1,80,10\n200,2,85,20\n2000,3,88,30\n20000,3,79,30\n");
    put("fuzz_measurement", "missing.frd", "# x\n0 -40\n20 80\n25 ?\n? 81\n1000 85 ?\n20000 79 3\n");
    put("fuzz_measurement", "falling.txt", "20 80\n1000 85\n500 82\n");
    put("fuzz_measurement", "ambiguous.txt", "20,5;80\n1000,85\n");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz corpus folder>\n", argv[0]);
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);
    fuzz::app();
    sceneSeeds();
    allScenesSeeds();
    imageSeeds();
    configSeeds();
    firmwareSeeds();
    replySeeds();
    measurementSeeds();
    return 0;
}
