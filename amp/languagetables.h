#pragma once

// The language tables: every caption the console shows in its own words is looked up by a
// short key in the English, Chinese or Russian table. One process-wide object holds the three tables,
// knows which one is current and remembers the choice under "Start/Language" in the user's settings.

#include <QMap>
#include <QSettings>
#include <QString>

#include <cstddef>

using LangTable = QMap<QString, QString>;

class LanguageTables {
public:
    enum LangType { English = 0, Chinese = 1, Russian = 2 };

    // The program's one object, constructed on first call and living until exit.
    static LanguageTables &instance();

    // Fills the three tables and selects the stored language (storing 0 when it is out of range).
    // instance() is what the program uses; the constructor is public so that tests can run the same
    // construction from the stored setting again.
    LanguageTables();
    LanguageTables(const LanguageTables &) = delete;
    LanguageTables &operator=(const LanguageTables &) = delete;

    // The text of key in the current table. A key the table lacks is logged and shows its English
    // text, or the key itself when the English table lacks it too.
    QString getLangText(const QString &key) const;
    // Makes table `type` current and stores the choice; outside 0..2 selects English and stores 0.
    void setLangMap(int type);
    // The stored choice ("Start/Language", 0 when absent); not range-checked.
    int getLangMapType() const;

private:
    int m_type = English;
    const LangTable *m_current = nullptr;
    LangTable m_russian;
    LangTable m_chinese;
    LangTable m_english;
    QSettings m_settings;
};

// Shorthand for LanguageTables::instance().getLangText(key), used by every window.
QString getLangText(const QString &key);

// The fixed table data, one {key, UTF-8 text} pair per row; a later row replaces an earlier one with
// the same key. The fillers are separate so that tests can inspect each table whole.
namespace langtables {

struct Entry {
    const char *key;
    const char *text;
};

// "about.info", the same in all three tables (the about dialog builds its own text).
extern const char kAboutInfo[];

void insertEntries(LangTable &table, const Entry *entries, std::size_t count);
template <std::size_t N> void insertEntries(LangTable &table, const Entry (&entries)[N])
{
    insertEntries(table, entries, N);
}

void fillEnglish(LangTable &table);
void fillChinese(LangTable &table);
void fillRussian(LangTable &table);

} // namespace langtables
