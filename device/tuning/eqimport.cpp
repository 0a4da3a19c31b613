#include "tuning/eqimport.h"

#include "dspmath/filtermath.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace eqimport {

namespace {

// "Filter 12:" or "Filter:" opens a filter line; "Filter Settings file" and the like are headers.
const QRegularExpression kFilterLine(QStringLiteral("^\\s*filter\\s*\\d*\\s*:(.*)$"),
                                     QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kSpaces(QStringLiteral("\\s+"));

// The types that are peaking filters, and the one that is no filter at all (an unused slot).
const QStringList kPeakingTypes = {QStringLiteral("pk"), QStringLiteral("peq")};
const QString kNoType = QStringLiteral("none");
const QChar kByteOrderMark(0xFEFF);

struct parameter {
    const char *name;
    const char *unit; // may follow the value, or be glued to it
    float minimum;
    float maximum;
};
enum { ParamFreq, ParamGain, ParamQ, ParamCount };
const parameter kParameters[ParamCount] = {
    {"Fc", "Hz", kBandFreqMin, kBandFreqMax},
    {"Gain", "dB", kBandGainMin, kBandGainMax},
    {"Q", "", kBandQMin, kBandQMax},
};

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';')) ||
           trimmed.startsWith(QLatin1String("//"));
}

// A number as such files write it: a decimal point or a decimal comma, a unit possibly glued on.
bool readNumber(QString word, const char *unit, double *value)
{
    const QString u = QLatin1String(unit);
    if (!u.isEmpty() && word.endsWith(u, Qt::CaseInsensitive))
        word.chop(u.size());
    word.replace(QLatin1Char(','), QLatin1Char('.'));
    if (word.count(QLatin1Char('.')) > 1)
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(word, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QString rangeText(const parameter &p)
{
    const QString unit = *p.unit ? QLatin1Char(' ') + QLatin1String(p.unit) : QString();
    return QStringLiteral("%1 .. %2%3").arg(double(p.minimum)).arg(double(p.maximum)).arg(unit);
}

class lineReader {
public:
    lineReader(int line, result &out) : m_line(line), m_out(out) {}

    // Reads the words after "Filter n:"; false when the line holds no filter or a problem was noted.
    bool read(const QStringList &words, filter *f)
    {
        if (words.isEmpty())
            return fail(problemKind::BadLine, QStringLiteral("nothing after the colon"));
        const QString state = words.at(0).toLower();
        if (state != QLatin1String("on") && state != QLatin1String("off"))
            return fail(problemKind::BadLine,
                        QStringLiteral("'%1' where ON or OFF belongs").arg(words.at(0)));
        if (words.size() < 2)
            return fail(problemKind::BadLine, QStringLiteral("no filter type"));
        const QString type = words.at(1).toLower();
        if (type == kNoType)
            return false;
        if (!kPeakingTypes.contains(type))
            return fail(problemKind::NotPeaking, words.at(1));
        bool seen[ParamCount] = {};
        double read[ParamCount] = {};
        for (int i = 2; i < words.size(); ++i) {
            const int which = parameterNamed(words.at(i));
            if (which < 0)
                return fail(problemKind::BadLine, QStringLiteral("unknown word '%1'").arg(words.at(i)));
            const parameter &p = kParameters[which];
            if (i + 1 >= words.size() || !readNumber(words.at(i + 1), p.unit, &read[which]))
                return fail(problemKind::BadLine,
                            QStringLiteral("%1 without a number").arg(QLatin1String(p.name)));
            seen[which] = true;
            i += 1;
            // The unit may stand on its own after the number.
            if (*p.unit && i + 1 < words.size() &&
                words.at(i + 1).compare(QLatin1String(p.unit), Qt::CaseInsensitive) == 0)
                i += 1;
        }
        // Judged as the band records will hold them: "Q 0.1" is the float the editors' limit is.
        float values[ParamCount] = {};
        for (int k = 0; k < ParamCount; ++k) {
            const parameter &p = kParameters[k];
            if (!seen[k])
                return fail(problemKind::MissingValue, QLatin1String(p.name));
            values[k] = float(read[k]);
            if (!(values[k] >= p.minimum && values[k] <= p.maximum))
                return fail(problemKind::OutOfRange, QStringLiteral("%1 %2 (the bands take %3)")
                                                         .arg(QLatin1String(p.name))
                                                         .arg(read[k])
                                                         .arg(rangeText(p)));
        }
        *f = filter{m_line, state == QLatin1String("on"), values[ParamFreq], values[ParamGain],
                    values[ParamQ]};
        return true;
    }

private:
    static int parameterNamed(const QString &word)
    {
        for (int k = 0; k < ParamCount; ++k)
            if (word.compare(QLatin1String(kParameters[k].name), Qt::CaseInsensitive) == 0)
                return k;
        return -1;
    }

    bool fail(problemKind kind, const QString &detail)
    {
        m_out.errors.append({m_line, kind, detail});
        return false;
    }

    int m_line;
    result &m_out;
};

} // namespace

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
    }
    return QStringLiteral("line %1: %2").arg(line).arg(what);
}

result parse(const QString &text)
{
    result out;
    int counted = 0; // filters read, those past the limit included, so that each extra one has its number
    // A byte-order mark read as a character would hide the first line's filter.
    const QStringList lines = (text.startsWith(kByteOrderMark) ? text.mid(1) : text).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (trimmed.isEmpty() || isComment(trimmed))
            continue;
        const QRegularExpressionMatch m = kFilterLine.match(trimmed);
        if (!m.hasMatch())
            continue;
        filter f;
        if (!lineReader(i + 1, out).read(m.captured(1).split(kSpaces, Qt::SkipEmptyParts), &f))
            continue;
        ++counted;
        if (counted <= kMaxFilters)
            out.filters.append(f);
        else
            out.errors.append({f.line, problemKind::TooMany, QString::number(counted)});
    }
    if (out.filters.isEmpty() && out.errors.isEmpty())
        out.errors.append({0, problemKind::NoFilters, QString()});
    return out;
}

result readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result out;
        out.errors.append({0, problemKind::Unreadable, file.errorString()});
        return out;
    }
    if (file.size() > kMaxFileBytes) {
        result out;
        out.errors.append(
            {0, problemKind::Unreadable, QStringLiteral("%1 bytes is no filter list").arg(file.size())});
        return out;
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    in.setAutoDetectUnicode(true);
    return parse(in.readAll());
}

bool applyToChannel(tvam_param *image, int ci, const QVector<filter> &filters)
{
    if (!image || ci < 0 || ci >= kChannelCount || filters.size() > kMaxFilters)
        return false;
    QVector<filter> sorted = filters;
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
            bands[b].gain = 0.0f;
        }
    }
    return true;
}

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
