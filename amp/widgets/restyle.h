#pragma once

// Setting a style sheet makes Qt parse it and style the widget afresh, even when it is the very sheet
// the widget already has. The windows give their controls their looks again on every layout and
// refresh; those that have the look already are left alone.

#include <QString>
#include <QWidget>

inline void restyle(QWidget *w, const QString &sheet)
{
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}
