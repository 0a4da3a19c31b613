/*
 * Turns an equaliser's filter list into bands for one output channel. Bytes are decoded to text,
 * lines::scan() splits the text into entries, and the decimal mark is decided from the numbers of
 * the whole file before any entry gets its values. A bad entry adds a problem with its line number
 * and the rest are still read, so filters and errors can come back together. Writing to the
 * parameter image is a separate step that takes just the filters, so the caller has to look at the
 * errors first.
 */
#include "tuning/eqimport.h"

#include "dspmath/bandwidth.h"
#include "storage/boundedread.h"
#include "tuning/echotext.h"
#include "tuning/eqimport_lines.h"

#include <QTextCodec>

#include <algorithm>
#include <cmath>

namespace eqimport {

namespace {

using decimaltext::mark;
using decimaltext::reading;
using lines::entry;
using lines::number;

const QChar kByteOrderMark(0xFEFF);

// The file's decimal mark, as far as its numbers show it: those written one way only, or else those
// that read two ways of which only one is a value their parameter can take ("Q 1.414" is no Q of
// 1414). What is written outright wins: in a file of "Gain -5.0", "Fc 8.000 Hz" is 8 Hz (and refused),
// not 8000 Hz because 8 Hz is no band's frequency.
mark decimalMarkOf(const QVector<entry> &entries)
{
    decimaltext::markEvidence written, settled;
    bool anyWritten = false;
    for (const entry &e : entries) {
        for (const number &n : e.numbers) {
            const reading &r = n.reading;
            // A number without separators, such as "8000", shows nothing about the mark. If it set
            // anyWritten, a file of whole numbers and "Q 1.414" would ignore the only evidence it
            // has.
            if (r.kind == reading::Plain && (r.decimal != mark::none || r.grouping != mark::none)) {
                written.see(r);
                anyWritten = true;
            } else if (r.kind == reading::TwoWays) {
                const bool asDecimal = lines::fits(n.which, r.value);
                const bool asGrouped = lines::fits(n.which, r.grouped);
                // When only the grouped reading fits, the separator groups thousands and the other
                // one is the decimal mark: "Fc 8.000" fits as 8000 but not as 8, which speaks for
                // the comma.
                if (asDecimal != asGrouped)
                    settled.see(asDecimal ? r.separator : decimaltext::other(r.separator));
            }
        }
    }
    // Outright numbers that contradict each other, "63.5" and "63,5" in one file, give none, and
    // the settled evidence is not asked; valueOf() then judges number by number.
    return anyWritten ? written.decided() : settled.decided();
}

// The value of one number in a file with decimal mark `decimal`; false with the problem when the file
// does not settle it.
bool valueOf(const number &n, mark decimal, int line, double *value, problem *why)
{
    const reading &r = n.reading;
    if (r.kind == reading::Plain) {
        *value = r.value;
        return true;
    }
    // From here the number reads two ways. With "8.000", a decimal point gives 8 and a decimal
    // comma gives 8000; mark::none matches neither branch and falls through to the range test.
    if (decimal == r.separator) {
        *value = r.value;
        return true;
    }
    if (decimal == decimaltext::other(r.separator)) {
        *value = r.grouped;
        return true;
    }
    // The file does not decide, so the parameter's range does, if it admits just one of the
    // readings.
    const bool asDecimal = lines::fits(n.which, r.value);
    const bool asGrouped = lines::fits(n.which, r.grouped);
    if (asDecimal != asGrouped) {
        *value = asDecimal ? r.value : r.grouped;
        return true;
    }
    // This still counts as success: the callers check the range next and report the value as
    // OutOfRange, which tells the user more than TwoWays would.
    if (!asDecimal) {
        // Neither reading is a value the parameter takes: the decimal one is named.
        *value = r.value;
        return true;
    }
    *why = problem{line, problemKind::TwoWays,
                   QStringLiteral("%1 %2: %3 / %4")
                       .arg(lines::nameOf(n.which), echoText(n.written))
                       .arg(r.value, 0, 'g', 15)
                       .arg(r.grouped, 0, 'g', 15)};
    return false;
}

problem outOfRange(int line, const number &n, double value)
{
    QString found = QStringLiteral("%1 %2").arg(lines::nameOf(n.which), echoText(n.written));
    // A width is written in octaves but stored as Q, so the message shows both.
    if (n.which == lines::ParamBandwidth)
        found += QStringLiteral(", Q %1").arg(qFromOctaves(value), 0, 'g', 4);
    return problem{line, problemKind::OutOfRange,
                   QStringLiteral("%1 (the bands take %2)").arg(found, lines::rangeText(n.which))};
}

// A filter entry's values; false with the problem of the first one that does not fit.
bool filterOf(const entry &e, mark decimal, filter *out, problem *why)
{
    float values[lines::ParamCount] = {};
    for (const number &n : e.numbers) {
        double v = 0;
        if (!valueOf(n, decimal, e.line, &v, why))
            return false;
        // The range is tested in the unit the file uses, so a bandwidth is checked in octaves
        // before it is converted. Converting first would hold a Q against limits meant for
        // octaves.
        if (!lines::fits(n.which, v)) {
            *why = outOfRange(e.line, n, v);
            return false;
        }
        values[n.which] = float(n.which == lines::ParamBandwidth ? qFromOctaves(v) : v);
    }
    // Whether a bandwidth was given is asked of the entry, not of the array, where a missing
    // parameter is also 0. A bandwidth takes precedence over a Q.
    const bool byWidth = std::any_of(e.numbers.begin(), e.numbers.end(),
                                     [](const number &n) { return n.which == lines::ParamBandwidth; });
    *out = filter{e.line, e.on, values[lines::ParamFreq], values[lines::ParamGain],
                  byWidth ? values[lines::ParamBandwidth] : values[lines::ParamQ]};
    return true;
}

} // namespace

// Problems of the whole file return at once, without a line number; the others fall through to the
// shared "line N:" prefix.
QString problem::text() const
{
    QString what;
    switch (kind) {
    case problemKind::Unreadable:
        return QStringLiteral("cannot read the file: %1").arg(detail);
    case problemKind::NoFilters:
        return QStringLiteral("no filter lines found (expected lines like \"Filter 1: ON PK Fc 63.5 Hz "
                              "Gain -5.0 dB Q 4.00\")");
    case problemKind::NotPeaking:
        what = QStringLiteral("filter type %1 refused: the amplifier's bands are peaking filters (PK, PEQ)")
                   .arg(detail);
        break;
    case problemKind::TooMany:
        what = QStringLiteral("filter %1 is one too many: the amplifier has %2 bands")
                   .arg(detail)
                   .arg(kMaxFilters);
        break;
    case problemKind::BadLine:
        what = QStringLiteral("cannot read the filter: %1").arg(detail);
        break;
    case problemKind::MissingValue:
        what = QStringLiteral("the filter has no %1").arg(detail);
        break;
    case problemKind::OutOfRange:
        what = QStringLiteral("out of range: %1").arg(detail);
        break;
    case problemKind::TwoWays:
        what = QStringLiteral("the number can be read two ways (%1): write it without thousands separators")
                   .arg(detail);
        break;
    case problemKind::ChannelSection:
        what = QStringLiteral("the file holds filters for chosen channels (%1): export one channel's "
                              "filters alone")
                   .arg(detail);
        break;
    case problemKind::OtherCommand:
        what = QStringLiteral("%1: is an equaliser command the amplifier's bands cannot follow").arg(detail);
        break;
    }
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

QString result::preampNote() const
{
    // Fifteen significant digits hide the rounding of summed doubles: -0.1 and -0.2 print as -0.3.
    return QStringLiteral("preamp %1 dB not applied").arg(preampDb, 0, 'g', 15);
}

result parse(const QString &text)
{
    result out;
    // A byte-order mark read as a character would hide the first line's filter.
    const QString body = text.startsWith(kByteOrderMark) ? text.mid(1) : text;
    const QVector<entry> entries = lines::scan(body.split(QLatin1Char('\n')));
    const mark decimal = decimalMarkOf(entries);
    int counted = 0; // filters read, those past the limit included, so that each extra one has its number
    for (const entry &e : entries) {
        problem why{e.line, problemKind::BadLine, QString()};
        switch (e.what) {
        case entry::Refused:
            out.errors.append(e.refused);
            break;
        case entry::Preamp: {
            double db = 0;
            if (!valueOf(e.numbers.first(), decimal, e.line, &db, &why)) {
                out.errors.append(why);
            } else if (!lines::fits(lines::ParamPreamp, db)) {
                out.errors.append(outOfRange(e.line, e.numbers.first(), db));
            } else {
                out.hasPreamp = true;
                // Several preamp lines add up, so -3 and -2.5 give -5.5; each is range-checked
                // before it is added.
                out.preampDb += db;
            }
            break;
        }
        case entry::Filter: {
            filter f;
            if (!filterOf(e, decimal, &f, &why)) {
                out.errors.append(why);
                break;
            }
            // Reached only when all the values were accepted, so a refused filter does not use up
            // a band. One that is switched off counts like any other.
            ++counted;
            if (counted <= kMaxFilters)
                out.filters.append(f);
            else
                out.errors.append({f.line, problemKind::TooMany, QString::number(counted)});
            break;
        }
        }
    }
    // A file with nothing but a preamp line ends up here too. If other errors were found, they
    // already explain the empty list.
    if (out.filters.isEmpty() && out.errors.isEmpty())
        out.errors.append({0, problemKind::NoFilters, QString()});
    return out;
}

// The order matters: a byte-order mark names the encoding outright, UTF-8 is tried next because it
// can be disproved, and Latin-1 comes last because it accepts any bytes.
QString decode(const QByteArray &bytes)
{
    if (QTextCodec *marked = QTextCodec::codecForUtfText(bytes, nullptr))
        return marked->toUnicode(bytes);
    QTextCodec::ConverterState state;
    const QString utf8 =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars catches a multi-byte character cut off at the end, which is not counted as
    // invalid. A final byte 0xE9 would be such a case, and the text is then read as Latin-1.
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return utf8;
    return QString::fromLatin1(bytes);
}

result parseBytes(const QByteArray &bytes)
{
    return parse(decode(bytes));
}

result readFile(const QString &path)
{
    // The size limit applies on this path; parse() and parseBytes() take whatever length they are
    // given.
    const boundedread::outcome in = boundedread::read(path, kMaxFileBytes);
    if (in.ok())
        return parseBytes(in.bytes);
    result out;
    out.errors.append(
        {0, problemKind::Unreadable,
         in.failed == boundedread::failure::tooLarge
             ? QStringLiteral("more than %1 bytes: no filter list is this long").arg(kMaxFileBytes)
             : in.error});
    return out;
}

bool applyToChannel(tvam_param *image, int ci, const QVector<filter> &filters)
{
    // All checks come before the first write, so false means the image is unchanged. An empty list
    // is valid and flattens the channel.
    if (!image || ci < 0 || ci >= kChannelCount || filters.size() > kMaxFilters)
        return false;
    QVector<filter> sorted = filters;
    // Bands are filled from low to high frequency; the stable sort keeps filters of equal
    // frequency in file order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const filter &a, const filter &b) { return a.freq < b.freq; });
    paramfilter *bands = image->scene.outchn[ci].peq;
    for (int b = 0; b < kPeqBands; ++b) {
        if (b < sorted.size()) {
            const filter &f = sorted.at(b);
            bands[b].enable = f.on ? 1.0f : 0.0f;
            bands[b].freq = f.freq;
            bands[b].gain = f.gain;
            bands[b].q = f.q;
        } else {
            // A peaking band at 0 dB passes the signal unchanged, so the gain alone silences a
            // leftover band; its enable, frequency and Q stay as they were.
            bands[b].gain = 0.0f;
        }
    }
    return true;
}

// The image must not be null. A channel out of range, or the same channel twice, leaves it
// unchanged without a report.
void copyBands(tvam_param *image, int from, int to)
{
    if (from < 0 || from >= kChannelCount || to < 0 || to >= kChannelCount || from == to)
        return;
    for (int b = 0; b < kPeqBands; ++b) {
        const paramfilter &s = image->scene.outchn[from].peq[b];
        paramfilter &d = image->scene.outchn[to].peq[b];
        d.enable = s.enable;
        d.freq = s.freq;
        d.gain = s.gain;
        d.q = s.q;
    }
}

} // namespace eqimport
