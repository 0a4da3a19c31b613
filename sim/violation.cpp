/*
 * Turns refused requests into readable text, one line for each, with an empty list giving an empty
 * string.
 */
#include "violation.h"

#include "deviceprotocol.h"

#include <QStringList>

namespace sim {

QString violation::text() const
{
    const char *name = proto::codeName(code);
    // A code without a name still shows its hex value, so the request can be identified.
    return QStringLiteral("0x%1 %2 (0x%3): %4")
        .arg(productId, 4, 16, QLatin1Char('0'))
        .arg(name ? QString::fromLatin1(name) : QStringLiteral("unknown code"))
        .arg(code, 8, 16, QLatin1Char('0'))
        .arg(what);
}

QString describe(const std::vector<violation> &violations)
{
    QStringList lines;
    for (const violation &v : violations)
        lines.append(v.text());
    return lines.join(QLatin1Char('\n'));
}

} // namespace sim
