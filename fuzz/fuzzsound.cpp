/*
 * Replays parameter commands onto a tuning and judges tunings by the console's rule. carriedBy()
 * works in list order on one state, so a later command for the same field wins, and a source
 * command decides which input commands are accepted after it. demoTuning() can supply the state to
 * start from, and unsoundFields() turns what soundvalues finds in a state into text.
 */
#include "fuzzsound.h"

#include "demotuning.h"
#include "dspmath/filtermath.h"
#include "tuning/soundvalues.h"
#include "virtualamp.h"

#include <cmath>
#include <cstring>

namespace fuzz {

namespace {

// Takes the bits over unchanged instead of converting the number: 0x3F800000 gives 1.0f, not
// 1065353216.0f.
float floatOf(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, sizeof(f));
    return f;
}

bool refuse(QString *why, const QString &text)
{
    *why = text;
    return false;
}

// Words 4 to 8 hold the filter's values; the address in words 0 and 1 is left for the caller to
// check.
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
    // Bytes the two assignments below do not set are zero, which matters to the seed generator, as
    // it writes the whole struct out.
    std::memset(&s, 0, sizeof(s));
    s.param = amp.image();
    s.w5 = amp.w5Param();
    return s;
}

QStringList unsoundFields(const tuningState &state, int outputs)
{
    // The console's own check, every line of it: a fuzz target must hold what it accepts to exactly the
    // rule the console and the command-line tool apply.
    QStringList out;
    for (const soundvalues::problem &p : soundvalues::tuningProblems(state, outputs))
        out << p.text();
    return out;
}

// Stops at the first command it refuses. What earlier commands wrote stays in the state, so the
// state counts only when the result is true.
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
        // Handled before the channel check because word 0 is a level here: -6.0f is 0xC0C00000,
        // which would read as a negative channel.
        if (cmd.code == CmdCode_MainVolume) {
            p.sys.vol_input = floatOf(pl.words[0]);
            p.sys.vol_output = floatOf(pl.words[1]);
            p.sys.on_input = floatOf(pl.words[2]);
            p.sys.on_output = floatOf(pl.words[3]);
            continue;
        }
        if (cmd.code == CmdCode_SubInfo) {
            // The seven words land behind the record's first word, which keeps the value it had.
            std::memcpy(reinterpret_cast<uint32_t *>(&state->w5) + 1, pl.words, 28);
            continue;
        }
        const int ci = int(pl.words[0]);
        // A word from 0x80000000 up turns negative and is refused here too. The kChannelCount test
        // bounds the array whatever `outputs` says.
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
            // Compared unsigned, so 0xFFFFFFFF is refused rather than becoming index -1.
            if (pl.words[1] >= uint32_t(kPeqBands))
                return refuse(why, QStringLiteral("command %1 for band %2").arg(code).arg(pl.words[1]));
            ch.peq[pl.words[1]] = filterOf(pl);
            break;
        case CmdCode_InEnables: {
            const int src = int(pl.words[5]);
            if (src != p.sys.inSrc || src < 0 || src >= kSourceCount)
                return refuse(why, QStringLiteral("command %1 for source %2").arg(code).arg(src));
            for (int i = 0; i < sourceInputCount(src); ++i) {
                // High and low level inputs count from bit 0; input i of another source n sits at
                // bit 2n + i.
                const int bit = src == SrcHighLevel || src == SrcLowLevel ? i : 2 * src + i;
                *inEnableOf(&ch, src, i) = (pl.words[1] >> bit) & 1u ? 1.0f : 0.0f;
            }
            break;
        }
        case CmdCode_InLevel: {
            const int src = int(pl.words[5]), input = int(pl.words[2]);
            // The source's range is tested before sourceInputCount() gets it.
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
