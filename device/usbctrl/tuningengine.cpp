/*
 * Compares two tunings record by record, turns each difference into a unit and each unit into a
 * command built from the wanted tuning. applyTuning makes the same change as plain copies in
 * memory, so a record added to the comparison needs its counterpart in commandFor and in
 * applyTuning. Several records are compared and copied as runs of raw bytes, which ties this code
 * to the field order of the structs.
 */
#include "usbctrl/tuningengine.h"

#include "tuning/soundvalues.h"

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
// These checks pin the layout behind the raw byte runs of 28, 20 and 16 bytes: a field inserted
// among them stops the build instead of silently shifting what is compared and copied.
static_assert(kSubInfoBytes == 28, "the SubInfo payload");
static_assert(offsetof(tvam_outchn, eq_bypass) + sizeof(float) == kLevelRecordBytes, "level record");
static_assert(offsetof(tvam_sys, on_output) + sizeof(float) == kMainVolumeBytes, "master volume record");

bool bytesDiffer(const void *a, const void *b, size_t n)
{
    // Compares bits, not numbers, with no tolerance: 0.0f and -0.0f count as different, while two
    // NaNs with the same bits agree.
    return std::memcmp(a, b, n) != 0;
}

const uint8_t *subInfoBytes(const tvam_w5param &w5)
{
    return reinterpret_cast<const uint8_t *>(&w5) + kSubInfoOffset;
}

// Shared by tuningDifferences and applyTuning, so both leave the sub-output record out in the same
// cases.
bool subInfoTakesPart(const tuningState &held, const tuningState &wanted)
{
    return subInfoSendable(held.w5) && subInfoSendable(wanted.w5);
}

int clampedChannels(int channels)
{
    // Keeps the loops inside the outchn array; a negative count becomes 0 and visits no channel.
    return std::clamp(channels, 0, kChannelCount);
}

void channelDifferences(QVector<tuningUnit> &out, const tvam_outchn &h, const tvam_outchn &w, int ci,
                        int source)
{
    if (bytesDiffer(&h, &w, kLevelRecordBytes))
        out.append({tuningUnitKind::OutChnVol, ci, 0});
    // Both words travel in one ChannelName command, so a change in either yields a single unit.
    if (h.channelNameId != w.channelNameId || h.channelNameExt != w.channelNameExt)
        out.append({tuningUnitKind::ChannelName, ci, 0});
    if (bytesDiffer(&h.hpf, &w.hpf, sizeof(paramfilter)))
        out.append({tuningUnitKind::Hpf, ci, 0});
    if (bytesDiffer(&h.lpf, &w.lpf, sizeof(paramfilter)))
        out.append({tuningUnitKind::Lpf, ci, 0});
    // Each band is a unit of its own: changing one band costs one command, not a resend of them
    // all.
    for (int b = 0; b < kPeqBands; ++b) {
        if (bytesDiffer(&h.peq[b], &w.peq[b], sizeof(paramfilter)))
            out.append({tuningUnitKind::PeqBand, ci, b});
    }
    // The device stores a flag as 1 or 0 from the mask bit: flags that give the same mask agree.
    if (inEnablesMask(h, source) != inEnablesMask(w, source))
        out.append({tuningUnitKind::InEnables, ci, 0});
    for (int i = 0; i < sourceInputCount(source); ++i) {
        // The unit stores the router input, not the source's own input number, because
        // payloadInLevel is given that index. A -1 is passed over before the levels are read.
        const int routerInput = levelRouterInput(source, i);
        if (routerInput >= 0 &&
            bytesDiffer(inLevelOf(&h, source, i), inLevelOf(&w, source, i), sizeof(float)))
            out.append({tuningUnitKind::InLevel, ci, routerInput});
    }
}

} // namespace

tuningState liveTuning()
{
    tuningState s;
    // A byte-for-byte copy, so later edits of the live image do not reach the returned state.
    std::memcpy(&s.param, liveParam(), sizeof(tvam_param));
    std::memcpy(&s.w5, liveW5Param(), sizeof(tvam_w5param));
    return s;
}

int levelRouterInput(int source, int input)
{
    // Checked before the offsets are added: an input past the source's count would otherwise yield
    // a router input beyond the source's own.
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

QVector<tuningUnit> tuningDifferences(const tuningState &held, const tuningState &wanted, int channels)
{
    QVector<tuningUnit> out;
    const tvam_sys &hs = held.param.sys;
    const tvam_sys &ws = wanted.param.sys;
    if (hs.inSrc != ws.inSrc)
        out.append({tuningUnitKind::InSource, -1, 0});
    if (bytesDiffer(&hs.vol_input, &ws.vol_input, kMainVolumeBytes))
        out.append({tuningUnitKind::MainVolume, -1, 0});
    for (int ci = 0; ci < clampedChannels(channels); ++ci)
        channelDifferences(out, held.param.scene.outchn[ci], wanted.param.scene.outchn[ci], ci, ws.inSrc);
    if (subInfoTakesPart(held, wanted) &&
        bytesDiffer(subInfoBytes(held.w5), subInfoBytes(wanted.w5), kSubInfoBytes))
        out.append({tuningUnitKind::SubInfo, -1, 0});
    return out;
}

// The payload comes from `wanted` alone and holds the full record, including words that did not
// change.
paramCommand commandFor(const tuningUnit &unit, const tuningState &wanted)
{
    const tvam_param &p = wanted.param;
    switch (unit.kind) {
    case tuningUnitKind::InSource:
        return {CmdCode_InSource, payloadInSource(p)};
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
        return {CmdCode_InEnables, payloadInEnables(p, unit.channel)};
    case tuningUnitKind::InLevel:
        return {CmdCode_InLevel, payloadInLevel(p, unit.channel, unit.index)};
    // Leaves the switch for the return below. There is no default label, so a new kind without a
    // case would go out as a SubInfo command.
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
    // Assigned even when nothing was found, which clears problems left in the caller's list from
    // an earlier call.
    if (unsound)
        *unsound = found;
    if (!found.isEmpty())
        out.clear();
    return out;
}

QVector<paramCommand> tuningCommands(const tuningState &held, const tuningState &wanted, int channels)
{
    // Without the problem list, an empty result does not tell a refused tuning from two that
    // agree.
    return tuningCommands(held, wanted, channels, nullptr);
}

void applyTuning(tuningState *target, const tuningState &wanted, int channels)
{
    tvam_sys &ts = target->param.sys;
    const tvam_sys &ws = wanted.param.sys;
    const bool subInfo = subInfoTakesPart(*target, wanted);
    ts.inSrc = ws.inSrc;
    std::memcpy(&ts.vol_input, &ws.vol_input, kMainVolumeBytes);
    // The mixer is addressed through the wanted source, the same one tuningDifferences passes on,
    // even if the target held another source before.
    const int source = ws.inSrc;
    for (int ci = 0; ci < clampedChannels(channels); ++ci) {
        tvam_outchn &t = target->param.scene.outchn[ci];
        const tvam_outchn &w = wanted.param.scene.outchn[ci];
        // Covers volOut to eq_bypass only; the fields after it are copied one by one, so words no
        // command carries keep the target's value.
        std::memcpy(&t, &w, kLevelRecordBytes);
        t.channelNameId = w.channelNameId;
        t.channelNameExt = w.channelNameExt;
        t.hpf = w.hpf;
        t.lpf = w.lpf;
        std::copy(std::begin(w.peq), std::end(w.peq), std::begin(t.peq));
        // The device writes every flag of the source from the mask, as exactly 1 or 0.
        const bool flags = inEnablesMask(t, source) != inEnablesMask(w, source);
        for (int i = 0; i < sourceInputCount(source); ++i) {
            // With equal masks no InEnables command goes out, so the target keeps its flags even
            // where their bits differ. Otherwise every flag of the source is rewritten: a wanted
            // 0.7 is stored as 1.0, and 0 or less as 0.0.
            if (flags)
                *inEnableOf(&t, source, i) = *inEnableOf(&w, source, i) > 0 ? 1.0f : 0.0f;
            // No comparison is needed, as copying an equal level changes nothing. The player's
            // levels stay, since no command carries them.
            if (levelRouterInput(source, i) >= 0)
                *inLevelOf(&t, source, i) = *inLevelOf(&w, source, i);
        }
    }
    // Copies the 28 bytes from subOn on; whatever precedes subOn, and reserved8 and after, stays
    // the target's.
    if (subInfo)
        std::memcpy(reinterpret_cast<uint8_t *>(&target->w5) + kSubInfoOffset, subInfoBytes(wanted.w5),
                    kSubInfoBytes);
}
