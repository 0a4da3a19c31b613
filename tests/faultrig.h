#pragma once

// What the fault matrix needs to judge an operation that went wrong: where a fault lands in an
// operation's traffic, a snapshot of everything the amplifier holds, the record of every value each part
// of that state took during a clean run of the same operation, and the bench every run starts from.
// Only tst_faultmatrix.cpp includes this.

#include "dialogs.h"
#include "testimages.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QVector>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace faultrig {

using sim::Fault;

const Fault kAllFaults[] = {Fault::BadChecksum, Fault::WrongCode,   Fault::WrongOffset,
                            Fault::ShortReply,  Fault::LongReply,   Fault::ZeroReply,
                            Fault::NoReply,     Fault::FailedWrite, Fault::Unplug};

inline const char *faultName(Fault f)
{
    switch (f) {
    case Fault::BadChecksum:
        return "BadChecksum";
    case Fault::WrongCode:
        return "WrongCode";
    case Fault::WrongOffset:
        return "WrongOffset";
    case Fault::ShortReply:
        return "ShortReply";
    case Fault::LongReply:
        return "LongReply";
    case Fault::ZeroReply:
        return "ZeroReply";
    case Fault::NoReply:
        return "NoReply";
    case Fault::FailedWrite:
        return "FailedWrite";
    case Fault::Unplug:
        return "Unplug";
    }
    return "?";
}

// Where in an operation's requests the fault lands. An operation of one request has only "only".
enum Position { Early, Middle, Last, Only };

inline const char *positionName(int p)
{
    static const char *const names[] = {"early", "middle", "last", "only"};
    return names[std::clamp(p, 0, 3)];
}

// The positions worth a row for an operation of `packets` requests: no two name the same request.
inline QVector<int> positionsFor(int packets)
{
    if (packets <= 1)
        return {Only};
    if (packets == 2)
        return {Early, Last};
    return {Early, Middle, Last};
}

inline int packetIndex(int position, int packets)
{
    switch (position) {
    case Early:
    case Only:
        return 0;
    case Middle:
        return packets / 2;
    default:
        return packets - 1;
    }
}

// The operation's requests in order, by code. Status polls are the top bar's, not the operation's:
// they may fall anywhere in between and are left out.
inline QVector<uint32_t> requestCodes(const sim::VirtualAmp &amp)
{
    QVector<uint32_t> codes;
    for (const sim::WireRecord &r : amp.wireLog()) {
        if (!r.fromConsole || r.bytes.size() != kPacketBytes)
            continue;
        CommPacket p;
        std::memcpy(&p, r.bytes.constData(), kPacketBytes);
        if (p.CmdCode != CmdCode_Poll)
            codes.append(p.CmdCode);
    }
    return codes;
}

// A fault aimed by code and by the count of that code before it, so that polls in between do not move
// it: request `index` of a clean run is the `ordinal`-th request with its code.
struct aim {
    uint32_t code = 0;
    int ordinal = 0;
};

inline aim aimAt(const QVector<uint32_t> &codes, int index)
{
    aim a;
    if (index < 0 || index >= codes.size())
        return a;
    a.code = codes.at(index);
    a.ordinal = int(std::count(codes.cbegin(), codes.cbegin() + index, a.code));
    return a;
}

// The part of an image a device of `pid` carries: a channel-pair device never sends the scene's
// reserved word, so the console's copy of it means nothing there.
inline QByteArray imageView(tvam_param p, uint16_t pid)
{
    if (pid == kPidChannelPairs)
        p.scene.sceneReserved = 0;
    return bytesOf(p);
}

inline QByteArray sceneView(tvam_scene s, uint16_t pid)
{
    if (pid == kPidChannelPairs)
        s.sceneReserved = 0;
    return bytesOf(s);
}

// Everything the amplifier holds that an operation may change (its firmware is judged on its own).
struct ampSnapshot {
    tvam_param image;
    tvam_w5param w5;
    std::array<tvam_scene, kPresetSlots> presets;
};

inline ampSnapshot snapshotOf(const sim::VirtualAmp &amp)
{
    ampSnapshot s;
    s.image = amp.image();
    s.w5 = amp.w5Param();
    for (int n = 0; n < kPresetSlots; ++n)
        s.presets[size_t(n)] = amp.slot(n);
    return s;
}

// Every value each part of the amplifier's state took while a clean run went by, one state per request.
// After a faulted run each part must hold one of them: a command the amplifier never got leaves its part
// as it was, one it got leaves it as a clean run does, and nothing else may appear. The parts are as
// small as the device changes them: each word of the image and of the sub-output record (one parameter
// command changes a few words), and each channel pair of a preset slot (a channel-pair device stores a
// slot pair by pair).
class ampTrace {
public:
    static constexpr int kImageWords = kParamBytes / 4;
    static constexpr int kW5Words = kW5Bytes / 4;
    static constexpr int kPairBytes = 2 * int(sizeof(tvam_outchn));

    void add(const ampSnapshot &s)
    {
        const std::vector<uint32_t> w = wordsOf(s);
        if (m_words.empty()) {
            m_words.resize(w.size());
            m_pieces.resize(size_t(kPresetSlots * (kChannelPairs + 1)));
        }
        for (size_t i = 0; i < w.size(); ++i)
            note(m_words[i], w[i]);
        const std::vector<QByteArray> p = piecesOf(s);
        for (size_t i = 0; i < p.size(); ++i)
            note(m_pieces[i], p[i]);
    }

    // The first part holding a value no clean state had, or empty when there is none.
    QString stranger(const ampSnapshot &s) const
    {
        const std::vector<uint32_t> w = wordsOf(s);
        for (size_t i = 0; i < w.size() && i < m_words.size(); ++i) {
            if (!contains(m_words[i], w[i])) {
                return i < size_t(kImageWords)
                           ? QStringLiteral("image byte %1").arg(i * 4)
                           : QStringLiteral("sub-output word %1").arg(i - size_t(kImageWords));
            }
        }
        const std::vector<QByteArray> p = piecesOf(s);
        for (size_t i = 0; i < p.size() && i < m_pieces.size(); ++i) {
            if (!contains(m_pieces[i], p[i]))
                return QStringLiteral("slot %1 part %2")
                    .arg(int(i) / (kChannelPairs + 1))
                    .arg(int(i) % (kChannelPairs + 1));
        }
        return QString();
    }

private:
    template <typename T> static void note(std::vector<T> &seen, const T &v)
    {
        if (!contains(seen, v))
            seen.push_back(v);
    }
    template <typename T> static bool contains(const std::vector<T> &seen, const T &v)
    {
        return std::find(seen.begin(), seen.end(), v) != seen.end();
    }
    static std::vector<uint32_t> wordsOf(const ampSnapshot &s)
    {
        std::vector<uint32_t> w(size_t(kImageWords + kW5Words));
        std::memcpy(w.data(), &s.image, kParamBytes);
        std::memcpy(w.data() + kImageWords, &s.w5, kW5Bytes);
        return w;
    }
    static std::vector<QByteArray> piecesOf(const ampSnapshot &s)
    {
        std::vector<QByteArray> p;
        p.reserve(size_t(kPresetSlots * (kChannelPairs + 1)));
        for (const tvam_scene &scene : s.presets) {
            for (int pair = 0; pair < kChannelPairs; ++pair)
                p.push_back(QByteArray(reinterpret_cast<const char *>(&scene.outchn[2 * pair]), kPairBytes));
            p.push_back(bytesOf(scene.sceneReserved));
        }
        return p;
    }

    std::vector<std::vector<uint32_t>> m_words;
    std::vector<std::vector<QByteArray>> m_pieces;
};

// ---- the bench ----

constexpr uint32_t kModel = 0x6A00A332; // ten slots, a sub output, serviced
constexpr uint32_t kVersion = 0x00010203;
// The name the console accepts for this model and version, and a small image: seven chunks.
inline const char kFirmwareName[] = "PRC-QE14_APP_V1.2.bin";
constexpr int kFirmwareBytes = 200;

// The bench: slots 0 and 1 stored, slot 0 playing. Recall and delete work on slot 1, write on the empty
// slot 2; the all-scenes file to load fills slots 1 and 2.
constexpr uint32_t kStoredMask = 0x3;
constexpr int kRecallSlot = 1;
constexpr int kWriteSlot = 2;
constexpr int kDeleteSlot = 1;
constexpr uint32_t kFileMask = 0x6;

inline tvam_param benchImage()
{
    tvam_param p;
    initDefaultParam(&p);
    p.scene = markedScene(-3.0f);
    p.sys.vol_output = -10.0f;
    p.sys.inSrc = SrcHighLevel;
    p.sys.sceneIndex = 0;
    p.sys.sceneMask = kStoredMask;
    p.sys.modelId = kModel;
    p.sys.Version = kVersion;
    return p;
}

inline tvam_w5param benchW5()
{
    tvam_w5param w5;
    initDefaultW5Param(&w5);
    w5.present = 1;
    w5.subOn = 1.0f;
    w5.subGain = 0.5f;
    w5.subSource = SrcBluetooth;
    w5.tag = kW5Tag;
    return w5;
}

inline tvam_scene defaultScene()
{
    tvam_scene s;
    initDefaultScene(&s);
    return s;
}

inline bool dialogShown(dialogs::Kind kind, const QString &text)
{
    for (const dialogs::shownDialog &d : dialogs::shown()) {
        if (d.kind == kind && d.text.contains(text))
            return true;
    }
    return false;
}

// Every parameter command of the service, with the live change it carries. The window drops their
// results; called directly they tell whether the amplifier got the command.
struct commandCase {
    const char *name;
    uint32_t code;
    bool (*send)(dspctrlservice *svc);
};
inline const commandCase kCommands[] = {
    {"SendMainVolume", CmdCode_MainVolume,
     [](dspctrlservice *svc) {
         liveParam()->sys.vol_output = -20.0f;
         return svc->SendMainVolume();
     }},
    {"SenOutChnVol", CmdCode_OutChnVol,
     [](dspctrlservice *svc) {
         liveParam()->scene.outchn[2].volOut = -12.5f;
         return svc->SenOutChnVol(2);
     }},
    {"SendInEnables", CmdCode_InEnables,
     [](dspctrlservice *svc) {
         *inEnableOf(&liveParam()->scene.outchn[2], SrcHighLevel, 4) = 1.0f;
         return svc->SendInEnables(2);
     }},
    {"SendInLevel", CmdCode_InLevel,
     [](dspctrlservice *svc) {
         *inLevelOf(&liveParam()->scene.outchn[2], SrcHighLevel, 4) = -7.0f;
         return svc->SendInLevel(2, 4);
     }},
    {"SendPeqBand", CmdCode_PeqBand,
     [](dspctrlservice *svc) {
         liveParam()->scene.outchn[0].peq[6].gain = 4.5f;
         return svc->SendPeqBand(0, 6);
     }},
    {"SendHpf", CmdCode_Hpf,
     [](dspctrlservice *svc) {
         liveParam()->scene.outchn[0].hpf.enable = 6.0f;
         return svc->SendHpf(0, kFilterHpf);
     }},
    {"SendLpf", CmdCode_Lpf,
     [](dspctrlservice *svc) {
         liveParam()->scene.outchn[0].lpf.enable = 3.0f;
         return svc->SendLpf(0, kFilterLpf);
     }},
    {"SendInSource", CmdCode_InSource,
     [](dspctrlservice *svc) {
         liveParam()->sys.inSrc = SrcBluetooth;
         return svc->SendInSource();
     }},
    {"SendChannelNameId", CmdCode_ChannelNameId,
     [](dspctrlservice *svc) {
         liveParam()->scene.outchn[5].channelNameId = 17;
         return svc->SendChannelNameId(5);
     }},
    {"SendSubSource", CmdCode_SubInfo, [](dspctrlservice *svc) { return svc->SendSubSource(SrcOptical); }},
    {"SendSubGain", CmdCode_SubInfo, [](dspctrlservice *svc) { return svc->SendSubGain(0.8f, true); }},
    // Changes nothing on the amplifier: only its arrival can be judged.
    {"RestoreFinish", CmdCode_Restore_Finish, [](dspctrlservice *svc) { return svc->RestoreFinish(); }},
};

} // namespace faultrig
