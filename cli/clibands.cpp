/*
 * Resets the link tables, optionally refilling them from config.dat, and formats one band for text
 * or JSON output.
 */
#include "clibands.h"

#include "storage/linktables.h"

#include <algorithm>

void loadLinks(bool links)
{
    // Cleared in both cases, so with links off no tie from an earlier load survives.
    std::fill(std::begin(linkX), std::end(linkX), 0);
    std::fill(std::begin(linkEQ), std::end(linkEQ), 0);
    std::fill(std::begin(linkBTL), std::end(linkBTL), 0);
    if (links)
        loadConfigFile();
}

QString bandRow(int b, const paramfilter &f)
{
    // b counts from 0: b = 4 is shown as 5.
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(b + 1, 4)
        .arg(f.enable > 0 ? QStringLiteral("on ") : QStringLiteral("off"))
        .arg(double(f.freq), 9, 'f', 1)
        .arg(double(f.gain), 7, 'f', 1)
        .arg(double(f.q), 7, 'f', 2);
}

QJsonObject bandObject(int b, const paramfilter &f)
{
    return {{QStringLiteral("band"), b + 1},
            {QStringLiteral("on"), f.enable > 0},
            {QStringLiteral("freq"), double(f.freq)},
            {QStringLiteral("gain"), double(f.gain)},
            {QStringLiteral("q"), double(f.q)}};
}
