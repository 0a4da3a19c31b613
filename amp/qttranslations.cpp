/*
 * Swaps one shared QTranslator between languages: follow() takes it out of the application, loads
 * the file fileFor() names and installs it again only if the load worked.
 */
#include "qttranslations.h"

#include "languagetables.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QTranslator>

namespace qttranslations {

namespace {

// One translator for the whole program, kept to the end (Qt holds a pointer to an installed one).
QTranslator *translator()
{
    static QTranslator *const t = new QTranslator;
    return t;
}

} // namespace

QString fileFor(int languageType)
{
    switch (languageType) {
    case LanguageTables::Chinese:
        return QStringLiteral("qtbase_zh_CN");
    case LanguageTables::Russian:
        return QStringLiteral("qtbase_ru");
    default:
        return QString();
    }
}

bool follow(int languageType)
{
    QTranslator *t = translator();
    // Comes before both early returns, so neither English nor a failed load leaves the previous
    // language's words in use.
    QCoreApplication::removeTranslator(t);
    const QString file = fileFor(languageType);
    if (file.isEmpty())
        return true;
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // load() also tries the name with ".qm" added, so "qtbase_ru" finds qtbase_ru.qm.
    if (!t->load(file, folder)) {
        qDebug("Qt's translations %s not found in %s", qPrintable(file), qPrintable(folder));
        return false;
    }
    return QCoreApplication::installTranslator(t);
}

} // namespace qttranslations
