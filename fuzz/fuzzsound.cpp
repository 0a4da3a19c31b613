#include "fuzzsound.h"

#include "demotuning.h"
#include "dspmath/filtermath.h"
#include "virtualamp.h"

#include <cmath>
#include <cstring>

namespace fuzz {

namespace {

constexpr int kSpeakerPositions = 25; // the router's list, "not used" first
constexpr float kSubGainMax = 1.0f;

float floatOf(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, sizeof(f));
    return f;
}

class check {
public:
    explicit check(QStringList &out) : m_out(out) {}

    void range(const QString &where, float v, float lo, float hi)
    {
        if (!(std::isfinite(v) && v >= lo && v <= hi))
            m_out << QStringLiteral("%1 = %2 (%3 .. %4)")
                         .arg(where)
                         .arg(double(v))
                         .arg(double(lo))
                         .arg(double(hi));
    }
    void flag(const QString &where, float v)
    {
        if (v != 0.0f && v != 1.0f)
            m_out << QStringLiteral("%1 = %2 (0 or 1)").arg(where).arg(double(v));
    }
    void oneOf(const QString &where, float v, std::initializer_list<float> allowed)
    {
        for (float a : allowed)
            if (v == a)
                return;
        m_out << QStringLiteral("%1 = %2 (not one of the editor's values)").arg(where).arg(double(v));
    }
    void finite(const QString &where, float v)
    {
        if (!std::isfinite(v))
            m_out << QStringLiteral("%1 = %2 (no number)").arg(where).arg(double(v));
    }
    void whole(const QString &where, float v, int lo, int hi)
    {
        if (!(std::isfinite(v) && v >= float(lo) && v <= float(hi) && v == std::floor(v)))
            m_out << QStringLiteral("%1 = %2 (whole %3 .. %4)").arg(where).arg(double(v)).arg(lo).arg(hi);
    }
    void index(const QString &where, int v, int lo, int hi)
    {
        if (v < lo || v > hi)
            m_out << QStringLiteral("%1 = %2 (%3 .. %4)").arg(where).arg(v).arg(lo).arg(hi);
    }

private:
    QStringList &m_out;
};

void band(check &c, const QString &at, const paramfilter &f)
{
    c.flag(at + QStringLiteral(".enable"), f.enable);
    c.range(at + QStringLiteral(".freq"), f.freq, kBandFreqMin, kBandFreqMax);
    c.range(at + QStringLiteral(".gain"), f.gain, kBandGainMin, kBandGainMax);
    c.range(at + QStringLiteral(".q"), f.q, kBandQMin, kBandQMax);
    c.oneOf(at + QStringLiteral(".type"), f.type, {0.0f});
}

void crossover(check &c, const QString &at, const paramfilter &f, float type)
{
    c.whole(at + QStringLiteral(".enable"), f.enable, 0, kXoverSlopes);
    c.range(at + QStringLiteral(".freq"), f.freq, kBandFreqMin, kBandFreqMax);
    c.oneOf(at + QStringLiteral(".q"), f.q, {familyCode(0), familyCode(1), familyCode(2)});
    c.oneOf(at + QStringLiteral(".gain"), f.gain, {kXoverGain});
    c.oneOf(at + QStringLiteral(".type"), f.type, {type});
}

bool refuse(QString *why, const QString &text)
{
    *why = text;
    return false;
}

paramfilter filterOf(const ParamPayload &p)
{
    return paramfilter{floatOf(p.words[4]), floatOf(p.words[5]), floatOf(p.words[6]), floatOf(p.words[7]),
                       floatOf(p.words[8])};
}

} // namespace

tuningState demoTuning(uint32_t model)
{
    sim::VirtualAmp amp(kPidWholeImage, model, 0x00010203, true);
    sim::seedDemoTuning(amp);
    tuningState s;
    std::memset(&s, 0, sizeof(s));
    s.param = amp.image();
    s.w5 = amp.w5Param();
    return s;
}

QStringList unsoundFields(const tuningState &state, int outputs)
{
    QStringList out;
    check c(out);
    const tvam_sys &sys = state.param.sys;
    c.range(QStringLiteral("sys.vol_output"), sys.vol_output, kMasterLevelMin, kMasterLevelMax);
    c.flag(QStringLiteral("sys.on_output"), sys.on_output);
    c.finite(QStringLiteral("sys.vol_input"), sys.vol_input);
    c.finite(QStringLiteral("sys.on_input"), sys.on_input);
    c.index(QStringLiteral("sys.inSrc"), sys.inSrc, 0, kSourceCount - 1);
    for (int ci = 0; ci < outputs && ci < kChannelCount; ++ci) {
        const tvam_outchn &ch = state.param.scene.outchn[ci];
        const QString at = QStringLiteral("channel %1 ").arg(ci + 1);
        c.range(at + QStringLiteral("volOut"), ch.volOut, kLevelMin, kLevelMax);
        c.range(at + QStringLiteral("delay"), ch.delay, kDelayMinMs, kDelayMaxMs);
        c.oneOf(at + QStringLiteral("phase"), ch.phase, {float(kPhaseMin), float(kPhaseMax)});
        c.flag(at + QStringLiteral("enable"), ch.enable);
        c.flag(at + QStringLiteral("eq_bypass"), ch.eq_bypass);
        c.index(at + QStringLiteral("channelNameId"), ch.channelNameId, 0, kSpeakerPositions - 1);
        for (int b = 0; b < kPeqBands; ++b)
            band(c, at + QStringLiteral("band %1").arg(b + 1), ch.peq[b]);
        crossover(c, at + QStringLiteral("hpf"), ch.hpf, kHpfType);
        crossover(c, at + QStringLiteral("lpf"), ch.lpf, kLpfType);
        if (sys.inSrc >= 0 && sys.inSrc < kSourceCount) {
            for (int i = 0; i < sourceInputCount(sys.inSrc); ++i) {
                c.range(at + QStringLiteral("input %1 level").arg(i + 1), *inLevelOf(&ch, sys.inSrc, i),
                        kLevelMin, kLevelMax);
                c.flag(at + QStringLiteral("input %1 enable").arg(i + 1), *inEnableOf(&ch, sys.inSrc, i));
            }
        }
    }
    if (subInfoSendable(state.w5)) {
        c.flag(QStringLiteral("w5.subOn"), state.w5.subOn);
        c.index(QStringLiteral("w5.subSource"), state.w5.subSource, 0, kSourceCount - 1);
        c.range(QStringLiteral("w5.subGain"), state.w5.subGain, 0.0f, kSubGainMax);
    }
    return out;
}

bool carriedBy(const QVector<paramCommand> &commands, int outputs, tuningState *state, QString *why)
{
    tvam_param &p = state->param;
    for (const paramCommand &cmd : commands) {
        const ParamPayload &pl = cmd.payload;
        const QString code = QStringLiteral("0x%1").arg(cmd.code, 8, 16, QLatin1Char('0'));
        if (cmd.code == CmdCode_InSource) {
            p.sys.inSrc = int32_t(pl.words[0]);
            continue;
        }
        if (cmd.code == CmdCode_MainVolume) {
            p.sys.vol_input = floatOf(pl.words[0]);
            p.sys.vol_output = floatOf(pl.words[1]);
            p.sys.on_input = floatOf(pl.words[2]);
            p.sys.on_output = floatOf(pl.words[3]);
            continue;
        }
        if (cmd.code == CmdCode_SubInfo) {
            std::memcpy(reinterpret_cast<uint32_t *>(&state->w5) + 1, pl.words, 28);
            continue;
        }
        const int ci = int(pl.words[0]);
        if (ci < 0 || ci >= outputs || ci >= kChannelCount)
            return refuse(
                why, QStringLiteral("command %1 for channel %2 of %3").arg(code).arg(ci + 1).arg(outputs));
        tvam_outchn &ch = p.scene.outchn[ci];
        switch (cmd.code) {
        case CmdCode_OutChnVol:
            ch.volOut = floatOf(pl.words[1]);
            ch.delay = floatOf(pl.words[2]);
            ch.phase = floatOf(pl.words[3]);
            ch.enable = floatOf(pl.words[4]);
            ch.eq_bypass = floatOf(pl.words[5]);
            break;
        case CmdCode_ChannelNameId:
            ch.channelNameId = int32_t(pl.words[1]);
            ch.channelNameExt = int32_t(pl.words[2]);
            break;
        case CmdCode_Hpf:
        case CmdCode_Lpf: {
            const int expected = cmd.code == CmdCode_Hpf ? kFilterHpf : kFilterLpf;
            if (int(pl.words[1]) != expected)
                return refuse(why, QStringLiteral("command %1 for filter %2").arg(code).arg(pl.words[1]));
            (cmd.code == CmdCode_Hpf ? ch.hpf : ch.lpf) = filterOf(pl);
            break;
        }
        case CmdCode_PeqBand:
            if (pl.words[1] >= uint32_t(kPeqBands))
                return refuse(why, QStringLiteral("command %1 for band %2").arg(code).arg(pl.words[1]));
            ch.peq[pl.words[1]] = filterOf(pl);
            break;
        case CmdCode_InEnables: {
            const int src = int(pl.words[5]);
            if (src != p.sys.inSrc || src < 0 || src >= kSourceCount)
                return refuse(why, QStringLiteral("command %1 for source %2").arg(code).arg(src));
            for (int i = 0; i < sourceInputCount(src); ++i) {
                const int bit = src == SrcHighLevel || src == SrcLowLevel ? i : 2 * src + i;
                *inEnableOf(&ch, src, i) = (pl.words[1] >> bit) & 1u ? 1.0f : 0.0f;
            }
            break;
        }
        case CmdCode_InLevel: {
            const int src = int(pl.words[5]), input = int(pl.words[2]);
            if (src != p.sys.inSrc || src < 0 || src >= kSourceCount || input < 0 ||
                input >= sourceInputCount(src))
                return refuse(
                    why, QStringLiteral("command %1 for source %2 input %3").arg(code).arg(src).arg(input));
            *inLevelOf(&ch, src, input) = floatOf(pl.words[3]);
            break;
        }
        default:
            return refuse(why, QStringLiteral("command %1 is no tuning edit").arg(code));
        }
    }
    return true;
}

} // namespace fuzz
