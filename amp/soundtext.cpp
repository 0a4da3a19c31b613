/*
 * Turns problems found in sound values into translated text for a warning box. `tellRefused` sets
 * a heading above the lines, `lines` makes one line per problem and passes the list through
 * `listedlines::cut`, and `line` fills one translated template with four parts: the place, the
 * field's caption, the value found and what is allowed. No text is cached: wording is looked up by
 * key at each call, and a source's name also depends on `HasAuxInput`.
 */
#include "soundtext.h"

#include "dialogs.h"
#include "dspmath/filtermath.h"
#include "languagetables.h"
#include "tuning/listedlines.h"
#include "usbctrl/deviceinfo.h"

namespace soundtext {

namespace {

// Indexed by source number, so the order here must match the source codes.
const char *const kSourceKeys[kSourceCount] = {"high", "low", "bluetooth", "optical", "player"};

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

bool isCrossover(int filter)
{
    return filter == kFilterHpf || filter == kFilterLpf;
}

// As the top bar names a source: source 1 is "aux" on the models that have one.
QString sourceName(int source)
{
    if (source == SrcLowLevel && HasAuxInput())
        return lang("aux");
    // A number outside the table is shown as it is, since a refused value may itself be the
    // source.
    return source >= 0 && source < kSourceCount ? lang(kSourceKeys[source]) : QString::number(source);
}

// Builds the place from the widest part to the narrowest. Indexes count from 0 and are shown from
// 1, and a negative one means that part does not apply: preset 2, channel 0, filter 4 with no
// source gives preset 3, channel 1, band 5.
QString place(const soundvalues::problem &p)
{
    QStringList parts;
    if (p.preset >= 0)
        parts << lang("sound.preset").arg(p.preset + 1);
    // Without a channel the field's name decides between the sub and the system; a problem with
    // the field "channel" itself gets neither.
    if (p.channel >= 0)
        parts << lang("sound.channel").arg(p.channel + 1);
    else if (p.field.startsWith(QLatin1String("sub")) || p.field.startsWith(QLatin1String("reserved")))
        parts << lang("check.sub");
    else if (p.field != QLatin1String("channel"))
        parts << lang("check.system");
    // The crossovers are tested before the general case, which would otherwise number them as
    // bands.
    if (p.filter == kFilterHpf)
        parts << lang("check.hpf");
    else if (p.filter == kFilterLpf)
        parts << lang("check.lpf");
    else if (p.filter >= 0)
        parts << lang("check.band").arg(p.filter + 1);
    if (p.source >= 0)
        parts << sourceName(p.source);
    return parts.join(QStringLiteral(", "));
}

// The field as the editor that writes it captions it; the record's own name where none does.
QString fieldCaption(const soundvalues::problem &p)
{
    const QString &f = p.field;
    const bool filter = p.filter >= 0;
    struct caption {
        const char *field;
        const char *key;
    };
    static const caption kCaptions[] = {{"volOut", "check.level"},
                                        {"delay", "check.delay"},
                                        {"phase", "check.phase"},
                                        {"eq_bypass", "check.bypass"},
                                        {"channelNameId", "check.speaker"},
                                        {"freq", "freq"},
                                        {"gain", "sound.gain"},
                                        {"type", "sound.filterType"},
                                        {"vol_input", "check.inputLevel"},
                                        {"vol_output", "check.mainLevel"},
                                        {"on_input", "check.inputOn"},
                                        {"on_output", "check.mainOn"},
                                        {"inSrc", "check.source"},
                                        {"subOn", "check.subOn"},
                                        {"subSource", "check.subSource"},
                                        {"subGain", "check.subGain"}};
    // One field name, three meanings: an output's switch without a filter, the slope on a
    // crossover, and the on switch of a band.
    if (f == QLatin1String("enable"))
        return lang(!filter ? "check.outputOn" : isCrossover(p.filter) ? "slop" : "work");
    if (f == QLatin1String("q"))
        return lang(isCrossover(p.filter) ? "type" : "q");
    if (f == QLatin1String("inLevels"))
        return lang("check.mixLevel").arg(p.input + 1);
    if (f == QLatin1String("inEnables"))
        return lang("check.mixOn").arg(p.input + 1);
    for (const caption &c : kCaptions)
        if (f == QLatin1String(c.field))
            return lang(c.key);
    return f;
}

// A crossover's q holds its family: the editor's list names the codes.
QString familyCodesText(const soundvalues::allowed &a)
{
    // The position in `values` is the family's index into the names, so the loop stops at the
    // shorter of the two lists.
    QStringList codes;
    for (int family = 0; family < a.values.size() && family < kXoverFamilies; ++family)
        codes << QStringLiteral("%1 (%2)").arg(soundvalues::valueText(a.values[family]),
                                               QLatin1String(kXoverFamilyNames[family]));
    return codes.join(QStringLiteral(" / "));
}

QString allowedText(const soundvalues::allowed &a)
{
    using soundvalues::allowedKind;
    using soundvalues::valueText;
    switch (a.kind) {
    case allowedKind::Range:
        return QStringLiteral("%1 \u2026 %2").arg(valueText(a.lo), valueText(a.hi));
    case allowedKind::Whole:
        return lang("sound.whole").arg(valueText(a.lo), valueText(a.hi));
    case allowedKind::OneOf: {
        QStringList values;
        for (double v : a.values)
            values << valueText(v);
        return values.join(QStringLiteral(" / "));
    }
    // Leaves the switch for the shared return below, which only asks for a finite number.
    case allowedKind::Finite:
        break;
    }
    return lang("sound.finite");
}

} // namespace

QString line(const soundvalues::problem &p)
{
    const bool family = isCrossover(p.filter) && p.field == QLatin1String("q");
    // The four-argument `arg` substitutes in one pass, so a percent sign inside a caption or value
    // is not taken for a placeholder.
    return lang("sound.line")
        .arg(place(p), fieldCaption(p), soundvalues::valueText(p.value),
             family ? familyCodesText(p.rule) : allowedText(p.rule));
}

QStringList lines(const QVector<soundvalues::problem> &problems)
{
    QStringList out;
    for (const soundvalues::problem &p : problems)
        out << line(p);
    return listedlines::cut(out, lang("eqimport.more"));
}

// `headKey` is a language key, not finished text.
void tellRefused(QWidget *parent, const char *headKey, const QVector<soundvalues::problem> &problems)
{
    dialogs::message(parent, dialogs::Kind::Warning, lang("Warning"),
                     lang(headKey) + QStringLiteral("\n\n") + lines(problems).join(QLatin1Char('\n')));
}

} // namespace soundtext
