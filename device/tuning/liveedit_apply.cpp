// What each live edit writes and sends: the console's controls and its link rules, replayed.

#include "tuning/liveedit.h"

#include "dspmath/filtermath.h"
#include "storage/linktables.h"

#include <algorithm>
#include <cmath>

namespace liveedit {

namespace {

// The sub sources the top bar falls back to when a source change would put the main and the sub
// source in one family: a freshly started console remembers these two.
constexpr int kFallbackAnalogueSub = SrcHighLevel;
constexpr int kFallbackDigitalSub = SrcBluetooth;

// The level the channel strip showed for a stored level: the step a tied channel takes is counted
// from it, so a level that is no number never passes on as one.
float shownLevel(float level)
{
    if (std::isnan(level))
        return kLevelMin;
    if (std::isinf(level))
        return level > 0 ? kLevelMax : kLevelMin;
    return level;
}

bool isAnalogue(int src)
{
    return src == SrcHighLevel || src == SrcLowLevel;
}

bool isDigital(int src)
{
    return src >= SrcBluetooth && src < kSourceCount;
}

paramfilter &xoverOf(tvam_outchn &c, int fi)
{
    return fi == kFilterHpf ? c.hpf : c.lpf;
}

paramCommand xoverCommand(const tvam_param &p, int ci, int fi)
{
    if (fi == kFilterHpf)
        return {CmdCode_Hpf, payloadHpf(p, ci, kFilterHpf)};
    return {CmdCode_Lpf, payloadLpf(p, ci, kFilterLpf)};
}

paramCommand levelCommand(const tvam_param &p, int ci)
{
    return {CmdCode_OutChnVol, payloadOutChnVol(p, ci)};
}

paramCommand bandCommand(const tvam_param &p, int ci, int b)
{
    return {CmdCode_PeqBand, payloadPeqBand(p, ci, b)};
}

// Link EQ: the partners take the band's switch, frequency, gain and Q (not its type).
void copyBandToTied(tvam_param &p, int ci, int b, QVector<paramCommand> &out)
{
    const paramfilter &s = p.scene.outchn[ci].peq[b];
    for (int i : eqTiedChannels(ci)) {
        paramfilter &d = p.scene.outchn[i].peq[b];
        d.enable = s.enable;
        d.freq = s.freq;
        d.gain = s.gain;
        d.q = s.q;
        out.append(bandCommand(p, i, b));
    }
}

QVector<paramCommand> applyChannel(const edit &e, tvam_param &p, bool links)
{
    QVector<paramCommand> out;
    const int ci = e.channel;
    tvam_outchn &c = p.scene.outchn[ci];
    switch (e.what) {
    case target::Level: {
        const float old = c.volOut;
        c.volOut = e.value;
        // Link X carries the level as a step; each partner stops at the ends of the range.
        for (int i : links ? xTiedChannels(ci) : QVector<int>()) {
            float &level = p.scene.outchn[i].volOut;
            const float moved = std::isfinite(level) ? level + (e.value - shownLevel(old)) : kLevelMin;
            level = std::clamp(moved, kLevelMin, kLevelMax);
            out.append(levelCommand(p, i));
        }
        break;
    }
    case target::Mute:
        c.enable = e.value > 0 ? 0.0f : 1.0f;
        break;
    case target::Phase:
        c.phase = e.value;
        break;
    default: // delay
        c.delay = e.value;
        break;
    }
    out.append(levelCommand(p, ci));
    return out;
}

QVector<paramCommand> applyBand(const edit &e, tvam_param &p, bool links)
{
    QVector<paramCommand> out;
    const int ci = e.channel, b = e.band;
    paramfilter &f = p.scene.outchn[ci].peq[b];
    switch (e.what) {
    case target::BandOn:
        // The switch sends its own band first and the partners after it.
        f.enable = e.value > 0 ? 1.0f : 0.0f;
        out.append(bandCommand(p, ci, b));
        if (links)
            copyBandToTied(p, ci, b, out);
        return out;
    case target::BandGain:
        f.gain = e.value;
        break;
    case target::BandFreq:
        f.freq = e.value;
        break;
    default: // Q
        f.q = e.value;
        break;
    }
    if (links)
        copyBandToTied(p, ci, b, out);
    out.append(bandCommand(p, ci, b));
    return out;
}

QVector<paramCommand> applyXover(const edit &e, tvam_param &p, bool links)
{
    QVector<paramCommand> out;
    const int ci = e.channel, fi = e.filterIndex;
    paramfilter &f = xoverOf(p.scene.outchn[ci], fi);
    if (e.what == target::XoverFreq)
        f.freq = e.value;
    else if (e.what == target::XoverSlope)
        f.enable = e.value;
    else
        f.q = familyCode(int(e.value));
    // Link X: the partners take the slope and the frequency, never the family.
    for (int i : links ? xTiedChannels(ci) : QVector<int>()) {
        paramfilter &d = xoverOf(p.scene.outchn[i], fi);
        d.enable = f.enable;
        d.freq = f.freq;
        out.append(xoverCommand(p, i, fi));
    }
    out.append(xoverCommand(p, ci, fi));
    return out;
}

QVector<paramCommand> applySource(const edit &e, tuningState &s)
{
    QVector<paramCommand> out;
    const int src = int(e.value);
    s.param.sys.inSrc = src;
    out.append({CmdCode_InSource, payloadInSource(s.param)});
    // The main and the sub source stay in different families: a sub source of the chosen family moves
    // to the other family.
    tvam_w5param &w5 = s.w5;
    int sub = -1;
    if (isAnalogue(w5.subSource) && isAnalogue(src))
        sub = kFallbackDigitalSub;
    else if (isDigital(w5.subSource) && isDigital(src))
        sub = kFallbackAnalogueSub;
    if (sub >= 0) {
        w5.subSource = sub;
        if (subInfoSendable(w5))
            out.append({CmdCode_SubInfo, payloadSubInfo(w5)});
    }
    return out;
}
} // namespace

QVector<paramCommand> apply(const edit &e, tuningState *state, bool links)
{
    tvam_param &p = state->param;
    switch (e.what) {
    case target::Level:
    case target::Mute:
    case target::Phase:
    case target::Delay:
        return applyChannel(e, p, links);
    case target::BandGain:
    case target::BandFreq:
    case target::BandQ:
    case target::BandOn:
        return applyBand(e, p, links);
    case target::XoverFreq:
    case target::XoverSlope:
    case target::XoverType:
        return applyXover(e, p, links);
    case target::MasterLevel:
        p.sys.vol_output = e.value;
        break;
    case target::MasterMute:
        p.sys.on_output = e.value > 0 ? 0.0f : 1.0f;
        break;
    case target::Source:
        return applySource(e, *state);
    }
    return {{CmdCode_MainVolume, payloadMainVolume(p)}};
}
} // namespace liveedit
