/*
 * Turns caption keys into text in the chosen language. Construction fills the three tables, then
 * passes the stored choice through setLangMap, which points m_current at one table, writes the
 * choice back and has Qt's own translations follow. Lookups read through m_current, so a language
 * change affects only captions fetched after it.
 */
#include "languagetables.h"

#include "qttranslations.h"

#include <QDebug>

namespace {

const char kSettingsKey[] = "Start/Language";

} // namespace

LanguageTables &LanguageTables::instance()
{
    static LanguageTables tables;
    return tables;
}

LanguageTables::LanguageTables()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("zizir"),
                 QStringLiteral("language"))
{
    langtables::fillChinese(m_chinese);
    langtables::fillEnglish(m_english);
    langtables::fillRussian(m_russian);
    // m_current is null until this call, so it must precede any lookup; it also puts the unchecked
    // stored number through the range check.
    setLangMap(getLangMapType());
}

QString LanguageTables::getLangText(const QString &key) const
{
    const auto it = m_current->constFind(key);
    if (it != m_current->constEnd())
        return it.value();
    qDebug().noquote() << "find language field [" + key + "] failed!!!";
    // A word in English reads better than the key: a Russian user would otherwise see
    // "scene.Load File" on a button.
    return m_english.value(key, key);
}

void LanguageTables::setLangMap(int type)
{
    // The casts let one comparison reject both ends: 3 exceeds 2, and -1 becomes 4294967295.
    if (unsigned(type) > unsigned(Russian)) {
        m_type = English;
        m_current = &m_english;
        m_settings.setValue(kSettingsKey, int(English));
    } else {
        m_type = type;
        m_current = type == Russian ? &m_russian : type == Chinese ? &m_chinese : &m_english;
        m_settings.setValue(kSettingsKey, type);
        qDebug() << "setLangMap" << 50 << type;
    }
    m_settings.sync();
    // Qt's own dialogs speak the same language as the rest of the console.
    qttranslations::follow(m_type);
}

int LanguageTables::getLangMapType() const
{
    // A stored value that is not a number also gives 0, because toInt returns 0 when conversion
    // fails.
    const int type = m_settings.value(kSettingsKey, 0).toInt();
    qDebug() << "getLangMapType" << 57 << type;
    return type;
}

QString getLangText(const QString &key)
{
    return LanguageTables::instance().getLangText(key);
}

namespace langtables {

const char kAboutInfo[] = "Build July 20 2020 10:10:08\r\n\r\n"
                          "PC Version: V%1\r\n\r\n"
                          "DSP Version:%2-DSP V%3.%4.%5\r\n\r\n";

void insertEntries(LangTable &table, const Entry *entries, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        table.insert(QString::fromUtf8(entries[i].key), QString::fromUtf8(entries[i].text));
}

} // namespace langtables
