/*
 * Reads one KEY=VALUE assignment into an edit, checks it against an amplifier model and lists the
 * keys for help. parse() splits the text, ruleOf() finds the rule for the key and fills in
 * channel, band or crossover filter, and readValue() turns the value's text into the float the
 * edit holds. fitsModel() is a second step on a parsed edit, since parse() knows the general
 * limits but no model. The rule tables serve the reading, the error texts and keyHelp() alike, so
 * a new control starts with a row there.
 */
#include "tuning/liveedit.h"

#include "dspmath/filtermath.h"
#include "tuning/echotext.h"
#include "usbctrl/deviceinfo.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace liveedit {

namespace {

// Slopes are typed in dB per octave and held as a count of steps: 24 becomes 4, and 0 is off.
constexpr int kDbPerSlopeStep = 6;

// Decides how a value is read and how it is described: Number takes a whole range, Ends its two
// limits only, Slope a multiple of 6 or "off", the others a name. A new kind needs a case in both
// readValue() and allowedText().
enum class valueKind { Number, Ends, Flag, Slope, Family, SourceName };

// minimum and maximum are consulted for Number and Ends alone; the other kinds are bounded by
// their name tables or by the slope test.
struct rule {
    target what;
    const char *suffix; // the key's last part
    valueKind kind;
    float minimum;
    float maximum;
    const char *unit;
};

// What each control allows: the channel strip (level, mute, phase), the delay window (delay and phase),
// the band editors, the crossover editor, the master volume and mute, the source.
const rule kChannelRules[] = {
    {target::Level, "level", valueKind::Number, kLevelMin, kLevelMax, "dB"},
    {target::Mute, "mute", valueKind::Flag, 0, 1, ""},
    // The phase button and the delay window's spin box know two phases only, the ends of the range.
    {target::Phase, "phase", valueKind::Ends, float(kPhaseMin), float(kPhaseMax), "degrees"},
    {target::Delay, "delay", valueKind::Number, kDelayMinMs, kDelayMaxMs, "ms"},
};
const rule kBandRules[] = {
    {target::BandGain, "gain", valueKind::Number, kBandGainMin, kBandGainMax, "dB"},
    {target::BandFreq, "freq", valueKind::Number, kBandFreqMin, kBandFreqMax, "Hz"},
    {target::BandQ, "q", valueKind::Number, kBandQMin, kBandQMax, ""},
    {target::BandOn, "on", valueKind::Flag, 0, 1, ""},
};
const rule kXoverRules[] = {
    {target::XoverFreq, "freq", valueKind::Number, kBandFreqMin, kBandFreqMax, "Hz"},
    {target::XoverSlope, "slope", valueKind::Slope, 0, float(kXoverSlopes), ""},
    {target::XoverType, "type", valueKind::Family, 0, float(kXoverFamilies - 1), ""},
};
const rule kMasterRules[] = {
    {target::MasterLevel, "level", valueKind::Number, kMasterLevelMin, kMasterLevelMax, "dB"},
    {target::MasterMute, "mute", valueKind::Flag, 0, 1, ""},
};
const rule kSourceRule{target::Source, "source", valueKind::SourceName, 0, float(kSourceCount - 1), ""};

// The part after the dot is letters only, so "ch3.band5.gain" does not match here and needs its
// own pattern.
const QRegularExpression kChannelKey(QStringLiteral("^ch(\\d+)\\.([a-z]+)$"),
                                     QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kBandKey(QStringLiteral("^ch(\\d+)\\.band(\\d+)\\.([a-z]+)$"),
                                  QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kXoverKey(QStringLiteral("^ch(\\d+)\\.(hpf|lpf)\\.([a-z]+)$"),
                                   QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kMasterKey(QStringLiteral("^master\\.([a-z]+)$"),
                                    QRegularExpression::CaseInsensitiveOption);

struct named {
    const char *name;
    int value;
};
const named kFlagNames[] = {{"on", 1},  {"off", 0}, {"true", 1}, {"false", 0},
                            {"yes", 1}, {"no", 0},  {"1", 1},    {"0", 0}};
// The crossover editor's family captions are taken too.
const named kFamilyNames[] = {{"butterworth", 0}, {"butter_w", 0},    {"bessel", 1},
                              {"linkwitz", 2},    {"linkw-rilay", 2}, {"linkwitz-riley", 2}};
// Two names share SrcLowLevel. sourceName() takes the first row that fits, so "low" must stay
// ahead of "aux".
const named kSourceNames[] = {{"high", SrcHighLevel},      {"low", SrcLowLevel},    {"aux", SrcLowLevel},
                              {"bluetooth", SrcBluetooth}, {"optical", SrcOptical}, {"player", SrcPlayer}};

// Null means that the key's last part is not in this table; parse() then reports an unknown key.
template <size_t N> const rule *ruleNamed(const rule (&rules)[N], const QString &suffix)
{
    for (const rule &r : rules)
        if (suffix.compare(QLatin1String(r.suffix), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

template <size_t N> bool lookUp(const named (&names)[N], const QString &text, int *value)
{
    for (const named &n : names) {
        if (text.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            *value = n.value;
            return true;
        }
    }
    return false;
}

// The number a script writes; a decimal comma is read as the console's number boxes read it.
bool readNumber(QString text, double *value)
{
    // No comma can group thousands here: "1,5" is 1.5, "1,000" is 1, and "1,000.5" fails because
    // it ends up with two points.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // The C locale makes the result independent of the system's settings, and the finite test
    // below keeps infinities and NaN out.
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QString numberText(float v)
{
    return QString::number(double(v));
}

QString allowedText(const rule &r)
{
    // The space belongs to the unit, so a value without a unit gets no trailing space.
    const QString unit = *r.unit ? QLatin1Char(' ') + QLatin1String(r.unit) : QString();
    switch (r.kind) {
    case valueKind::Number:
        return QStringLiteral("a number from %1 to %2%3")
            .arg(numberText(r.minimum), numberText(r.maximum), unit);
    case valueKind::Ends:
        return QStringLiteral("%1 or %2%3").arg(numberText(r.minimum), numberText(r.maximum), unit);
    case valueKind::Flag:
        return QStringLiteral("on or off");
    // Written out, not built from kXoverSlopes, so this list must follow when that constant or the
    // step changes.
    case valueKind::Slope:
        return QStringLiteral("off or 6, 12, 18, 24, 30, 36, 42, 48 (dB per octave)");
    case valueKind::Family:
        return QStringLiteral("butterworth, bessel or linkwitz");
    case valueKind::SourceName:
        return QStringLiteral("high, low (aux), bluetooth, optical or player");
    }
    return QString();
}

// value is written only when true is returned. Names and slopes return from within their case;
// Number and Ends go on to the range test at the end.
bool readValue(const rule &r, const QString &text, float *value)
{
    int n = 0;
    double v = 0;
    switch (r.kind) {
    case valueKind::Flag:
        if (!lookUp(kFlagNames, text, &n))
            return false;
        *value = float(n);
        return true;
    case valueKind::Family:
        if (!lookUp(kFamilyNames, text, &n))
            return false;
        *value = float(n);
        return true;
    case valueKind::SourceName:
        if (!lookUp(kSourceNames, text, &n))
            return false;
        *value = float(n);
        return true;
    case valueKind::Slope:
        if (text.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
            *value = 0;
            return true;
        }
        // Takes whole multiples of 6 from 0 up to the steepest slope: 24 gives 24 / 6 = 4, while
        // 20 leaves a remainder of 2 and 12.5 is not whole.
        if (!readNumber(text, &v) || v != std::floor(v) || std::fmod(v, kDbPerSlopeStep) != 0 || v < 0 ||
            v > kXoverSlopes * kDbPerSlopeStep)
            return false;
        *value = float(v / kDbPerSlopeStep);
        return true;
    case valueKind::Ends:
        if (!readNumber(text, &v) || (float(v) != r.minimum && float(v) != r.maximum))
            return false;
        break;
    case valueKind::Number:
        if (!readNumber(text, &v))
            return false;
        break;
    }
    // Judged as the record will hold it: "0.1" is the float the Q editor's limit is.
    const float f = float(v);
    if (!(f >= r.minimum && f <= r.maximum))
        return false;
    *value = f;
    return true;
}

// Which rule a key names, and its channel and band.
const rule *ruleOf(const QString &key, edit *e)
{
    // Keys count from 1, the edit from 0: "ch3.band5.gain" gives channel 2 and band 4. "ch0" gives
    // -1, and so does a number too large for toInt(), which then returns 0; parse() refuses both.
    QRegularExpressionMatch m = kBandKey.match(key);
    if (m.hasMatch()) {
        e->channel = m.captured(1).toInt() - 1;
        e->band = m.captured(2).toInt() - 1;
        // The channel and band are filled in even if the suffix is unknown and null comes back;
        // parse() then drops the edit.
        return ruleNamed(kBandRules, m.captured(3));
    }
    m = kXoverKey.match(key);
    if (m.hasMatch()) {
        e->channel = m.captured(1).toInt() - 1;
        // The pattern admits no third word, so whatever is not hpf is lpf.
        e->filterIndex =
            m.captured(2).compare(QLatin1String("hpf"), Qt::CaseInsensitive) == 0 ? kFilterHpf : kFilterLpf;
        return ruleNamed(kXoverRules, m.captured(3));
    }
    m = kChannelKey.match(key);
    if (m.hasMatch()) {
        e->channel = m.captured(1).toInt() - 1;
        return ruleNamed(kChannelRules, m.captured(2));
    }
    m = kMasterKey.match(key);
    if (m.hasMatch())
        return ruleNamed(kMasterRules, m.captured(1));
    if (key.compare(QLatin1String(kSourceRule.suffix), Qt::CaseInsensitive) == 0)
        return &kSourceRule;
    return nullptr;
}

QString sourceName(int src, uint32_t modelId)
{
    // Models with the aux feature have this input listed as aux, a name that parse() takes as
    // well.
    if (src == SrcLowLevel && modelFacts(modelId).has(FeatureAux))
        return QStringLiteral("aux");
    for (const named &n : kSourceNames)
        if (n.value == src)
            return QLatin1String(n.name);
    return QString::number(src);
}

bool isChannelTarget(target t)
{
    // Defined by exception: a new target counts as a channel's until it is excluded here, and
    // parse() would demand a channel number for it.
    return t != target::MasterLevel && t != target::MasterMute && t != target::Source;
}

bool isBandTarget(target t)
{
    return t == target::BandGain || t == target::BandFreq || t == target::BandQ || t == target::BandOn;
}

} // namespace

bool parse(const QString &assignment, edit *out, QString *why)
{
    const int eq = assignment.indexOf(QLatin1Char('='));
    // Covers a missing '=' (-1) and an empty key (0). The split is at the first '=', so a later
    // one belongs to the value.
    if (eq <= 0) {
        *why = QStringLiteral("'%1' is no KEY=VALUE").arg(echoText(assignment));
        return false;
    }
    edit e;
    e.key = assignment.left(eq).trimmed();
    const QString text = assignment.mid(eq + 1).trimmed();
    const rule *r = ruleOf(e.key, &e);
    if (!r) {
        *why = QStringLiteral("unknown key '%1'").arg(echoText(e.key));
        return false;
    }
    if (isChannelTarget(r->what) && (e.channel < 0 || e.channel >= kChannelCount)) {
        *why = QStringLiteral("%1: channels are 1 .. %2").arg(echoText(e.key)).arg(kChannelCount);
        return false;
    }
    if (isBandTarget(r->what) && (e.band < 0 || e.band >= kPeqBands)) {
        *why = QStringLiteral("%1: bands are 1 .. %2").arg(echoText(e.key)).arg(kPeqBands);
        return false;
    }
    e.what = r->what;
    // The three-argument arg() fills its places in one go, so a "%3" in the typed value is not
    // taken for a placeholder. On this failure, as on those above, out stays untouched.
    if (!readValue(*r, text, &e.value)) {
        *why = QStringLiteral("%1 cannot be '%2': it takes %3")
                   .arg(echoText(e.key), echoText(text), allowedText(*r));
        return false;
    }
    *out = e;
    return true;
}

bool fitsModel(const edit &e, uint32_t modelId, QString *why)
{
    // parse() lets through channels up to kChannelCount, but a model may have fewer outputs: with
    // 8 of them, ch9 has index 8 and is refused.
    const int outputs = outputChannelCountOf(modelId);
    if (e.channel >= outputs) {
        *why = QStringLiteral("%1: the amplifier has channels 1 .. %2").arg(echoText(e.key)).arg(outputs);
        return false;
    }
    if (e.what == target::Source) {
        // A source edit holds a small whole number as a float, so the cast to int below gives back
        // the exact source.
        const QVector<int> offered = inputSourcesOf(modelId);
        if (!offered.contains(int(e.value))) {
            QStringList names;
            for (int src : offered)
                names << sourceName(src, modelId);
            *why = QStringLiteral("%1: the amplifier offers %2")
                       .arg(echoText(e.key), names.join(QStringLiteral(", ")));
            return false;
        }
    }
    return true;
}

QStringList keyHelp()
{
    QStringList lines;
    auto add = [&lines](const QString &key, const rule &r) {
        // The negative width pads on the right: "chN.level" has 9 characters and gets 13 spaces,
        // which lines up the second column.
        lines << QStringLiteral("%1  %2").arg(key, -22).arg(allowedText(r));
    };
    for (const rule &r : kChannelRules)
        add(QStringLiteral("chN.") + QLatin1String(r.suffix), r);
    for (const rule &r : kBandRules)
        add(QStringLiteral("chN.bandB.") + QLatin1String(r.suffix), r);
    for (const rule &r : kXoverRules)
        add(QStringLiteral("chN.hpf|lpf.") + QLatin1String(r.suffix), r);
    for (const rule &r : kMasterRules)
        add(QStringLiteral("master.") + QLatin1String(r.suffix), r);
    add(QStringLiteral("source"), kSourceRule);
    return lines;
}

} // namespace liveedit
