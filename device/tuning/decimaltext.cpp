#include "tuning/decimaltext.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace decimaltext {

namespace {

constexpr int kGroupDigits = 3;
const QChar kMinusSign(0x2212);

// The spaces locales put between groups of digits: no-break, thin and narrow no-break.
bool isGroupSpace(QChar c)
{
    return c == QChar(0x00A0) || c == QChar(0x2009) || c == QChar(0x202F);
}

bool allDigits(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// "1", "12 345", "1.234.567": the first group of 1..3 digits, then groups of exactly three.
bool groupedDigits(const QString &s, QChar separator, QString *digits)
{
    const QStringList groups = s.split(separator);
    for (int i = 0; i < groups.size(); ++i) {
        const QString &g = groups.at(i);
        const bool fits = i == 0 ? (g.size() >= 1 && g.size() <= kGroupDigits) : g.size() == kGroupDigits;
        if (!fits || !allDigits(g))
            return false;
    }
    // A number written with groups starts with a digit that counts.
    if (groups.size() > 1 && groups.first().startsWith(QLatin1Char('0')))
        return false;
    *digits = groups.join(QString());
    return true;
}

bool toDouble(const QString &sign, const QString &whole, const QString &fraction, const QString &exponent,
              double *value)
{
    QString c = sign + (whole.isEmpty() ? QStringLiteral("0") : whole);
    if (!fraction.isEmpty())
        c += QLatin1Char('.') + fraction;
    if (!exponent.isEmpty())
        c += QLatin1Char('e') + exponent;
    bool ok = false;
    const double v = QLocale::c().toDouble(c, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

QChar charOf(mark m)
{
    return m == mark::point ? QLatin1Char('.') : QLatin1Char(',');
}

} // namespace

mark other(mark m)
{
    if (m == mark::point)
        return mark::comma;
    if (m == mark::comma)
        return mark::point;
    return mark::none;
}

reading read(const QString &text)
{
    reading r;
    QString s = text.trimmed();
    QString sign;
    if (!s.isEmpty() &&
        (s.at(0) == QLatin1Char('-') || s.at(0) == QLatin1Char('+') || s.at(0) == kMinusSign)) {
        sign = s.at(0) == QLatin1Char('+') ? QString() : QStringLiteral("-");
        s.remove(0, 1);
    }
    QString exponent;
    const int e = s.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        exponent = s.mid(e + 1);
        s.truncate(e);
        const QString expDigits =
            exponent.startsWith(QLatin1Char('-')) || exponent.startsWith(QLatin1Char('+')) ? exponent.mid(1)
                                                                                           : exponent;
        if (expDigits.isEmpty() || !allDigits(expDigits))
            return r;
    }

    int points = 0, commas = 0, spaces = 0;
    QChar space;
    for (QChar c : s) {
        if (c == QLatin1Char('.'))
            ++points;
        else if (c == QLatin1Char(','))
            ++commas;
        else if (isGroupSpace(c)) {
            // One number groups with one kind of space.
            if (spaces > 0 && c != space)
                return r;
            space = c;
            ++spaces;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return r;
    }

    // Which separator is the decimal mark and which one groups the thousands.
    mark decimal = mark::none, grouping = mark::none;
    if (points + commas > 0) {
        const int lastPoint = s.lastIndexOf(QLatin1Char('.')), lastComma = s.lastIndexOf(QLatin1Char(','));
        const mark last = lastPoint > lastComma ? mark::point : mark::comma;
        const int lastCount = last == mark::point ? points : commas;
        const int otherCount = last == mark::point ? commas : points;
        if (lastCount > 1) {
            // "1.234.567": the repeated one groups, and nothing may stand for a decimal mark before it.
            if (otherCount > 0 || spaces > 0)
                return r;
            grouping = last;
        } else if (otherCount > 0) {
            // "1.234,5": the last one is the decimal mark, the one before it groups.
            if (spaces > 0)
                return r;
            decimal = last;
            grouping = other(last);
        } else {
            decimal = last;
        }
    }

    QString whole = s, fraction;
    if (decimal != mark::none) {
        const int at = s.lastIndexOf(charOf(decimal));
        whole = s.left(at);
        fraction = s.mid(at + 1);
        if (!allDigits(fraction) || (whole.isEmpty() && fraction.isEmpty()))
            return r;
    }
    QString digits;
    if (grouping != mark::none) {
        if (!groupedDigits(whole, charOf(grouping), &digits))
            return r;
    } else if (spaces > 0) {
        if (!groupedDigits(whole, space, &digits))
            return r;
    } else {
        if (!allDigits(whole))
            return r;
        digits = whole;
    }
    if (digits.isEmpty() && fraction.isEmpty())
        return r;
    if (!toDouble(sign, digits, fraction, exponent, &r.value))
        return r;

    // "8.000", "1,250": three digits after a lone separator, and before it a number a group could
    // start; without an exponent either reading is a number.
    const bool twoWays = decimal != mark::none && grouping == mark::none && spaces == 0 &&
                         exponent.isEmpty() && fraction.size() == kGroupDigits && !whole.isEmpty() &&
                         whole.size() <= kGroupDigits && !whole.startsWith(QLatin1Char('0'));
    if (twoWays) {
        r.kind = reading::TwoWays;
        r.separator = decimal;
        if (!toDouble(sign, whole + fraction, QString(), QString(), &r.grouped))
            return reading();
        return r;
    }
    r.kind = reading::Plain;
    r.decimal = decimal;
    r.grouping = grouping;
    return r;
}

} // namespace decimaltext
