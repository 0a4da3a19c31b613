// Writes the seed corpora under fuzz/corpus: the demo tuning as scene files and images, config.dat
// files with groups, firmware names the demo model takes, reply streams recorded from the virtual
// amplifier for every operation fuzz_replies runs, measured-EQ files as measurement programs and
// people write them, live-edit scripts and JSON tunings. Run by hand after a format or a procedure
// changes:
//   fuzz_seedgen <repo>/fuzz/corpus

#include "fuzzapp.h"
#include "fuzzconsole.h"
#include "fuzzmodels.h"
#include "fuzzrig.h"
#include "fuzzsound.h"
#include "replystream.h"

#include "firmware/upgrade_firmware.h"
#include "presets/mscenesmanager_com.h"
#include "presets/scenefiles.h"
#include "storage/linktables.h"
#include "tuning/tuningjson.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The corpus folder; main() sets it before the first put() reads it.
QString g_root;

// Ends the process with status 1 when a seed cannot be written, so no caller has to check. Seeds
// written before that stay on disk. A folder that could not be made shows up as a failed write.
void put(const char *target, const char *name, const QByteArray &bytes)
{
    const QString dir = g_root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    if (!fuzz::writeFile(path, bytes.constData(), size_t(bytes.size()))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    // Progress goes to stderr, since the rig's constructor calls silenceStdout().
    std::fprintf(stderr, "%s (%d bytes)\n", qPrintable(path), int(bytes.size()));
}

// The object's bytes as they lie in memory, in this machine's byte order and with any padding. T
// must hold its data directly: a pointer in it would be written as an address.
template <typename T> QByteArray bytesOf(const T &v)
{
    return QByteArray(reinterpret_cast<const char *>(&v), int(sizeof(T)));
}

// The position in modelIds(), which seeds store in place of the full id. indexOf() gives -1 for an
// id not in the list, and max() turns that into 0, the same value as the first model's.
int modelIndex(uint32_t model)
{
    return std::max(0, fuzz::modelIds().indexOf(model));
}

// A scene whose floats are what a damaged file could hold: NaN and infinite levels, frequencies and
// gains, and slope and family codes far outside their tables.
tvam_scene oddScene()
{
    // Starts from the demo scene, so whatever the loop leaves alone, such as the other equaliser
    // bands, stays ordinary and a reader meets good and damaged values side by side.
    tvam_scene s = fuzz::demoImage().scene;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int ci = 0; ci < kChannelCount; ++ci) {
        tvam_outchn &c = s.outchn[ci];
        // Levels go round in threes: channel index 0 gets NaN, 1 infinity, 2 the finite but huge
        // 1e30, and index 3 NaN again.
        c.volOut = ci % 3 == 0 ? nan : ci % 3 == 1 ? inf : 1e30f;
        c.delay = ci % 2 ? -inf : 1e9f;
        c.phase = nan;
        c.channelNameId = ci % 2 ? -7 : 0x7FFFFFFF;
        // Each channel has one damaged band, the one with its own index, so the damage moves along
        // the bands from channel to channel. This needs at least as many bands as channels.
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

// Scene seeds are bare tvam_scene structs with nothing in front, so a change to that struct makes
// them stale.
void sceneSeeds()
{
    const tvam_scene demo = fuzz::demoImage().scene;
    tvam_scene defaults;
    initDefaultScene(&defaults);
    put("fuzz_ampfile", "demo.amp", bytesOf(demo));
    put("fuzz_ampfile", "default.amp", bytesOf(defaults));
    put("fuzz_ampfile", "oddfloats.amp", bytesOf(oddScene()));
    // One byte under the full size, the nearest length a size check has to refuse.
    put("fuzz_ampfile", "short.amp", bytesOf(demo).left(scenefiles::kSceneFileBytes - 1));
}

void allScenesSeeds()
{
    fuzz::ampRig &rig = fuzz::ampRig::instance();
    sim::VirtualAmp &amp = rig.freshAmp(kPidWholeImage);
    // A copy of the live image, separate from the slots that the callback below reads from the
    // amplifier one at a time.
    const tvam_param live = amp.image();
    auto block = std::make_unique<allscenes_block>();
    scenefiles::buildAllScenes(block.get(), live, scenefiles::kAllScenesRecords,
                               [&amp](int n, tvam_scene *dst) {
                                   *dst = amp.slot(n);
                                   return true;
                               });
    put("fuzz_amxfile", "demo.amx", bytesOf(*block));
    // The three files come from one block changed step by step, so what one step sets is still
    // there in the next: badcount.amx also holds the odd scene put in here.
    block->slotCount = kPresetSlotsReduced;
    // All 32 bits are set, so the mask also claims slots past the reduced count.
    block->sys.sceneMask = 0xFFFFFFFFu;
    block->scenes[5] = oddScene();
    put("fuzz_amxfile", "sixslots.amx", bytesOf(*block));
    block->slotCount = -5;
    // Bits 0, 9 and 31: the lowest, one in between and the sign bit, together with a negative slot
    // count.
    block->sys.sceneMask = 0x80000201u;
    put("fuzz_amxfile", "badcount.amx", bytesOf(*block));
    // Destroys the amplifier that `amp` refers to, so this has to stay behind its last use.
    rig.removeAmp();
}

void imageSeeds()
{
    // Changed in place between the writes below, so a later image keeps earlier edits until it is
    // loaded afresh from the demo.
    tvam_param image = fuzz::demoImage();
    put("fuzz_image", "demo.img", bytesOf(image));
    tvam_param defaults;
    initDefaultParam(&defaults);
    put("fuzz_image", "default.img", bytesOf(defaults));
    // A six-slot, eight-channel model with the aux input selected.
    image.sys.modelId = 0x4800A331;
    image.sys.inSrc = SrcLowLevel;
    // A reserved word carries a model index, and the model is a different one from the modelId set
    // above. locked.img inherits the word.
    image.sys.sysReserved[0] = uint32_t(modelIndex(0x6A00A332));
    put("fuzz_image", "qe7.img", bytesOf(image));
    // A model the console does not serve: locked, with the mismatch notice.
    image.sys.modelId = 0x4800A431;
    image.sys.sceneIndex = 42;
    // Replaces the source set for the image before, here with a number rather than one of the
    // named sources.
    image.sys.inSrc = 9;
    put("fuzz_image", "locked.img", bytesOf(image));
    // Back to the demo image, so the model, source and reserved word of the locked image do not
    // carry over into the odd floats.
    image = fuzz::demoImage();
    image.scene = oddScene();
    image.sys.vol_output = std::numeric_limits<float>::quiet_NaN();
    image.sys.sceneIndex = -1;
    image.sys.sceneMask = 0xFFFFFFFFu;
    put("fuzz_image", "oddfloats.img", bytesOf(image));
}

void configSeeds()
{
    // Layout of a seed: one byte of model index, one byte of bridge bits, then the config words in
    // memory order. The words are taken as given, whatever their count, which lets the long seed
    // run past the record.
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
        // Channels are grouped in twos: indices 0 and 1 get group 0, 2 and 3 get group 1, and so
        // on. The remainder keeps the number from 0 to kLinkGroupMax.
        groups[size_t(kConfigLinkXWord + i)] = (i / 2) % (kLinkGroupMax + 1);
        groups[size_t(kConfigLinkEQWord + i)] = i < 4 ? 1 : i < 8 ? 6 : 0;
        // A different value for each channel, 0x5EED0000 for the first and one more for each after
        // it, so a reserved word that is lost or moved can be told from its neighbours.
        groups[size_t(kConfigReservedWord + i)] = 0x5EED0000 + i;
    }
    put("fuzz_configdat", "groups.cfg", config(fuzz::kDemoModel, 0x00, groups));
    // 0x05 sets bridge bits 0 and 2; the groups are the same as in the seed before.
    put("fuzz_configdat", "groups-eight-bridged.cfg", config(0x4800A331, 0x05, groups));
    std::vector<int32_t> damaged = groups;
    damaged[0] = -1;
    damaged[3] = 7;
    // The two ends of int32_t: a check that adds to or negates the group number before comparing
    // it would overflow on these.
    damaged[size_t(kConfigLinkEQWord + 11)] = std::numeric_limits<int32_t>::max();
    damaged[size_t(kConfigLinkEQWord + 2)] = std::numeric_limits<int32_t>::min();
    put("fuzz_configdat", "out-of-range.cfg", config(fuzz::kDemoModel, 0x3F, damaged));
    // The 2 counts the model and bridge bytes in front, so it is the config record that comes out
    // one byte short.
    put("fuzz_configdat", "short.cfg", config(fuzz::kDemoModel, 0x00, groups).left(2 + kConfigFileBytes - 1));
    std::vector<int32_t> longer = groups;
    // Eight words of filler follow a complete record, which covers a file longer than the
    // console's own.
    longer.resize(kConfigWords + 8, 0x7A7A7A7A);
    put("fuzz_configdat", "long.cfg", config(0x46000001, 0x01, longer));
}

void firmwareSeeds()
{
    // Six header bytes, then the file name up to the end of the seed without a terminator. The
    // 16-bit value goes low byte first: 100 is written as 64 00 in hex.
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
    // Flags 6 sets bits 1 and 2, and the name gives another model than the seed's index does.
    put("fuzz_firmwarefile", "wrong-model-debug-yes.fw", seed(6, qe8, 2, 0, 40, "PRC-QE14_APP_V1.2.bin"));
    put("fuzz_firmwarefile", "wrong-model.fw", seed(0, qe8, 3, 0, 40, "PRC-QE8_APP_V1.2.bin"));
    // The name's letters outside ASCII are spelled as UTF-8 bytes, so the seed does not depend on
    // the encoding this source is read in.
    put("fuzz_firmwarefile", "non-ascii.fw",
        seed(0, qe8, 2, 0, 33,
             "PRC-QE8_APP_V1.2_\xd0\xbf\xd1\x80\xd0\xbe\xd1\x88\xd0\xb8\xd0\xb2\xd0\xba\xd0\xb0.bin"));
    // Unless modelIds() lists this id, modelIndex() writes 0 for it, as for the first model.
    put("fuzz_firmwarefile", "unknown-model.fw", seed(0, 0xFFFFFFFF, 0, 3, 2, "any.bin"));
}

// Runs one operation against an honest amplifier and returns every reply it sent.
std::vector<QByteArray> record(uint16_t pid, const std::function<void(fuzz::ampRig &)> &op)
{
    fuzz::ampRig &rig = fuzz::ampRig::instance();
    sim::VirtualAmp &amp = rig.freshAmp(pid);
    std::vector<QByteArray> replies;
    // The tamper hook serves as a tap here: it copies each reply and leaves it unchanged, so the
    // operation runs as it would without it.
    amp.setReplyTamper([&replies](const CommPacket &, QByteArray &reply) { replies.push_back(reply); });
    op(rig);
    // The hook holds a reference to the local `replies`, so it is taken off before the function
    // returns.
    amp.setReplyTamper(nullptr);
    rig.removeAmp();
    return replies;
}

void replySeeds()
{
    // One operation to record: `op` and `parameter` become the first two bytes of its seeds,
    // `name` the start of their file names, and `pid` the product id of the amplifier it runs on.
    struct recorded {
        const char *name;
        uint8_t op;
        uint8_t parameter;
        uint16_t pid;
        std::function<void(fuzz::ampRig &)> run;
    };
    // The && leaves the sync out when the connection fails; the recording then holds only what was
    // sent up to there.
    const auto sync = [](fuzz::ampRig &r) { r.service()->SetUsbConnection(true) && r.service()->dspSync(); };
    const auto read3 = [](fuzz::ampRig &r) { r.presets()->ReadPresetToBuffer(3); };
    const auto write2 = [](fuzz::ampRig &r) {
        // A copy of its own, so the preset procedure is not handed a pointer into the amplifier it
        // writes to.
        tvam_scene s = r.amp()->slot(1);
        r.presets()->WritePreset(2, &s);
    };
    const auto upgrade = [](bool remote) {
        // Captures `remote` by value, because the returned function is called after upgrade() has
        // ended.
        return [remote](fuzz::ampRig &r) {
            const QByteArray image(100, '\0');
            QByteArray bytes = image;
            // A pattern in place of the zeros: byte i is i * 31 + 100 cut to eight bits, so byte 0
            // is 100, byte 1 is 131 and byte 6 is 286 - 256 = 30.
            for (int i = 0; i < bytes.size(); ++i)
                bytes[i] = char(i * 31 + bytes.size());
            const QString path = fuzz::scratchPath(QStringLiteral("Remote-image.bin"));
            fuzz::writeFile(path, bytes.constData(), size_t(bytes.size()));
            // Set on each run because the window lives as long as the process and would keep the
            // mode of the recording before.
            r.firmwareWindow()->setMode(remote ? upgrade_firmware::ModeRemote
                                               : upgrade_firmware::ModeAmplifier);
            // Has to come before upgrade(), which takes no path and works with the file the window
            // holds.
            r.choose(path);
            r.upgrade();
        };
    };
    // The second column must match the operation numbers fuzz_replies uses, or a recording is
    // played to the wrong operation. The numbers have to stay below 0x10, as the honest seeds use
    // that bit.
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
        // Bit 4 marks the run as one with checksum fixing: operation 5 is written as 0x15.
        honest.append(char(o.op | 0x10));
        honest.append(char(o.parameter));
        // One directive byte for each recorded reply: 40 replies make a file of 42 bytes with the
        // two in front.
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
    // Phase stands before level here, so the columns can only be told by the header. The semicolon
    // separates fields, which leaves the comma free as decimal sign.
    put("fuzz_measurement", "decimal-commas.csv",
        "Freq(Hz);Phase (deg);SPL (dB)\n20,0;-5,5;80,5\n100;0;85\n1000,5;3;86,25\n20000;5;79\n");
    // Two columns could pass for the level, and neither is headed SPL.
    put("fuzz_measurement", "named-columns.csv",
        "Frequency,Smoothed,Raw,Phase\n20,1,80,10\n200,2,85,20\n2000,3,88,30\n20000,3,79,30\n");
    // Question marks stand where a value is missing, in each of the three columns in turn.
    put("fuzz_measurement", "missing.frd", "# x\n0 -40\n20 80\n25 ?\n? 81\n1000 85 ?\n20000 79 3\n");
    // The frequency drops from 1000 to 500 on the last line.
    put("fuzz_measurement", "falling.txt", "20 80\n1000 85\n500 82\n");
    // The comma cannot mean one thing in both lines: the first reads as 20.5 and 80, the second as
    // 1000 and 85 with the comma between fields.
    put("fuzz_measurement", "ambiguous.txt", "20,5;80\n1000,85\n");
}

void eqImportSeeds()
{
    const char *target = "fuzz_eqimport";
    // Windows line ends and the free text a measurement program puts on top, then filters switched
    // on and off, values at the far ends of gain and Q, and an empty filter slot.
    put(target, "measured.txt",
        "Filter Settings file\r\n\r\nEQ filters, front left\r\nDated: 12.03.2026 18:02:11\r\n\r\n"
        "Preamp: -6.5 dB\r\n"
        "Filter  1: ON  PK       Fc   1000 Hz  Gain  -5.0 dB  Q  4.00\r\n"
        "Filter  2: ON  PK       Fc   63.5 Hz  Gain   3.5 dB  Q  1.414\r\n"
        "Filter  3: OFF PK       Fc    250 Hz  Gain  -2.0 dB  Q  0.70\r\n"
        "Filter  4: ON  PEQ      Fc  12000 Hz  Gain  12.0 dB  Q  126\r\n"
        "Filter  5: ON  PK       Fc     20 Hz  Gain -12.0 dB  Q  0.1\r\n"
        "Filter  6: ON  None\r\n");
    // A comma locale: points and no-break spaces group the thousands.
    put(target, "comma-grouped.txt",
        QStringLiteral("Preamp: -3,2 dB\nFilter 1: ON PK Fc 8.000 Hz Gain -5,0 dB Q 4,00\n"
                       "Filter 2: ON PK Fc 1\u00a0250,5 Hz Gain 2,5 dB Q 0,707\n"
                       "Filter 3: ON PK Fc 12\u2009000 Hz Gain -1 dB Q 1,5\n")
            .toUtf8());
    // The first line alone could mean 1.25 Hz; the second, with both a comma and a point, shows
    // that the comma groups thousands.
    put(target, "point-grouped.txt",
        "Filter 1: ON PK Fc 1,250 Hz Gain -5.0 dB Q 4.00\n"
        "Filter 2: ON PK Fc 2,345.5 Hz Gain 1.0 dB Q 1.000\n");
    // The literal is split after \xa0 because a hex escape takes in all hex digits that follow,
    // and the zeros of "000" would become part of it.
    put(target, "latin1.txt",
        "# mesur\xe9 \xe0 l'avant\nFilter 1: ON PK Fc 12\xa0"
        "000 Hz Gain -2,5 dB Q 1,5\n");
    // An ASCII character takes two bytes here, one of them zero. They reach the file because put()
    // goes by the array's size and not by a terminator.
    put(target, "utf16.txt",
        QTextCodec::codecForName("UTF-16LE")
            ->fromUnicode(QStringLiteral("Filter 1: ON PK Fc 63.5 Hz Gain -5.0 dB Q 4.00\n")));
    put(target, "bandwidth.txt",
        "Filter 1: ON PK Fc 100 Hz Gain -3 dB BW Oct 0.5\n"
        "Filter 2: ON PK Fc 2000 Hz Gain 2 dB BW Oct 1,5\n");
    put(target, "table.csv",
        "Number, Enabled, Control, Type, Frequency(Hz), Gain(dB), Q, BW/60dB\n"
        "1, True, Auto, PK, 63.50, -5.0, 4.000, 0.36\n2, False, Manual, PK, 1200.0, 2.5, 1.250, 1.1\n"
        "3, True, Auto, None, 0, 0, 0, 0\n");
    // Quotes keep the decimal commas from splitting the fields. The first row ends in a comma and
    // so has eight fields under seven headings.
    put(target, "table-quoted.csv",
        "Number,Enabled,Control,Type,Frequency(Hz),Gain(dB),Q\n"
        "1,Yes,Auto,PK,\"63,5\",\"-5,0\",\"4,00\",\n2,No,Auto,PK,\"1.250,0\",\"1,0\",\"2\"\n");
    // The second filter line is written loosely: lower case, leading blanks, a space before the
    // colon and units run onto the numbers.
    put(target, "config.txt",
        "# a system-wide equaliser\nPreamp: -4 dB\nFilter: ON PK Fc 100 Hz Gain 3 dB Q 1\n"
        "  filter 2 :on   peq fc 1000hz gain -2db q 0.7\n");
    put(target, "channels.txt",
        "Channel: L\nFilter 1: ON PK Fc 100 Hz Gain 1 dB Q 2\n"
        "Channel: R\nFilter 2: ON PK Fc 200 Hz Gain 1 dB Q 2\n");
    put(target, "commands.txt",
        "Include: room.txt\nGraphicEQ: 20 0; 40 -1\nCopy: L=R\nConvolution: ir.wav\n"
        "Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 2\n");
    // Each line has its own fault: a shelf type, 20.000 where a point may group or divide, a
    // frequency of 30000 Hz, a number with two points, and no Q.
    put(target, "refused.txt",
        "Filter 1: ON LS Fc 100 Hz Gain 3 dB Q 0.7\nFilter 2: ON PK Fc 20.000 Hz Gain 1 dB Q 2\n"
        "Filter 3: ON PK Fc 30000 Hz Gain 1 dB Q 2\nFilter 4: ON PK Fc 1.2.3 Hz Gain 1 dB Q 2\n"
        "Filter 5: ON PK Fc 100 Hz Gain 1 dB\n");
    // 33 filters from 120 Hz up to 3320 Hz in steps of 100, two more than the highest band the
    // live-edit seeds name.
    QByteArray many;
    for (int n = 1; n <= 33; ++n)
        many += QStringLiteral("Filter %1: ON PK Fc %2 Hz Gain -1.0 dB Q 2.00\n")
                    .arg(n)
                    .arg(20 + 100 * n)
                    .toUtf8();
    put(target, "many.txt", many);
}

// Byte 0 the model, byte 1 the links, 24 bytes of groups, then the script.
QByteArray liveEditSeed(uint8_t model, bool links, const QVector<int> &x, const QVector<int> &eq,
                        const char *script)
{
    QByteArray b;
    b.append(char(model)).append(char(links ? 1 : 0));
    // value() gives 0 past the end of a vector, so a short or empty list leaves the remaining
    // channels in group 0.
    for (int ci = 0; ci < kChannelCount; ++ci)
        b.append(char(x.value(ci)));
    for (int ci = 0; ci < kChannelCount; ++ci)
        b.append(char(eq.value(ci)));
    return b + script;
}

void liveEditSeeds()
{
    const char *target = "fuzz_liveedit";
    put(target, "every-key.txt",
        liveEditSeed(
            0, false, {}, {},
            "ch1.level=-6\nch1.mute=on\nch1.phase=180\nch1.delay=1.25\nch3.band5.gain=-2.5\n"
            "ch3.band5.freq=1234\nch3.band5.q=0.7\nch3.band5.on=off\nch3.hpf.freq=80\nch3.hpf.slope=24\n"
            "ch3.hpf.type=linkwitz\nch3.lpf.freq=3000\nch3.lpf.slope=off\nmaster.level=-10\n"
            "master.mute=on\nsource=bluetooth\n"));
    // Channels 1 and 3 share a group in the first list, as do 5 and 6; in the second, 3 goes with
    // 6, and 7, 8 and 9 go together. The script edits a member of each of these groups.
    put(target, "linked.txt",
        liveEditSeed(
            1, true, {1, 0, 1, 0, 2, 2}, {0, 0, 3, 0, 0, 3, 4, 4, 4},
            "ch1.level=-35\nch3.band9.gain=4\nch5.hpf.freq=120\nch5.hpf.slope=12\nch7.band1.on=off\n"));
    // All twelve channels are in one group per list, so with links on an edit at a limit concerns
    // every channel.
    put(target, "edges.txt",
        liveEditSeed(2, true, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
                     "ch1.level=-40\nch2.level=0\nch1.band1.freq=20\nch1.band31.freq=20000\nch1.band2.q=0.1\n"
                     "ch1.band3.q=126\nch1.band4.gain=-12\nch1.band5.gain=12\nch1.hpf.slope=48\nch1.phase=0\n"
                     "ch1.delay=0\nch1.delay=10\nmaster.level=6\nmaster.level=-40\n"));
    put(target, "sources.txt",
        liveEditSeed(3, false, {}, {},
                     "source=high\nsource=optical\nsource=low\nsource=player\nsource=bluetooth\n"));
    // One phase between 0 and 180, one channel past the twelfth and one gain above the 12 dB used
    // as the upper edge.
    put(target, "refused.txt",
        liveEditSeed(0, true, {}, {}, "ch1.phase=90\nch13.level=-1\nch1.band5.gain=12.5\n"));
}

void tuningJsonSeeds()
{
    const char *target = "fuzz_tuningjson";
    const tuningState demo = fuzz::demoTuning(fuzz::kDemoModel);
    // One whole channel as a dump writes it: every field a channel has, in the dump's own words.
    const QJsonObject channel = tuningjson::toJson(demo)
                                    .value(QStringLiteral("scene"))
                                    .toObject()
                                    .value(QStringLiteral("outchn"))
                                    .toArray()
                                    .at(2)
                                    .toObject();
    // The dump's third channel stands alone here, so it is now the first entry of its list.
    QJsonObject oneChannel{
        {QStringLiteral("format"), QLatin1String(tuningjson::kFormatName)},
        {QStringLiteral("formatVersion"), tuningjson::kFormatVersion},
        {QStringLiteral("scene"), QJsonObject{{QStringLiteral("outchn"), QJsonArray{channel}}}}};
    put(target, "one-channel.json", QJsonDocument(oneChannel).toJson(QJsonDocument::Compact));
    // An object left open after its last comma: each seed that uses it must add at least one
    // member and the closing brace.
    const QByteArray head = R"({"format": "sorvanti-tuning", "formatVersion": 1, )";
    put(target, "partial.json",
        head + R"("scene": {"outchn": [{"channel": 3, "volOut": -6, "peq": [{"band": 9, "gain": -4.5}]}]}})");
    put(target, "every-record.json", head + R"("sys": {"vol_output": -3, "on_output": 0, "inSrc": 2},
                 "w5": {"subOn": 1, "subSource": 0, "subGain": 0.5},
                 "scene": {"outchn": [{"channel": 5, "volOut": -17.5, "delay": 0.37, "phase": 180,
                                       "channelNameId": 21, "inLevels2": [-12, -3], "inEnables2": [1, 0],
                                       "hpf": {"enable": 4, "freq": 80, "q": 0.73310679},
                                       "lpf": {"enable": 0, "freq": 3210},
                                       "peq": [{"band": 13, "enable": 0, "freq": 777, "gain": 6.5, "q": 9.25}]}]}})");
    // Floats that JSON has no number for are given as strings; the one with a colon also names the
    // bits of the NaN.
    put(target, "nonfinite-floats.json", head + R"("sys": {"vol_input": "nan", "on_input": "-0"},
                 "scene": {"outchn": [{"volOut": "-inf", "peq": [{"gain": "nan:7fa00000"}]}]}})");
    // 1e37 still fits a float, so reading it succeeds and only a check of the tuning's values can
    // object to it.
    put(target, "unsound.json", head + R"("scene": {"outchn": [{"peq": [{"gain": 1e37}], "phase": 90}]}})");
    // A key twice, with an object each time: Qt's reader keeps the second.
    put(target, "duplicate-keys.json",
        head + R"("scene": {"outchn": [{"volOut": -3}]}, "scene": {"outchn": [{"volOut": -4}]},
                 "sys": {"vol_output": -2}, "sys": {"vol_output": -1}})");
    // The opening on its own breaks off after the comma, so it is no complete JSON text.
    put(target, "not-json.json", head);
}

void tuningDumpSeeds()
{
    const char *target = "fuzz_tuningdump";
    const tuningState demo = fuzz::demoTuning(fuzz::kDemoModel);
    put(target, "demo.bin", bytesOf(demo));
    // The floats JSON has no number for, and those that print long.
    tuningState odd = demo;
    // In order: a quiet NaN, one with the quiet bit clear, a negative one, both infinities, minus
    // zero, the smallest and largest subnormals, the largest finite float and 0.1.
    const uint32_t words[] = {0x7FC00000, 0x7FA00001, 0xFFC00000, 0x7F800000, 0xFF800000,
                              0x80000000, 0x00000001, 0x007FFFFF, 0x7F7FFFFF, 0x3DCCCCCD};
    auto *raw = reinterpret_cast<uint32_t *>(&odd);
    // Goes over the whole state word by word, integer fields included, and starts again with the
    // first pattern at word 10. Storing words rather than floats keeps the NaN bits exactly as
    // listed.
    for (size_t i = 0; i < sizeof(odd) / sizeof(uint32_t); ++i)
        raw[i] = words[i % std::size(words)];
    put(target, "odd-floats.bin", bytesOf(odd));
    put(target, "short.bin", bytesOf(demo).left(1000));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <fuzz corpus folder>\n", argv[0]);
        return 2;
    }
    // Has to be set before the first seed function runs, since put() builds its paths from it.
    g_root = QString::fromLocal8Bit(argv[1]);
    fuzz::app();
    sceneSeeds();
    allScenesSeeds();
    imageSeeds();
    configSeeds();
    firmwareSeeds();
    replySeeds();
    measurementSeeds();
    eqImportSeeds();
    liveEditSeeds();
    tuningJsonSeeds();
    tuningDumpSeeds();
    return 0;
}
