#pragma once

// Small checks the text-reading targets share.

#include <QString>
#include <QStringList>

namespace fuzz {

// A message line as the console and the command-line tool show it: no control characters, so nothing
// a file holds can break a line or reach the terminal raw.
inline bool printable(const QString &text)
{
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            return false;
    return true;
}

} // namespace fuzz
