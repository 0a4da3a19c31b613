#pragma once

// A list of problems as a message shows it: the first few lines, and in place of the rest one line
// saying how many were left out. A file with hundreds of faults would otherwise make a message box
// taller than the screen, or bury the first fault of a script's output.

#include <QString>
#include <QStringList>

namespace listedlines {

constexpr int kShown = 10;

// The first `shown` lines of `lines`; when there are more, `more` with its %1 replaced by how many
// were left out ("… and %1 more", in the reader's language) takes the place of the rest.
QStringList cut(const QStringList &lines, const QString &more, int shown = kShown);
// The line standing for the rest in English, for the command-line tool: "… and %1 more".
QString moreInEnglish();

} // namespace listedlines
