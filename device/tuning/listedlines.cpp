/*
 * Shortens a list of message lines: 12 lines with 10 shown become those 10 and "… and 2 more".
 */
#include "tuning/listedlines.h"

namespace listedlines {

QStringList cut(const QStringList &lines, const QString &more, int shown)
{
    // A negative count means no limit.
    if (shown < 0 || lines.size() <= shown)
        return lines;
    QStringList out = lines.mid(0, shown);
    out << more.arg(lines.size() - shown);
    return out;
}

QString moreInEnglish()
{
    return QStringLiteral("\u2026 and %1 more");
}

} // namespace listedlines
