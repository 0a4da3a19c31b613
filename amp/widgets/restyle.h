#pragma once

// Setting a style sheet makes Qt parse it and style the widget afresh, even when it is the very sheet
// the widget already has. The windows give their controls their looks again on every layout and
// refresh; those that have the look already are left alone.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <initializer_list>

inline void restyle(QWidget *w, const QString &sheet)
{
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

// Qt parses a style sheet once for each widget it is set on. Controls repeated many times in a window
// take their looks from one sheet set on the window instead: `scopedSheet` joins their sheets and limits
// every rule to the descendants of a `scope` type (a class name), so nothing else in the window is
// touched. Each rule's selector is taken as one selector, without commas.
inline QString scopedSheet(const QString &scope, std::initializer_list<QString> sheets)
{
    QString out;
    for (const QString &sheet : sheets) {
        for (const QString &rule : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
            const QString trimmed = rule.trimmed();
            if (!trimmed.isEmpty())
                out += scope + QLatin1Char(' ') + trimmed + QLatin1Char('}');
        }
    }
    return out;
}
