#include "usbctrl/tuningengine.h"

#include "tuning/soundvalues.h"
#include "usbctrl/deviceinfo.h"

#include <algorithm>
#include <cstring>

namespace {

// The words of a channel record an OutChnVol command carries: volOut, delay, phase, enable, eq_bypass.
constexpr size_t kLevelRecordBytes = 5 * sizeof(float);
// The words of the system block a MainVolume command carries: vol_input, vol_output, on_input, on_output.
constexpr size_t kMainVolumeBytes = 4 * sizeof(float);
// The words of the sub-output record a SubInfo command carries: from subOn to the tag.
constexpr size_t kSubInfoOffset = offsetof(tvam_w5param, subOn);
constexpr size_t kSubInfoBytes = offsetof(tvam_w5param, reserved8) - kSubInfoOffset;
static_assert(kSubInfoBytes == 28, "the SubInfo payload");
static_assert(offsetof(tvam_outchn, eq_bypass) + sizeof(float) == kLevelRecordBytes, "level record");
static_assert(offsetof(tvam_sys, on_output) + sizeof(float) == kMainVolumeBytes, "master volume record");

bool bytesDiffer(const void *a, const void *b, size_t n)
{
    return std::memcmp(a, b, n) != 0;
}

const uint8_t *subInfoBytes(const tvam_w5param &w5)
{
    return reinterpret_cast<const uint8_t *>(&w5) + kSubInfoOffset;
}

bool subInfoTakesPart(const tuningState &held, const tuningState &wanted)
{
    return subInfoSendable(held.w5) && subInfoSendable(wanted.w5);
}

int clampedChannels(int channels)
{
    return std::clamp(channels, 0, kChannelCount);
}

// The mixer of `source` in one channel: the enables as one mask, the levels one by one where the source
// has a level address.
void mixDifferences(QVector<tuningUnit> &out, const tvam_outchn &h, const tvam_outchn &w, int ci, int source)
{
    // The device stores a flag as 1 or 0 from the mask bit: flags that give the same mask agree.
    if (inEnablesMask(h, source) != inEnablesMask(w, source))
        out.append({tuningUnitKind::InEnables, ci, 0, source});
    for (int i = 0; i < sourceInputCount(source); ++i) {
        const int routerInput = levelRouterInput(source, i);
        if (routerInput >= 0 &&
            bytesDiffer(inLevelOf(&h, source, i), inLevelOf(&w, source, i), sizeof(float)))
            out.append({tuningUnitKind::InLevel, ci, routerInput, source});
    }
}

void channelDifferences(QVector<tuningUnit> &out, const tvam_outchn &h, const tvam_outchn &w, int ci,
                        int source)
{
    if (bytesDiffer(&h, &w, kLevelRecordBytes))
        out.append({tuningUnitKind::OutChnVol, ci, 0, -1});
    if (h.channelNameId != w.channelNameId || h.channelNameExt != w.channelNameExt)
        out.append({tuningUnitKind::ChannelName, ci, 0, -1});
    if (bytesDiffer(&h.hpf, &w.hpf, sizeof(paramfilter)))
        out.append({tuningUnitKind::Hpf, ci, 0, -1});
    if (bytesDiffer(&h.lpf, &w.lpf, sizeof(paramfilter)))
        out.append({tuningUnitKind::Lpf, ci, 0, -1});
    for (int b = 0; b < kPeqBands; ++b) {
        if (bytesDiffer(&h.peq[b], &w.peq[b], sizeof(paramfilter)))
            out.append({tuningUnitKind::PeqBand, ci, b, -1});
    }
    mixDifferences(out, h, w, ci, source);
}

// The sources whose mixers go out before the wanted one, in the order they are selected: the one the
// amplifier plays first, since it needs no switch, then the others.
QVector<int> detourSources(const tuningState &held, const tuningState &wanted)
{
    const int playing = held.param.sys.inSrc;
    const int target = wanted.param.sys.inSrc;
    QVector<int> sources = mixSources(held.param.sys.modelId, target);
    sources.removeAll(target);
    if (sources.removeAll(playing) > 0)
        sources.prepend(playing);
    return sources;
}

// What one command does to the tuning the amplifier holds.
void applyUnit(tuningState *t, const tuningState &wanted, const tuningUnit &u)
{
    tvam_param &p = t->param;
    const tvam_param &w = wanted.param;
    switch (u.kind) {
    case tuningUnitKind::InSource:
        p.sys.inSrc = u.source;
        return;
    case tuningUnitKind::MainVolume:
        std::memcpy(&p.sys.vol_input, &w.sys.vol_input, kMainVolumeBytes);
        return;
    case tuningUnitKind::SubInfo:
        std::memcpy(reinterpret_cast<uint8_t *>(&t->w5) + kSubInfoOffset, subInfoBytes(wanted.w5),
                    kSubInfoBytes);
        return;
    default:
        break;
    }
    tvam_outchn &c = p.scene.outchn[u.channel];
    const tvam_outchn &wc = w.scene.outchn[u.channel];
    switch (u.kind) {
    case tuningUnitKind::OutChnVol:
        std::memcpy(&c, &wc, kLevelRecordBytes);
        break;
    case tuningUnitKind::ChannelName:
        c.channelNameId = wc.channelNameId;
        c.channelNameExt = wc.channelNameExt;
        break;
    case tuningUnitKind::Hpf:
        c.hpf = wc.hpf;
        break;
    case tuningUnitKind::Lpf:
        c.lpf = wc.lpf;
        break;
    case tuningUnitKind::PeqBand:
        c.peq[u.index] = wc.peq[u.index];
        break;
    case tuningUnitKind::InEnables:
        // The device writes every flag of the source from the mask, as exactly 1 or 0.
        for (int i = 0; i < sourceInputCount(u.source); ++i)
            *inEnableOf(&c, u.source, i) = *inEnableOf(&wc, u.source, i) > 0 ? 1.0f : 0.0f;
        break;
    case tuningUnitKind::InLevel:
        for (int i = 0; i < sourceInputCount(u.source); ++i) {
            if (levelRouterInput(u.source, i) == u.index)
                *inLevelOf(&c, u.source, i) = *inLevelOf(&wc, u.source, i);
        }
        break;
    default:
        break;
    }
}

} // namespace

tuningState liveTuning()
{
    tuningState s;
    std::memcpy(&s.param, liveParam(), sizeof(tvam_param));
    std::memcpy(&s.w5, liveW5Param(), sizeof(tvam_w5param));
    return s;
}

int levelRouterInput(int source, int input)
{
    if (input < 0 || input >= sourceInputCount(source))
        return -1;
    switch (source) {
    case SrcHighLevel:
    case SrcLowLevel:
        return input;
    case SrcBluetooth:
        return kRouterBluetoothLeft + input;
    case SrcOptical:
        return kRouterOpticalLeft + input;
    default:
        return -1;
    }
}

QVector<int> mixSources(uint32_t modelId, int wantedSource)
{
    QVector<int> sources = inputSourcesOf(modelId);
    if (!sources.contains(wantedSource))
        sources.append(wantedSource);
    // A model the console does not know lists nothing; only the source it is told to play is safe.
    if (sources.size() == 1)
        return sources;
    std::sort(sources.begin(), sources.end());
    return sources;
}

QVector<tuningUnit> tuningDifferences(const tuningState &held, const tuningState &wanted, int channels)
{
    QVector<tuningUnit> out;
    const tvam_sys &hs = held.param.sys;
    const tvam_sys &ws = wanted.param.sys;
    const int n = clampedChannels(channels);
    int selected = hs.inSrc;
    for (int source : detourSources(held, wanted)) {
        QVector<tuningUnit> mix;
        for (int ci = 0; ci < n; ++ci)
            mixDifferences(mix, held.param.scene.outchn[ci], wanted.param.scene.outchn[ci], ci, source);
        if (mix.isEmpty())
            continue;
        if (selected != source) {
            out.append({tuningUnitKind::InSource, -1, 0, source});
            selected = source;
        }
        out += mix;
    }
    if (selected != ws.inSrc)
        out.append({tuningUnitKind::InSource, -1, 0, ws.inSrc});
    if (bytesDiffer(&hs.vol_input, &ws.vol_input, kMainVolumeBytes))
        out.append({tuningUnitKind::MainVolume, -1, 0, -1});
    for (int ci = 0; ci < n; ++ci)
        channelDifferences(out, held.param.scene.outchn[ci], wanted.param.scene.outchn[ci], ci, ws.inSrc);
    if (subInfoTakesPart(held, wanted) &&
        bytesDiffer(subInfoBytes(held.w5), subInfoBytes(wanted.w5), kSubInfoBytes))
        out.append({tuningUnitKind::SubInfo, -1, 0, -1});
    return out;
}

paramCommand commandFor(const tuningUnit &unit, const tuningState &wanted)
{
    const tvam_param &p = wanted.param;
    switch (unit.kind) {
    case tuningUnitKind::InSource:
        return {CmdCode_InSource, payloadInSource(unit.source)};
    case tuningUnitKind::MainVolume:
        return {CmdCode_MainVolume, payloadMainVolume(p)};
    case tuningUnitKind::OutChnVol:
        return {CmdCode_OutChnVol, payloadOutChnVol(p, unit.channel)};
    case tuningUnitKind::ChannelName:
        return {CmdCode_ChannelNameId, payloadChannelNameId(p, unit.channel)};
    case tuningUnitKind::Hpf:
        return {CmdCode_Hpf, payloadHpf(p, unit.channel, kFilterHpf)};
    case tuningUnitKind::Lpf:
        return {CmdCode_Lpf, payloadLpf(p, unit.channel, kFilterLpf)};
    case tuningUnitKind::PeqBand:
        return {CmdCode_PeqBand, payloadPeqBand(p, unit.channel, unit.index)};
    case tuningUnitKind::InEnables:
        return {CmdCode_InEnables, payloadInEnables(p, unit.channel, unit.source)};
    case tuningUnitKind::InLevel:
        return {CmdCode_InLevel, payloadInLevel(p, unit.channel, unit.index, unit.source)};
    case tuningUnitKind::SubInfo:
        break;
    }
    return {CmdCode_SubInfo, payloadSubInfo(wanted.w5)};
}

QVector<paramCommand> tuningCommands(const tuningState &held, const tuningState &wanted, int channels,
                                     QVector<soundvalues::problem> *unsound)
{
    QVector<paramCommand> out;
    for (const tuningUnit &unit : tuningDifferences(held, wanted, channels))
        out.append(commandFor(unit, wanted));
    // All or nothing: half a tuning on the amplifier would be a tuning nobody asked for.
    const QVector<soundvalues::problem> found = soundvalues::commandProblems(out);
    if (unsound)
        *unsound = found;
    if (!found.isEmpty())
        out.clear();
    return out;
}

QVector<paramCommand> tuningCommands(const tuningState &held, const tuningState &wanted, int channels)
{
    return tuningCommands(held, wanted, channels, nullptr);
}

void applyTuning(tuningState *target, const tuningState &wanted, int channels, int taken)
{
    const QVector<tuningUnit> units = tuningDifferences(*target, wanted, channels);
    const int count = taken < 0 ? int(units.size()) : std::min(taken, int(units.size()));
    for (int k = 0; k < count; ++k)
        applyUnit(target, wanted, units[k]);
}
