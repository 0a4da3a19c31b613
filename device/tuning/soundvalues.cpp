/*
 * Compares the words of tuning records with fixed ranges and lists, and returns a problem for each
 * word that falls outside. The entry points build a collector over an output list, set its current
 * place and pass records to the record functions, which call the collector's rule checks. A
 * command is decoded from its payload words first and then takes the same record functions, so
 * both routes share their limits. The place is shared state: whoever sets a filter or mixer input
 * clears it again, and the channel must be set before a channel's words are checked. One further
 * function rewrites fixed filter words instead of reporting them.
 */
#include "tuning/soundvalues.h"

#include "dspmath/filtermath.h"
#include "tuning/listedlines.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace soundvalues {

namespace {

constexpr float kFlagOff = 0.0f;
constexpr float kFlagOn = 1.0f;
constexpr float kBandType = 0.0f; // peaking: the only band the graph draws and writes
constexpr int kMaxFloatDigits = 9;
// Indexed by source number, so the order here decides the name a problem line shows: source 2
// prints as "bluetooth".
const char *const kSourceNames[kSourceCount] = {"high", "low", "bluetooth", "optical", "player"};

// Takes the word's bits as a float and does not convert its number: 0x3f800000 gives 1.0, not
// 1065353216.
float floatOf(uint32_t word)
{
    float f;
    std::memcpy(&f, &word, sizeof(f));
    return f;
}

// Bitwise on purpose: 0.0 and -0.0 differ here although == calls them equal, and a NaN matches
// itself when its bits are the same.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Collects the problems of one place (preset, channel, filter, mixer input) at a time.
class collector {
public:
    // Keeps a reference to the caller's list, which must outlive the collector. Several collectors
    // may append to one list in turn.
    explicit collector(QVector<problem> &out) : m_out(out) {}

    problem at; // the place the next findings belong to

    void range(const char *field, float v, float lo, float hi)
    {
        // Written as a negated "inside" test because every comparison with NaN is false: `v < lo
        // || v > hi` would let a NaN pass.
        if (!(v >= lo && v <= hi))
            add(field, double(v), {allowedKind::Range, double(lo), double(hi), {}});
    }
    void whole(const char *field, double v, int lo, int hi)
    {
        // The same negated form reports NaN, the bounds catch both infinities, and the floor test
        // catches fractions such as 2.5.
        if (!(v >= lo && v <= hi && v == std::floor(v)))
            add(field, v, {allowedKind::Whole, double(lo), double(hi), {}});
    }
    void oneOf(const QString &field, float v, const QVector<float> &values)
    {
        // Exact comparison without tolerance. -0.0 passes where 0 is listed, and a NaN equals no
        // entry, so it is reported.
        for (float a : values)
            if (v == a)
                return;
        allowed rule{allowedKind::OneOf, 0, 0, {}};
        for (float a : values)
            rule.values.append(double(a));
        add(field, double(v), rule);
    }
    void finite(const char *field, float v)
    {
        if (!std::isfinite(v))
            add(field, double(v), {allowedKind::Finite, 0, 0, {}});
    }
    void add(const QString &field, double v, const allowed &rule)
    {
        // A copy of the current place, so moving `at` on afterwards does not change problems
        // already in the list.
        problem p = at;
        p.field = field;
        p.value = v;
        p.rule = rule;
        m_out.append(p);
    }

private:
    QVector<problem> &m_out;
};

// ---- the editors' ranges, one function per record a command carries --------------------------------

// The channel strip and the delay window: level, delay, phase button or spin box, mute, EQ bypass.
void levelRecord(collector &c, float volOut, float delay, float phase, float enable, float bypass)
{
    c.range("volOut", volOut, kLevelMin, kLevelMax);
    c.range("delay", delay, kDelayMinMs, kDelayMaxMs);
    c.oneOf(QStringLiteral("phase"), phase, {float(kPhaseMin), float(kPhaseMax)});
    c.oneOf(QStringLiteral("enable"), enable, {kFlagOff, kFlagOn});
    c.oneOf(QStringLiteral("eq_bypass"), bypass, {kFlagOff, kFlagOn});
}

// The router's speaker-position list.
void speakerPosition(collector &c, int32_t id)
{
    c.whole("channelNameId", double(id), 0, kSpeakerPositions - 1);
}

// The band editors and the graph: switch, frequency, gain, Q, and the peaking type.
void band(collector &c, const paramfilter &f)
{
    c.oneOf(QStringLiteral("enable"), f.enable, {kFlagOff, kFlagOn});
    c.range("freq", f.freq, kBandFreqMin, kBandFreqMax);
    c.range("gain", f.gain, kBandGainMin, kBandGainMax);
    c.range("q", f.q, kBandQMin, kBandQMax);
    c.oneOf(QStringLiteral("type"), f.type, {kBandType});
}

// The crossover editor and the graph: slope list, frequency, family list, and the fixed gain and type.
void crossover(collector &c, const paramfilter &f, int fi)
{
    // Here `enable` is a slope number and not a switch. Both ends are allowed, so kXoverSlopes + 1
    // values pass.
    c.whole("enable", double(f.enable), 0, kXoverSlopes);
    c.range("freq", f.freq, kBandFreqMin, kBandFreqMax);
    c.oneOf(QStringLiteral("gain"), f.gain, {kXoverGain});
    QVector<float> families;
    // The codes are added in family order because familyCodesText later pairs the value at index n
    // with the name at index n.
    for (int family = 0; family < kXoverFamilies; ++family)
        families.append(familyCode(family));
    c.oneOf(QStringLiteral("q"), f.q, families);
    // The type must fit the slot: a low-pass type in the high-pass slot is reported, even though
    // it is valid in the other one.
    c.oneOf(QStringLiteral("type"), f.type, {fi == kFilterHpf ? kHpfType : kLpfType});
}

// The filter a record of a channel is, band or crossover, at its place.
void filter(collector &c, const paramfilter &f, int fi)
{
    c.at.filter = fi;
    if (fi == kFilterHpf || fi == kFilterLpf)
        crossover(c, f, fi);
    else
        band(c, f);
    // Without this reset, later findings for the same channel, such as its mixer inputs, would be
    // printed as belonging to this filter.
    c.at.filter = -1;
}

// The router's cells and the strip's input boxes: a level of -40 .. 0 dB, a switch on or off.
void mixerInput(collector &c, int source, int input, const float *level, const float *flag)
{
    c.at.source = source;
    c.at.input = input;
    // A null pointer means that the caller has no such value to check: the input level command
    // passes a level but no switch.
    if (level)
        c.range("inLevels", *level, kLevelMin, kLevelMax);
    if (flag)
        c.oneOf(QStringLiteral("inEnables"), *flag, {kFlagOff, kFlagOn});
    c.at.source = -1;
    c.at.input = -1;
}

// The master volume control and its mute; the input volume words are carried, never edited.
void masterRecord(collector &c, float volInput, float volOutput, float onInput, float onOutput)
{
    c.finite("vol_input", volInput);
    c.range("vol_output", volOutput, kMasterLevelMin, kMasterLevelMax);
    c.finite("on_input", onInput);
    c.oneOf(QStringLiteral("on_output"), onOutput, {kFlagOff, kFlagOn});
}

void sourceWord(collector &c, const char *field, int32_t source)
{
    c.whole(field, double(source), 0, kSourceCount - 1);
}

// The top bar's sub lists: a source, and a gain item that is "OFF" (0, switched off) or a gain that
// switches the sub output on.
void subRecord(collector &c, float subOn, int32_t subSource, float subGain)
{
    sourceWord(c, "subSource", subSource);
    QVector<float> gains(std::begin(kSubGainSteps), std::end(kSubGainSteps));
    c.oneOf(QStringLiteral("subGain"), subGain, gains);
    // A listed gain fixes the switch: the first step demands subOn 0, any other step demands 1.
    // With an unlisted gain, already reported above, there is nothing to derive the switch from,
    // so either switch value passes.
    if (gains.contains(subGain))
        c.oneOf(QStringLiteral("subOn"), subOn, {subGain == kSubGainSteps[0] ? kFlagOff : kFlagOn});
    else
        c.oneOf(QStringLiteral("subOn"), subOn, {kFlagOff, kFlagOn});
}

// Expects the caller to have set `at.channel`. The record's reserved words and channelNameExt are
// not looked at here; scriptProblems compares the latter with the held tuning.
void channelRecord(collector &c, const tvam_outchn &chn)
{
    levelRecord(c, chn.volOut, chn.delay, chn.phase, chn.enable, chn.eq_bypass);
    speakerPosition(c, chn.channelNameId);
    for (int b = 0; b < kPeqBands; ++b)
        filter(c, chn.peq[b], b);
    filter(c, chn.hpf, kFilterHpf);
    filter(c, chn.lpf, kFilterLpf);
    // The number of inputs differs between sources, so the inner limit is asked for each source.
    for (int s = 0; s < kSourceCount; ++s)
        for (int i = 0; i < sourceInputCount(s); ++i)
            mixerInput(c, s, i, inLevelOf(&chn, s, i), inEnableOf(&chn, s, i));
}

// ---- commands ----------------------------------------------------------------------------------------

paramfilter filterOf(const uint32_t *words)
{
    // Reads five words in a row as the filter's enable, freq, gain, q and type. The pointer must
    // have that many words behind it.
    return {floatOf(words[0]), floatOf(words[1]), floatOf(words[2]), floatOf(words[3]), floatOf(words[4])};
}

// The channel a command addresses, and for a filter command its filter index, as the payload says.
void address(collector &c, const uint32_t *w, int firstFilter, int lastFilter)
{
    const int32_t ci = int32_t(w[0]);
    c.whole("channel", double(ci), 0, kChannelCount - 1);
    // An index out of range is reported by its value but not taken as a place. A payload channel
    // of 12 gives "channel is 12, allowed 0 .. 11" and no "channel 13" in front.
    c.at.channel = ci >= 0 && ci < kChannelCount ? ci : -1;
    // A negative firstFilter marks a command without a filter index. Its w[1] holds something
    // else, such as the level in the channel volume command, and must not be read as an index.
    if (firstFilter < 0)
        return;
    const int32_t fi = int32_t(w[1]);
    c.whole("filter", double(fi), firstFilter, lastFilter);
}

// Each case knows where its command keeps its words; the limits themselves are in the record
// functions. The place may still name the command's channel on return, so a caller that goes on
// with the same collector has to reset it.
void commandInto(collector &c, const paramCommand &command)
{
    const uint32_t *w = command.payload.words;
    switch (command.code) {
    case CmdCode_MainVolume:
        masterRecord(c, floatOf(w[0]), floatOf(w[1]), floatOf(w[2]), floatOf(w[3]));
        break;
    case CmdCode_InSource:
        sourceWord(c, "inSrc", int32_t(w[0]));
        break;
    case CmdCode_OutChnVol:
        address(c, w, -1, -1);
        levelRecord(c, floatOf(w[1]), floatOf(w[2]), floatOf(w[3]), floatOf(w[4]), floatOf(w[5]));
        break;
    case CmdCode_ChannelNameId:
        address(c, w, -1, -1);
        speakerPosition(c, int32_t(w[1]));
        break;
    case CmdCode_PeqBand:
    case CmdCode_Hpf:
    case CmdCode_Lpf: {
        // -1 stands for "an equalizer band", whose index is in the payload. For a crossover the
        // command code itself fixes the index.
        const int fi = command.code == CmdCode_Hpf   ? kFilterHpf
                       : command.code == CmdCode_Lpf ? kFilterLpf
                                                     : -1;
        // A crossover command gets a range of one index, so its w[1] must agree with its code. A
        // band command may name any band.
        address(c, w, fi < 0 ? 0 : fi, fi < 0 ? kPeqBands - 1 : fi);
        // The filter's values start at w[4]. The clamp keeps a band command under the band rules
        // even when its index is wrong: an index equal to kFilterHpf would otherwise be checked as
        // a crossover. Address has already reported the bad index, and the values are then listed
        // under the nearest band.
        filter(c, filterOf(&w[4]), fi < 0 ? std::clamp(int32_t(w[1]), 0, kPeqBands - 1) : fi);
        break;
    }
    case CmdCode_InEnables:
        // The switches travel as a mask built from them: only the source it addresses can be wrong.
        address(c, w, -1, -1);
        sourceWord(c, "inSrc", int32_t(w[5]));
        break;
    case CmdCode_InLevel: {
        address(c, w, -1, -1);
        const int32_t source = int32_t(w[5]);
        sourceWord(c, "inSrc", source);
        const float level = floatOf(w[3]);
        // A source out of range, reported just above, becomes -1, so that problem::text names no
        // mixer input instead of looking up a name that does not exist.
        mixerInput(c, source >= 0 && source < kSourceCount ? source : -1, int32_t(w[2]), &level, nullptr);
        break;
    }
    case CmdCode_SubInfo:
        subRecord(c, floatOf(w[0]), int32_t(w[1]), floatOf(w[2]));
        break;
    // Other command codes add no problem: nothing in their payload is checked.
    default:
        break;
    }
}

} // namespace

QString valueText(double v)
{
    // NaN and infinity are settled first, so the tests below see finite numbers. A NaN would fail
    // the read-back comparison at every length because it does not equal itself.
    if (std::isnan(v))
        return QStringLiteral("nan");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Whole numbers are written out: 20000 stays "20000", where the loop below would stop at
    // "2e+04". It also keeps every digit of a 32-bit reserved word such as 4294967295, which a
    // float cannot hold exactly.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(v, 'f', 0);
    // The fewest digits that give the float back, as the record holds it.
    for (int digits = 1; digits < kMaxFloatDigits; ++digits) {
        // The float nearest 0.1 is 0.10000000149011612 as a double. One digit gives "0.1", which
        // reads back as the same float, so "0.1" is returned.
        const QString t = QString::number(v, 'g', digits);
        if (float(t.toDouble()) == float(v))
            return t;
    }
    // No test is needed at this length: nine significant digits identify any float.
    return QString::number(v, 'g', kMaxFloatDigits);
}

namespace {

// A crossover's q holds its family: the codes are named by the editor's list.
QString familyCodesText(const allowed &a)
{
    QStringList codes;
    // Bounded by both lists, so neither the values nor the names are indexed past their end.
    for (int family = 0; family < a.values.size() && family < kXoverFamilies; ++family)
        codes << QStringLiteral("%1 (%2)").arg(valueText(a.values[family]),
                                               QLatin1String(kXoverFamilyNames[family]));
    return QStringLiteral("one of %1").arg(codes.join(QStringLiteral(", ")));
}

QString allowedText(const allowed &a)
{
    switch (a.kind) {
    case allowedKind::Range:
        return QStringLiteral("%1 .. %2").arg(valueText(a.lo), valueText(a.hi));
    case allowedKind::Whole:
        return QStringLiteral("a whole number from %1 to %2").arg(valueText(a.lo), valueText(a.hi));
    case allowedKind::OneOf: {
        QStringList values;
        for (double v : a.values)
            values << valueText(v);
        // A single allowed value stands alone: "allowed 0" and not "allowed one of 0".
        return values.size() == 1 ? values.first()
                                  : QStringLiteral("one of %1").arg(values.join(QStringLiteral(", ")));
    }
    case allowedKind::Finite:
        break;
    }
    // Reached by Finite, which breaks out of the switch.
    return QStringLiteral("a finite number");
}

} // namespace

// Builds the place from the general to the particular, then the finding. Indexes count from 0
// inside and from 1 in the text: channel 2, source 1, input 0 with an inLevels of 3 gives "channel
// 3, low input 1: inLevels is 3, allowed -40 .. 0".
QString problem::text() const
{
    QStringList place;
    if (preset >= 0)
        place << QStringLiteral("preset %1").arg(preset + 1);
    // Without a channel, the field's name decides between the sub output and the system block. A
    // bad channel index belongs to neither and gets no place, so new sub-output fields must keep
    // the "sub" or "reserved" prefix to be placed correctly.
    if (channel >= 0)
        place << QStringLiteral("channel %1").arg(channel + 1);
    else if (field.startsWith(QLatin1String("sub")) || field.startsWith(QLatin1String("reserved")))
        place << QStringLiteral("sub output");
    else if (field != QLatin1String("channel"))
        place << QStringLiteral("system");
    // The two crossover indexes are tested before the general case, since they are not negative
    // either and would otherwise be printed as bands.
    if (filter == kFilterHpf)
        place << QStringLiteral("high-pass");
    else if (filter == kFilterLpf)
        place << QStringLiteral("low-pass");
    else if (filter >= 0)
        place << QStringLiteral("band %1").arg(filter + 1);
    if (source >= 0 && source < kSourceCount)
        place << QStringLiteral("%1 input %2").arg(QLatin1String(kSourceNames[source])).arg(input + 1);
    // The field name "q" alone is not enough: in a band it is a real Q with a range, in a
    // crossover it is a family code.
    const bool family = (filter == kFilterHpf || filter == kFilterLpf) && field == QLatin1String("q");
    const QString what =
        QStringLiteral("%1 is %2, allowed %3")
            .arg(field, valueText(value), family ? familyCodesText(rule) : allowedText(rule));
    return place.isEmpty() ? what : place.join(QStringLiteral(", ")) + QStringLiteral(": ") + what;
}

QVector<problem> sceneProblems(const tvam_scene &scene, int preset)
{
    QVector<problem> out;
    collector c(out);
    c.at.preset = preset;
    for (int ci = 0; ci < kChannelCount; ++ci) {
        c.at.channel = ci;
        channelRecord(c, scene.outchn[ci]);
    }
    return out;
}

QVector<problem> tuningProblems(const tuningState &state, int channels)
{
    QVector<problem> out;
    collector c(out);
    const tvam_sys &sys = state.param.sys;
    masterRecord(c, sys.vol_input, sys.vol_output, sys.on_input, sys.on_output);
    sourceWord(c, "inSrc", sys.inSrc);
    // The clamp keeps the loop inside the channel array whatever count the caller passes; a
    // negative count checks no channel.
    for (int ci = 0; ci < std::clamp(channels, 0, kChannelCount); ++ci) {
        c.at.channel = ci;
        channelRecord(c, state.param.scene.outchn[ci]);
    }
    // problem::text looks at the channel before the "sub" prefix, so a channel left over from the
    // loop would be named for the sub output's problems.
    c.at.channel = -1;
    if (subInfoSendable(state.w5))
        subRecord(c, state.w5.subOn, state.w5.subSource, state.w5.subGain);
    return out;
}

QVector<problem> commandProblems(const paramCommand &command)
{
    QVector<problem> out;
    collector c(out);
    commandInto(c, command);
    return out;
}

QVector<problem> commandProblems(const QVector<paramCommand> &commands)
{
    QVector<problem> out;
    for (const paramCommand &command : commands) {
        // A fresh collector for each command starts with an empty place. With a shared one, a
        // master volume command after a channel command would be reported under that channel.
        collector c(out);
        commandInto(c, command);
    }
    return out;
}

QVector<problem> scriptProblems(const tuningState &held, const tuningState &wanted, int channels)
{
    QVector<problem> out;
    collector c(out);
    // Goes through the differences alone, so an unsound value that the amplifier already holds and
    // the script leaves unchanged is not reported unless a command for another change carries it.
    for (const tuningUnit &unit : tuningDifferences(held, wanted, channels)) {
        commandInto(c, commandFor(unit, wanted));
        // Clears the channel that the command's check may have set, both for the findings below
        // and for the next unit.
        c.at = problem();
        if (unit.kind == tuningUnitKind::ChannelName) {
            const int32_t was = held.param.scene.outchn[unit.channel].channelNameExt;
            const int32_t asked = wanted.param.scene.outchn[unit.channel].channelNameExt;
            c.at.channel = unit.channel;
            // The held value is given as the one allowed value. Held 0 and asked 7 reads
            // "channelNameExt is 7, allowed 0".
            if (asked != was)
                c.add(QStringLiteral("channelNameExt"), double(asked),
                      {allowedKind::OneOf, 0, 0, {double(was)}});
            c.at.channel = -1;
        } else if (unit.kind == tuningUnitKind::SubInfo) {
            // Compared as integers, so any changed bit counts. The field name begins with
            // "reserved", which makes problem::text place it under the sub output.
            for (int i = 0; i < int(std::size(held.w5.reserved4)); ++i) {
                const uint32_t was = held.w5.reserved4[i];
                const uint32_t asked = wanted.w5.reserved4[i];
                if (asked != was)
                    c.add(QStringLiteral("reserved4[%1]").arg(i), double(asked),
                          {allowedKind::OneOf, 0, 0, {double(was)}});
            }
        }
    }
    return out;
}

QStringList textLines(const QVector<problem> &problems)
{
    QStringList lines;
    for (const problem &p : problems)
        lines << p.text();
    return listedlines::cut(lines, listedlines::moreInEnglish());
}

int repairDrawnValues(tvam_scene *scene)
{
    int changed = 0;
    // The bitwise test also replaces and counts a -0.0 where 0.0 is drawn, which == would miss.
    // Non-finite words are left alone, so the later check still finds them.
    auto set = [&changed](float &word, float drawn) {
        if (std::isfinite(word) && !sameBits(word, drawn)) {
            word = drawn;
            ++changed;
        }
    };
    // Goes through every channel and band, used or not. The scene pointer must not be null. A
    // second run over the same scene returns 0, since each finite word already has its drawn
    // value.
    for (tvam_outchn &chn : scene->outchn) {
        for (paramfilter &b : chn.peq)
            set(b.type, kBandType);
        set(chn.hpf.gain, kXoverGain);
        set(chn.hpf.type, kHpfType);
        set(chn.lpf.gain, kXoverGain);
        set(chn.lpf.type, kLpfType);
    }
    return changed;
}

} // namespace soundvalues
