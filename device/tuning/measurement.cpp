#include "tuning/measurement.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringView>
#include <QTextCodec>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace measurement {

namespace {

const QChar kMissing(QLatin1Char('?'));
// The longest field read as a number; anything longer is no number a measurement writes.
constexpr int kMaxNumberChars = 64;
constexpr double kMsPerSecond = 1000.0;
constexpr double kMsPerMicrosecond = 0.001;

// Column names, lower case, as far as their leading letters go ("Freq(Hz)" is "freq").
const QStringList kFreqNames = {QStringLiteral("frequency"), QStringLiteral("freq"), QStringLiteral("hz"),
                                QStringLiteral("f")};
// The raw column before any smoothed one a program adds beside it.
const QStringList kLevelNames = {QStringLiteral("raw"), QStringLiteral("spl"),   QStringLiteral("magnitude"),
                                 QStringLiteral("mag"), QStringLiteral("level"), QStringLiteral("db")};
const QString kPhaseName = QStringLiteral("phase");

// "Delay 0.25 ms", "delay: 1,2 s" and "Delay (ms) = 0.25".
const QRegularExpression kDelayAfter(
    QStringLiteral("delay[^0-9+\\-]*([-+]?\\d+(?:[.,]\\d+)?(?:e[-+]?\\d+)?)\\s*(ms|s|us|\\x{00B5}s)\\b"),
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
const QRegularExpression kDelayBefore(QStringLiteral("delay\\s*[(\\[]\\s*(ms|s|us|\\x{00B5}s)\\s*[)\\]]\\s*[:"
                                                     "=]?\\s*([-+]?\\d+(?:[.,]\\d+)?(?:e[-+]?\\d+)?)"),
                                      QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::UseUnicodePropertiesOption);

bool isCommentMark(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('#');
}

bool startsPoint(QChar c)
{
    return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
           c == QLatin1Char(',') || c == kMissing;
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c.isSpace();
}

// How much of a line a refusal quotes, and of a comment is kept: a damaged file can hold one line of
// megabytes.
constexpr int kMaxQuoted = 80;
// Fields past these are never looked at; a line with more is read no further.
constexpr int kMaxFields = 64;

QString excerpt(QStringView text)
{
    return text.size() <= kMaxQuoted ? text.toString()
                                     : text.left(kMaxQuoted).toString() + QStringLiteral("\u2026");
}

// A line's fields; a measurement line has a handful, which need no allocation.
using fieldList = QVarLengthArray<QStringView, 8>;

// Splits a line into fields: runs of blanks separate, and so does one ';' (or ',' when commas separate)
// with blanks around it; two of those in a row enclose an empty field.
fieldList fieldsOf(QStringView line, bool commaSeparates)
{
    fieldList fields;
    auto hard = [commaSeparates](QChar c) {
        return c == QLatin1Char(';') || (commaSeparates && c == QLatin1Char(','));
    };
    const int n = int(line.size());
    int i = 0;
    while (i < n && isSpace(line[i]))
        ++i;
    while (i < n && fields.size() < kMaxFields) {
        const int start = i;
        while (i < n && !isSpace(line[i]) && !hard(line[i]))
            ++i;
        QStringView field = line.mid(start, i - start);
        // A spreadsheet may quote its fields.
        if (field.size() >= 2 && field.front() == QLatin1Char('"') && field.back() == QLatin1Char('"'))
            field = field.mid(1, field.size() - 2);
        fields.append(field);
        while (i < n && isSpace(line[i]))
            ++i;
        if (i < n && hard(line[i])) {
            ++i;
            while (i < n && isSpace(line[i]))
                ++i;
            if (i == n)
                fields.append(QStringView()); // a separator at the end closes an empty field
        }
    }
    return fields;
}

bool hasDigitCommaDigit(QStringView line)
{
    for (int i = 1; i + 1 < int(line.size()); ++i)
        if (line[i] == QLatin1Char(',') && line[i - 1].isDigit() && line[i + 1].isDigit())
            return true;
    return false;
}

// A number as the file writes it, with the file's decimal mark; false for anything else, infinities and
// not-a-number included.
bool readNumber(QStringView field, bool decimalComma, double *value)
{
    if (field.isEmpty() || field.size() > kMaxNumberChars)
        return false;
    char text[kMaxNumberChars + 1];
    int n = 0;
    for (QChar c : field) {
        const ushort u = c.unicode();
        if (u > 0x7f)
            return false;
        text[n++] = decimalComma && u == ',' ? '.' : char(u);
    }
    const char *begin = text;
    // from_chars takes no leading '+'.
    if (*begin == '+' && n > 1 && begin[1] != '-' && begin[1] != '+')
        ++begin;
    double v = 0;
    const auto [end, ec] = std::from_chars(begin, text + n, v);
    if (ec != std::errc() || end != text + n || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QString columnName(QStringView token)
{
    QString name;
    for (QChar c : token) {
        if (c == QLatin1Char('"') && name.isEmpty())
            continue;
        if (!c.isLetter())
            break;
        name.append(c.toLower());
    }
    return name;
}

struct columns {
    int freq = 0;
    int level = 1;
    int phase = 2; // -1: none (a header row that names no phase column)
};

// Column indexes from a header row; false when it names no frequency or no level column (`missing` says
// which, and is empty when the row names neither: then it is no header at all).
bool readHeader(QStringView line, columns *out, QString *missing)
{
    const bool delimited = line.contains(QLatin1Char(',')) || line.contains(QLatin1Char(';')) ||
                           line.contains(QLatin1Char('\t'));
    fieldList tokens;
    if (delimited) {
        // Names may hold spaces ("Frequency (Hz)"): only the delimiters part them.
        int start = 0;
        for (int i = 0; i <= int(line.size()) && tokens.size() < kMaxFields; ++i) {
            if (i == int(line.size()) || line[i] == QLatin1Char(',') || line[i] == QLatin1Char(';') ||
                line[i] == QLatin1Char('\t')) {
                tokens.append(line.mid(start, i - start).trimmed());
                start = i + 1;
            }
        }
    } else {
        // A word in brackets is the unit of the name before it.
        for (QStringView t : fieldsOf(line, false))
            if (!t.startsWith(QLatin1Char('(')) && !t.startsWith(QLatin1Char('[')))
                tokens.append(t);
    }
    int levelRank = int(kLevelNames.size());
    columns c;
    c.freq = c.level = c.phase = -1;
    for (int i = 0; i < tokens.size(); ++i) {
        const QString name = columnName(tokens.at(i));
        const int rank = int(kLevelNames.indexOf(name));
        if (c.freq < 0 && kFreqNames.contains(name))
            c.freq = i;
        else if (rank >= 0 && rank < levelRank) {
            c.level = i;
            levelRank = rank;
        } else if (c.phase < 0 && name == kPhaseName)
            c.phase = i;
    }
    if (c.freq < 0 || c.level < 0) {
        *missing = c.freq < 0 && c.level < 0 ? QString()
                   : c.freq < 0              ? QStringLiteral("frequency")
                                             : QStringLiteral("level");
        return false;
    }
    *out = c;
    return true;
}

std::optional<double> delayIn(const QString &comment)
{
    auto number = [](const QString &text, double *v) {
        QString t = text;
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        return readNumber(t, false, v);
    };
    auto scale = [](const QString &unit) {
        const QString u = unit.toLower();
        return u == QLatin1String("ms") ? 1.0 : u == QLatin1String("s") ? kMsPerSecond : kMsPerMicrosecond;
    };
    double v = 0;
    QRegularExpressionMatch m = kDelayAfter.match(comment);
    if (m.hasMatch() && number(m.captured(1), &v))
        return v * scale(m.captured(2));
    m = kDelayBefore.match(comment);
    if (m.hasMatch() && number(m.captured(2), &v))
        return v * scale(m.captured(1));
    return std::nullopt;
}

enum class lineKind { Blank, Comment, Text, Point };

lineKind kindOf(QStringView trimmed)
{
    if (trimmed.isEmpty())
        return lineKind::Blank;
    if (isCommentMark(trimmed.front()))
        return lineKind::Comment;
    // A spreadsheet may quote its numbers too.
    const QChar first =
        trimmed.front() == QLatin1Char('"') && trimmed.size() > 1 ? trimmed[1] : trimmed.front();
    return startsPoint(first) ? lineKind::Point : lineKind::Text;
}

// The file's one decision about commas, taken from its points.
struct commaRule {
    bool decimalComma = false;
};

// Calls `visit(lineNumber, trimmedLine)` for each line of the text, without making a list of them: a
// file at the size bound has millions.
template <typename Visit> void forEachLine(QStringView text, Visit visit)
{
    int lineNo = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\n'))
            ++end;
        if (!visit(++lineNo, text.mid(start, end - start).trimmed()))
            return;
        start = end + 1;
    }
}

commaRule commaRuleOf(QStringView text)
{
    bool anyPoint = false, commaInField = false;
    forEachLine(text, [&](int, QStringView line) {
        if (kindOf(line) != lineKind::Point)
            return true;
        if (line.contains(QLatin1Char('.'))) {
            anyPoint = true;
            return false;
        }
        if (!commaInField && line.contains(QLatin1Char(','))) {
            const fieldList fields = fieldsOf(line, false);
            commaInField = fields.size() >= 2 && std::any_of(fields.begin(), fields.end(), [](QStringView f) {
                               return f.contains(QLatin1Char(','));
                           });
        }
        return true;
    });
    return commaRule{!anyPoint && commaInField};
}

class reader {
public:
    explicit reader(const commaRule &rule) : m_rule(rule) {}

    // Reads one point line; false with `error` set when the line is refused.
    bool readPoint(int lineNo, QStringView line, const columns &cols, result *out)
    {
        const fieldList fields = fieldsOf(line, !m_rule.decimalComma);
        if (m_rule.decimalComma && fields.size() < 2 && line.contains(QLatin1Char(',')))
            return fail(out, lineNo, reason::Ambiguous, excerpt(line));
        if (!m_rule.decimalComma && !line.contains(QLatin1Char('.')) && hasDigitCommaDigit(line) &&
            fieldsOf(line, false).size() >= 2)
            return fail(out, lineNo, reason::Ambiguous, excerpt(line));
        if (fields.size() <= std::max(cols.freq, cols.level))
            return fail(out, lineNo, reason::TooFewColumns, excerpt(line));
        const QStringView freqText = fields.at(cols.freq), levelText = fields.at(cols.level);
        if (isMissing(freqText) || isMissing(levelText)) {
            ++out->data.skippedPoints;
            return true;
        }
        double freq = 0, level = 0;
        if (!readNumber(freqText, m_rule.decimalComma, &freq))
            return fail(out, lineNo, reason::BadNumber, excerpt(freqText));
        if (!readNumber(levelText, m_rule.decimalComma, &level))
            return fail(out, lineNo, reason::BadNumber, excerpt(levelText));
        if (freq < 0)
            return fail(out, lineNo, reason::BadFrequency, excerpt(freqText));
        if (freq == 0) {
            ++out->data.skippedPoints;
            return true;
        }
        if (!(std::abs(level) <= kMaxAbsDb))
            return fail(out, lineNo, reason::OutOfBounds, excerpt(levelText));
        double phase = 0;
        bool phaseHere = false;
        if (cols.phase >= 0 && fields.size() > cols.phase && !isMissing(fields.at(cols.phase))) {
            const QStringView phaseText = fields.at(cols.phase);
            if (!readNumber(phaseText, m_rule.decimalComma, &phase))
                return fail(out, lineNo, reason::BadNumber, excerpt(phaseText));
            if (!(std::abs(phase) <= kMaxAbsPhaseDeg))
                return fail(out, lineNo, reason::OutOfBounds, excerpt(phaseText));
            phaseHere = true;
        }
        response &r = out->data;
        if (!r.freqs.empty() && !(freq > r.freqs.back()))
            return fail(out, lineNo, reason::NotRising,
                        QStringLiteral("%1 Hz after %2 Hz").arg(excerpt(freqText)).arg(r.freqs.back()));
        r.freqs.push_back(freq);
        r.db.push_back(level);
        r.phaseDeg.push_back(phase);
        (phaseHere ? m_withPhase : m_withoutPhase) += 1;
        return true;
    }

    // The phase is kept only when every point has one.
    void finish(response *r) const
    {
        if (m_withoutPhase > 0 || m_withPhase == 0) {
            r->phaseDropped = m_withPhase > 0;
            r->phaseDeg.clear();
        }
    }

private:
    static bool isMissing(QStringView field)
    {
        return field.isEmpty() || (field.size() == 1 && field.front() == kMissing);
    }
    static bool fail(result *out, int lineNo, reason why, const QString &detail)
    {
        out->error = refusal{lineNo, why, detail};
        return false;
    }

    commaRule m_rule;
    int m_withPhase = 0;
    int m_withoutPhase = 0;
};

} // namespace

QString refusal::text() const
{
    QString what;
    switch (why) {
    case reason::Unreadable:
        what = QStringLiteral("cannot read the file (%1)").arg(detail);
        break;
    case reason::TooLarge:
        what = QStringLiteral("the file is larger than %1 MiB: no measurement is").arg(kMaxFileBytes >> 20);
        break;
    case reason::UnknownLine:
        what = QStringLiteral("'%1' is no point, and comments start with * or #").arg(detail);
        break;
    case reason::NoColumns:
        what = QStringLiteral("the header row names no %1 column").arg(detail);
        break;
    case reason::TooFewColumns:
        what = QStringLiteral("'%1' has no level").arg(detail);
        break;
    case reason::BadNumber:
        what = QStringLiteral("'%1' is no number").arg(detail);
        break;
    case reason::BadFrequency:
        what = QStringLiteral("the frequency %1 is below 0").arg(detail);
        break;
    case reason::OutOfBounds:
        what = QStringLiteral("%1 is beyond any measurement").arg(detail);
        break;
    case reason::NotRising:
        what = QStringLiteral("the frequencies must rise (%1)").arg(detail);
        break;
    case reason::Ambiguous:
        what = QStringLiteral("'%1': its comma could separate or be a decimal mark").arg(detail);
        break;
    case reason::TooFewPoints:
        what = QStringLiteral("fewer than %1 points between %2 Hz and %3 Hz (%4)")
                   .arg(kMinPoints)
                   .arg(kLowestHz)
                   .arg(kHighestHz)
                   .arg(detail);
        break;
    }
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(what) : what;
}

QString decode(const QByteArray &bytes)
{
    static const QByteArray utf8Mark("\xEF\xBB\xBF");
    static const QChar byteOrderMark(0xFEFF);
    QString text;
    QTextCodec *utf16 = QTextCodec::codecForName("UTF-16");
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    if (bytes.startsWith(utf8Mark)) {
        text = QString::fromUtf8(bytes.mid(utf8Mark.size()));
    } else if ((bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) && utf16) {
        text = utf16->toUnicode(bytes);
    } else {
        QTextCodec::ConverterState state;
        if (utf8)
            text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
        if (!utf8 || state.invalidChars != 0 || state.remainingChars != 0)
            text = QString::fromLatin1(bytes);
    }
    // A byte-order mark read as a character would hide the first line.
    if (text.startsWith(byteOrderMark))
        text.remove(0, 1);
    return text;
}

result parse(const QString &text)
{
    result out;
    reader read(commaRuleOf(text));
    columns cols;
    bool seenPoint = false, seenHeader = false;
    forEachLine(text, [&](int lineNo, QStringView trimmed) {
        switch (kindOf(trimmed)) {
        case lineKind::Blank:
            break;
        case lineKind::Comment: {
            const QString comment = excerpt(trimmed.mid(1).trimmed());
            if (!out.data.delayMs)
                out.data.delayMs = delayIn(comment);
            if (out.data.comments.size() < kMaxComments)
                out.data.comments << comment;
            break;
        }
        case lineKind::Text: {
            // Only one header row, and only before the points.
            if (seenPoint || seenHeader) {
                out.error = refusal{lineNo, reason::UnknownLine, excerpt(trimmed)};
                break;
            }
            QString missing;
            if (!readHeader(trimmed, &cols, &missing))
                out.error = missing.isEmpty() ? refusal{lineNo, reason::UnknownLine, excerpt(trimmed)}
                                              : refusal{lineNo, reason::NoColumns, missing};
            seenHeader = true;
            break;
        }
        case lineKind::Point:
            seenPoint = true;
            read.readPoint(lineNo, trimmed, cols, &out);
            break;
        }
        return !out.error;
    });
    if (out.error) {
        out.data = response();
        return out;
    }
    read.finish(&out.data);
    const std::vector<double> &f = out.data.freqs;
    const auto inBand =
        std::count_if(f.begin(), f.end(), [](double v) { return v >= kLowestHz && v <= kHighestHz; });
    if (inBand < kMinPoints) {
        out.error = refusal{0, reason::TooFewPoints, QString::number(inBand)};
        out.data = response();
    }
    return out;
}

result readFile(const QString &path)
{
    result out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = refusal{0, reason::Unreadable, file.errorString()};
        return out;
    }
    if (!file.isSequential() && file.size() > kMaxFileBytes) {
        out.error = refusal{0, reason::TooLarge, QString::number(file.size())};
        return out;
    }
    // One byte past the bound tells a pipe that is too long from one that fits.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        out.error = refusal{0, reason::Unreadable, file.errorString()};
        return out;
    }
    if (bytes.size() > kMaxFileBytes) {
        out.error = refusal{0, reason::TooLarge, QString::number(bytes.size())};
        return out;
    }
    return parse(decode(bytes));
}

} // namespace measurement
