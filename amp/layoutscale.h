#pragma once

// Every window is drawn on one 1920 x 1080 design canvas and scaled by the main window's current size.
// The scale is process-wide so that the secondary windows, which are not children of the main window,
// scale exactly like it. Only the main window's resize handler sets it; everybody else reads.

#include <QFont>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

constexpr float kDesignWidth = 1920.0f;
constexpr float kDesignHeight = 1080.0f;

// The main window's new size. A size that is not positive keeps the last scale (a collapsed window
// would otherwise make every design conversion divide by zero).
void setLayoutSize(float width, float height);
float layoutWidth();
float layoutHeight();

// Design units to pixels; integer results truncate toward zero.
QRect layoutRect(int x, int y, int w, int h);
double layoutX(double v);
double layoutY(double v);
// Pixels back to design units.
double designX(double v);
double designY(double v);
// A font size that fits both directions: the smaller of layoutX(v) and layoutY(v), truncated.
int layoutFontSize(double v);

// A font ("Arial") of `designSize` design points on the current scale, never below 1 point: a collapsed
// main window must not hand Qt a size of 0.
QFont scaledFont(int designSize, bool bold = false);

// The image ":/res/imgs/" + name from the resources; a null pixmap when there is no such image.
QPixmap resPixmap(const QString &name);
// The same image smoothly scaled to `size`. The last few sizes asked for are kept ready in the pixmap
// cache (under scaledPixmapKey) for the next relayout; older sizes are let go.
QPixmap resPixmap(const QString &name, const QSize &size);
constexpr int kScaledCopiesKept = 4;
QString scaledPixmapKey(const QString &name, const QSize &size);
