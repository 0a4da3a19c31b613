#pragma once

// What every secondary window of the console wears: a dark body, a grey title bar with the title and a
// close button, and a white-bordered inner area drawn on the console's background. One place keeps
// them alike.

#include "layoutscale.h"

#include <QRect>

class QLabel;
class QWidget;
class mLabel;

struct windowChrome {
    QLabel *titleBar;
    QWidget *frame;
    mLabel *title;
    mLabel *close;
};

// Colours and styles the window and its chrome; called once, at construction.
void styleWindowChrome(QWidget *window, const windowChrome &chrome);

// Places the chrome for a window of designWidth x designHeight units, with the title at titleRect in
// bold of titleFontSize design points.
void layoutWindowChrome(const windowChrome &chrome, int designWidth, int designHeight, const QRect &titleRect,
                        int titleFontSize);
