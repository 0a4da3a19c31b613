#pragma once

// Qt's own words in the console's language: the file chooser, the buttons of a message box and the
// like come from Qt, not from our language tables. Qt ships them per language (on Debian in the package
// qttranslations5-l10n, which the set-up installs); the console loads the one of its language whenever
// the language is chosen, and none for English, which Qt speaks by itself.

#include <QString>

namespace qttranslations {

// The file of Qt's translations for a language of the tables (LanguageTables::LangType), without its
// folder and ending; empty for English.
QString fileFor(int languageType);
// Puts Qt's words of that language in place of the ones before. Returns whether Qt now speaks it (true
// for English); false when its file is missing, and Qt then speaks English.
bool follow(int languageType);

} // namespace qttranslations
