/*
 * Turns numbers into fixed-point text and back, with one decimals rule taken from the step.
 */
#include "widgets/stepformat.h"

#include <cmath>

int stepDecimals(double step)
{
    if (step >= 1.0)
        return 0;
    if (step >= 0.1)
        return 1;
    return 2;
}

QString stepText(double value, double step)
{
    return QString::number(value, 'f', stepDecimals(step));
}

double readNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

bool readsAsNumber(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}
