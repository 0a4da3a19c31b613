/*
 * Turns the lines of a filter file into entries: filters with their numbers as written, preamps
 * and refusals. scan() goes through the text once and tries a line in a fixed order: blank or
 * comment, channel section, equaliser command, preamp, filter line, table row, table header. A
 * filter line is read word by word by filterLine, a row by the columns an earlier header named,
 * and both rely on peakingType() and numberOf(). Two things are carried from line to line: the
 * table's columns and the form the file has shown so far. scan() judges no ranges; fits() and
 * rangeText() are there for the caller to do so.
 */
#include "tuning/eqimport_lines.h"

#include "dspmath/bandwidth.h"
#include "dspmath/filtermath.h"
#include "tuning/echotext.h"

#include <QRegularExpression>

#include <cfloat>
#include <cmath>

namespace eqimport {
namespace lines {

namespace {

// "Filter 12:" or "Filter:" opens a filter line; "Filter Settings file" and the like are headers.
const QRegularExpression kFilterLine(QStringLiteral("^filter\\s*\\d*\\s*:(.*)$"),
                                     QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kPreampLine(QStringLiteral("^preamp\\s*:(.*)$"),
                                     QRegularExpression::CaseInsensitiveOption);
// A list for chosen channels, and the equaliser commands that make the lines after them mean something
// other than one list of bands: another file, a mix of channels, a graphic curve, an impulse response,
// a condition, another device or stage.
const QRegularExpression kChannelLine(QStringLiteral("^channel\\s*:"),
                                      QRegularExpression::CaseInsensitiveOption);
// The colon is part of the match, so a title such as "Device under test" is passed over instead of
// refused.
const QRegularExpression kCommandLine(
    QStringLiteral("^(graphiceq|include|copy|convolution|delay|device|stage|if|elseif|else|endif|eval)\\s*:"),
    QRegularExpression::CaseInsensitiveOption);
// Words are parted by ordinary white space only: a no-break or thin space groups a number's digits.
const QRegularExpression kWordSpace(QStringLiteral("[ \\t\\r\\f\\v]+"));

// Compared with the type word in lower case, so a spelling added here must be in lower case too.
const QStringList kPeakingTypes = {QStringLiteral("pk"), QStringLiteral("peq")};
const QString kNoType = QStringLiteral("none");
const QString kOctaves = QStringLiteral("oct");
// A preamp beyond this is no level a measurement program writes; it settles "1.000" as one dB.
constexpr double kPreampReadDb = 100.0;

struct paramInfo {
    const char *name;
    const char *unit; // may follow the value, or be glued to it
};
// Indexed by param, so the rows must stand in the order of the enum. "BW Oct" is a label for
// messages: in a line it arrives as two words, which readWords() takes one after the other.
const paramInfo kParams[ParamCount] = {
    {"Fc", "Hz"}, {"Gain", "dB"}, {"Q", ""}, {"BW Oct", ""}, {"Preamp", "dB"},
};

// Asked before the other tests, so a commented-out command, filter or row is neither read nor
// refused.
bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';')) ||
           trimmed.startsWith(QLatin1String("//"));
}

// The line number goes into the entry and into its problem, so the problem can be reported without
// the entry.
entry refusedAt(int line, problemKind kind, const QString &detail)
{
    entry e{entry::Refused, line};
    e.refused = problem{line, kind, detail};
    return e;
}

// The number in `word`, with the parameter's unit glued on or not; false when there is none.
bool numberOf(param which, const QString &word, number *out)
{
    QString text = word.trimmed();
    const QString unit = QLatin1String(kParams[which].unit);
    // Takes "63.5Hz" apart. A no-break space is no word break for kWordSpace, so a number and unit
    // joined by one arrive here as one word too, and the second trimmed() drops that space.
    if (!unit.isEmpty() && text.endsWith(unit, Qt::CaseInsensitive))
        text = text.left(text.size() - unit.size()).trimmed();
    // Only a reading of kind Invalid fails here. Anything else is kept as a reading without a
    // value, since the decimal mark is not settled yet.
    const decimaltext::reading r = decimaltext::read(text);
    if (r.kind == decimaltext::reading::Invalid)
        return false;
    *out = number{which, text, r};
    return true;
}

QString withoutNumber(param which)
{
    return QStringLiteral("%1 without a number").arg(nameOf(which));
}

// A filter's type word: true for a peaking filter; false with `skip` for an unused slot, or with the
// refusal otherwise.
bool peakingType(int line, const QString &word, bool *skip, entry *refused)
{
    const QString type = word.toLower();
    *skip = type == kNoType;
    // Callers must look at skip when false comes back: for an unused slot nothing is written to
    // refused.
    if (*skip)
        return false;
    if (kPeakingTypes.contains(type))
        return true;
    *refused = refusedAt(line, problemKind::NotPeaking, echoText(word));
    return false;
}

// "Filter n:" and what follows it.
class filterLine {
public:
    // Starts out as a filter. fail() and peakingType() replace the whole entry with a refusal, so
    // numbers gathered before the fault go with it.
    explicit filterLine(int line) : m_line(line) { m_entry = entry{entry::Filter, line}; }

    // The entry, or false for an unused slot (nothing to import).
    bool read(const QStringList &words, entry *out)
    {
        // readWords() returns false for an unused slot and for a fault alike. m_skip tells them
        // apart, and after a fault m_entry already holds the refusal.
        if (!readWords(words))
            return m_skip ? false : (*out = m_entry, true);
        // The first value missing in the order Fc, Gain, Q is named; a line with neither a Q nor a
        // width is reported as lacking Q.
        if (!has(ParamFreq) || !has(ParamGain) || (!has(ParamQ) && !has(ParamBandwidth))) {
            const param missing = !has(ParamFreq) ? ParamFreq : !has(ParamGain) ? ParamGain : ParamQ;
            *out = refusedAt(m_line, problemKind::MissingValue, nameOf(missing));
            return true;
        }
        // Both set the band's Q and could disagree, so neither is given preference.
        if (has(ParamQ) && has(ParamBandwidth)) {
            *out = refusedAt(m_line, problemKind::BadLine, QStringLiteral("both Q and BW Oct"));
            return true;
        }
        *out = m_entry;
        return true;
    }

private:
    bool readWords(const QStringList &words)
    {
        if (words.isEmpty())
            return fail(problemKind::BadLine, QStringLiteral("nothing after the colon"));
        // The switch is checked before the type, so an unused slot needs one as well: "ON None" is
        // skipped, "None" alone is refused.
        const QString state = words.at(0).toLower();
        if (state != QLatin1String("on") && state != QLatin1String("off"))
            return fail(problemKind::BadLine,
                        QStringLiteral("'%1' where ON or OFF belongs").arg(echoText(words.at(0))));
        m_entry.on = state == QLatin1String("on");
        if (words.size() < 2)
            return fail(problemKind::BadLine, QStringLiteral("no filter type"));
        // For an unused slot the rest of the line stays unread, whatever it holds.
        if (!peakingType(m_line, words.at(1), &m_skip, &m_entry))
            return false;
        // Names and values in any order. In "ON PK Fc 63.5 Hz Gain -5.0 dB", i is 2 at Fc, goes to
        // 3 with the number and 4 with the unit, and the loop's own step brings it to Gain at 5.
        for (int i = 2; i < words.size(); ++i) {
            int which = paramNamed(words.at(i));
            if (which < 0)
                return fail(problemKind::BadLine,
                            QStringLiteral("unknown word '%1'").arg(echoText(words.at(i))));
            if (which == ParamBandwidth) {
                // Only a width in octaves converts to a Q.
                if (i + 1 >= words.size() || words.at(i + 1).compare(kOctaves, Qt::CaseInsensitive) != 0)
                    return fail(problemKind::BadLine, QStringLiteral("BW in other units than octaves"));
                // Moves on to the word Oct, so that the number is the next word for a width as for
                // the other parameters.
                ++i;
            }
            // Tested before the append below, so the entry holds at most one number per parameter.
            const param p = param(which);
            if (has(p))
                return fail(problemKind::BadLine, QStringLiteral("%1 given twice").arg(nameOf(p)));
            number n;
            if (i + 1 >= words.size() || !numberOf(p, words.at(i + 1), &n))
                return fail(problemKind::BadLine, withoutNumber(p));
            m_entry.numbers.append(n);
            i += 1;
            // The unit may stand on its own after the number.
            const QString unit = QLatin1String(kParams[p].unit);
            // Only the exact unit is stepped over: in "Fc 1.5 kHz" the loop meets kHz as an
            // unknown word and the line is refused, not taken as 1.5 Hz.
            if (!unit.isEmpty() && i + 1 < words.size() &&
                words.at(i + 1).compare(unit, Qt::CaseInsensitive) == 0)
                i += 1;
        }
        return true;
    }

    static int paramNamed(const QString &word)
    {
        if (word.compare(QLatin1String("Fc"), Qt::CaseInsensitive) == 0)
            return ParamFreq;
        if (word.compare(QLatin1String("Gain"), Qt::CaseInsensitive) == 0)
            return ParamGain;
        if (word.compare(QLatin1String("Q"), Qt::CaseInsensitive) == 0)
            return ParamQ;
        if (word.compare(QLatin1String("BW"), Qt::CaseInsensitive) == 0)
            return ParamBandwidth;
        return -1;
    }

    bool has(param p) const
    {
        for (const number &n : m_entry.numbers)
            if (n.which == p)
                return true;
        return false;
    }

    bool fail(problemKind kind, const QString &detail)
    {
        m_entry = refusedAt(m_line, kind, detail);
        return false;
    }

    int m_line;
    entry m_entry;
    bool m_skip = false;
};

// The fields of a comma-separated line; a field in double quotes may hold commas ("63,5").
QStringList csvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            // Inside quotes a doubled quote stands for one literal quote. Any other quote only
            // switches the state and is not kept.
            if (quoted && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == QLatin1Char(',') && !quoted) {
            // Only a comma outside quotes ends a field: 1,"63,5",4 gives the three fields 1 and
            // 63,5 and 4.
            fields << field.trimmed();
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so it is added here; even an empty line yields one (empty)
    // field.
    fields << field.trimmed();
    // A trailing separator adds no column.
    while (fields.size() > 1 && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

// The table export: which column holds what.
struct tableColumns {
    // Taken from the header. row() demands exactly this many fields, which keeps the column
    // indexes below inside a row's list.
    int count = 0;
    // -1 marks a column the header does not name. Enabled may stay that way; known() demands the
    // other four.
    int enabled = -1;
    int type = -1;
    int freq = -1;
    int gain = -1;
    int q = -1;

    bool known() const { return type >= 0 && freq >= 0 && gain >= 0 && q >= 0; }

    static tableColumns fromHeader(const QString &line)
    {
        tableColumns t;
        const QStringList names = csvFields(line);
        // Frequency and gain headings may carry a unit, as in "Frequency(Hz)", so they match by
        // their beginning. If two headings match the same column, the later one wins.
        for (int i = 0; i < names.size(); ++i) {
            const QString n = names.at(i).toLower();
            if (n == QLatin1String("enabled"))
                t.enabled = i;
            else if (n == QLatin1String("type"))
                t.type = i;
            else if (n.startsWith(QLatin1String("frequency")))
                t.freq = i;
            else if (n.startsWith(QLatin1String("gain")))
                t.gain = i;
            else if (n == QLatin1String("q"))
                t.q = i;
        }
        t.count = names.size();
        // Ordinary text comes through here as well. Without the four needed columns the result is
        // an empty value, and scan() keeps looking for a header.
        return t.known() ? t : tableColumns();
    }

    // A row's entry, or false for an unused slot.
    bool row(int line, const QString &text, entry *out) const
    {
        const QStringList fields = csvFields(text);
        // A wrong count means that values may sit under the wrong heading. An unquoted decimal
        // comma does this: 63,5 becomes two fields where the header has one.
        if (fields.size() != count) {
            *out = refusedAt(
                line, problemKind::BadLine,
                QStringLiteral("%1 fields where the header names %2").arg(fields.size()).arg(count));
            return true;
        }
        entry e{entry::Filter, line};
        // Without an Enabled column the entry keeps its default, which is on.
        if (enabled >= 0 && !readSwitch(fields.at(enabled), &e.on)) {
            *out = refusedAt(line, problemKind::BadLine,
                             QStringLiteral("'%1' where Enabled belongs").arg(echoText(fields.at(enabled))));
            return true;
        }
        bool skip = false;
        // After a refused type, out already holds the refusal and true is returned; an unused slot
        // leaves out alone and returns false.
        if (!peakingType(line, fields.at(type), &skip, out))
            return !skip;
        // A table has no width column here, so a row's numbers are Fc, Gain and Q, in this order.
        const std::pair<param, int> columns[] = {{ParamFreq, freq}, {ParamGain, gain}, {ParamQ, q}};
        for (const auto &[which, column] : columns) {
            number n;
            if (!numberOf(which, fields.at(column), &n)) {
                *out = refusedAt(line, problemKind::BadLine, withoutNumber(which));
                return true;
            }
            e.numbers.append(n);
        }
        *out = e;
        return true;
    }

    static bool readSwitch(const QString &word, bool *on)
    {
        const QString w = word.toLower();
        for (const char *yes : {"true", "yes", "on", "1"}) {
            if (w == QLatin1String(yes)) {
                *on = true;
                return true;
            }
        }
        for (const char *no : {"false", "no", "off", "0"}) {
            if (w == QLatin1String(no)) {
                *on = false;
                return true;
            }
        }
        return false;
    }
};

} // namespace

QString nameOf(param which)
{
    return QLatin1String(kParams[which].name);
}

bool fits(param which, double value)
{
    if (!std::isfinite(value))
        return false;
    // Judged as the band records will hold them: "Q 0.1" is the float the editors' limit is.
    const auto within = [](double v, float lo, float hi) {
        // Converting a double beyond the range of float is undefined in C++, so such a value is
        // turned away before the cast.
        if (std::fabs(v) > double(FLT_MAX))
            return false;
        const float f = float(v);
        return f >= lo && f <= hi;
    };
    switch (which) {
    case ParamFreq:
        return within(value, kBandFreqMin, kBandFreqMax);
    case ParamGain:
        return within(value, kBandGainMin, kBandGainMax);
    case ParamQ:
        return within(value, kBandQMin, kBandQMax);
    case ParamBandwidth: {
        // A width is judged by the Q it converts to, because that is what a band holds.
        const double q = qFromOctaves(value);
        return std::isfinite(q) && within(q, kBandQMin, kBandQMax);
    }
    default:
        return std::fabs(value) <= kPreampReadDb;
    }
}

QString rangeText(param which)
{
    switch (which) {
    case ParamFreq:
        return QStringLiteral("%1 .. %2 Hz").arg(double(kBandFreqMin)).arg(double(kBandFreqMax));
    case ParamGain:
        return QStringLiteral("%1 .. %2 dB").arg(double(kBandGainMin)).arg(double(kBandGainMax));
    case ParamPreamp:
        return QStringLiteral("%1 .. %2 dB").arg(-kPreampReadDb).arg(kPreampReadDb);
    // A width shares the text for Q, since fits() judges it by its Q.
    default:
        return QStringLiteral("Q %1 .. %2").arg(double(kBandQMin)).arg(double(kBandQMax));
    }
}

QVector<entry> scan(const QStringList &text)
{
    QVector<entry> out;
    tableColumns table;
    // One file holds one list: filter lines or a table, never both (the same filters twice, or two
    // lists for two channels, would be merged into one channel).
    enum { Unknown, FilterLines, Table } form = Unknown;
    // The first filter line or table row fixes the form. Headers and preamps do not, so a preamp
    // may stand beside either form. From then on each line of the other form gets its own refusal.
    auto sameForm = [&form](int line, decltype(form) f, entry *refused) {
        if (form == Unknown || form == f) {
            form = f;
            return true;
        }
        *refused =
            refusedAt(line, problemKind::BadLine,
                      QStringLiteral("the file holds filter lines and a filter table: export one of them"));
        return false;
    };
    for (int i = 0; i < text.size(); ++i) {
        const int line = i + 1;
        const QString trimmed = text.at(i).trimmed();
        if (trimmed.isEmpty() || isComment(trimmed))
            continue;
        // A refusal does not end the scan, so a single pass also finds the faults of later lines.
        if (kChannelLine.match(trimmed).hasMatch()) {
            out.append(refusedAt(line, problemKind::ChannelSection, echoText(trimmed)));
            continue;
        }
        const QRegularExpressionMatch command = kCommandLine.match(trimmed);
        if (command.hasMatch()) {
            // The captured word is one of the pattern's own alternatives, so it needs no
            // echoText().
            out.append(refusedAt(line, problemKind::OtherCommand, command.captured(1)));
            continue;
        }
        const QRegularExpressionMatch preamp = kPreampLine.match(trimmed);
        if (preamp.hasMatch()) {
            const QStringList words = preamp.captured(1).split(kWordSpace, Qt::SkipEmptyParts);
            number n;
            // For a bare "Preamp:" the list is empty and unitOk false, which keeps words.at(0)
            // below from being reached.
            const bool unitOk =
                words.size() == 1 ||
                (words.size() == 2 && words.at(1).compare(QLatin1String("dB"), Qt::CaseInsensitive) == 0);
            if (!unitOk || !numberOf(ParamPreamp, words.at(0), &n)) {
                out.append(refusedAt(line, problemKind::BadLine, withoutNumber(ParamPreamp)));
                continue;
            }
            entry e{entry::Preamp, line};
            e.numbers.append(n);
            out.append(e);
            continue;
        }
        entry e;
        const QRegularExpressionMatch filter = kFilterLine.match(trimmed);
        // An unused slot adds no entry: read() returns false for it, and the line is done.
        if (filter.hasMatch()) {
            if (!sameForm(line, FilterLines, &e))
                out.append(e);
            else if (filterLine(line).read(filter.captured(1).split(kWordSpace, Qt::SkipEmptyParts), &e))
                out.append(e);
            continue;
        }
        // Rows count only once a header is known. A line without a comma, such as a closing
        // remark, falls through and is passed over.
        if (table.known() && trimmed.contains(QLatin1Char(','))) {
            if (!sameForm(line, Table, &e))
                out.append(e);
            else if (table.row(line, trimmed, &e))
                out.append(e);
            continue;
        }
        // The first complete header stays in force to the end of the file; a later one is taken
        // for a row by the test above.
        if (!table.known())
            table = tableColumns::fromHeader(trimmed);
    }
    return out;
}

} // namespace lines
} // namespace eqimport
