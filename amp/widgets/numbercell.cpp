#include "widgets/numbercell.h"

#include "widgets/filterinput_lineedit.h"
#include "widgets/stepformat.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// Enough for any range a cell could be given; a cell without a finite range still takes a number.
constexpr int kMostWholeDigits = 9;
// 1e99 is past every range and still a finite double; a third digit could overflow to infinity.
constexpr int kMostExponentDigits = 2;
constexpr int kLeastTypedDecimals = 1;

int wholeDigits(double minimum, double maximum)
{
    const double widest = std::max(std::abs(minimum), std::abs(maximum));
    if (!std::isfinite(widest))
        return kMostWholeDigits;
    int digits = 1;
    for (double limit = 10.0; widest >= limit && digits < kMostWholeDigits; limit *= 10.0)
        ++digits;
    return digits;
}

// One compiled expression per pattern for the whole program. A pattern is compiled (and translated to
// machine code) on its first match, and the console has hundreds of cells that share a handful of
// patterns: each cell compiling its own made that first match a sizeable part of the start-up. Copies
// of a QRegularExpression share the compiled form.
QRegularExpression sharedPattern(const QString &pattern)
{
    static QHash<QString, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end())
        it = compiled.insert(pattern, QRegularExpression(pattern));
    return it.value();
}

} // namespace

numbercellvalidator::numbercellvalidator(double minimum, double maximum, int decimals, QObject *parent)
    : QValidator(parent)
{
    QString pattern = QStringLiteral("\\A-?[0-9]{0,%1}").arg(wholeDigits(minimum, maximum));
    if (decimals > 0)
        pattern += QStringLiteral("(\\.[0-9]{0,%1})?").arg(decimals);
    pattern += QStringLiteral("([eE][-+]?[0-9]{0,%1})?\\z").arg(kMostExponentDigits);
    m_pattern = sharedPattern(pattern);
}

QValidator::State numbercellvalidator::validate(QString &input, int &) const
{
    input.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!m_pattern.match(input).hasMatch())
        return Invalid;
    return readsAsNumber(input) ? Acceptable : Intermediate;
}

int typedDecimals(int stepDecimals)
{
    return std::max(stepDecimals, kLeastTypedDecimals);
}

void makeNumberCell(filterinput_lineedit *cell)
{
    cell->setValidator(new numbercellvalidator(cell->minimum(), cell->maximum(),
                                               typedDecimals(stepDecimals(cell->step())), cell));
}
