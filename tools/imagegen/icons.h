#pragma once

// Small drawn controls: the knob face, the check box, the window buttons, the list arrow and the slider
// handle.

#include "painting.h"

#include <QtMath>

namespace imagegen {

// The knob turns the whole image, so its light must not turn with it: every gradient is centred. The
// pointer lies at 9 o'clock; the knob's sweep of -60 to 240 degrees clockwise then runs from lower left
// over the top to lower right. The face keeps clear of the square's edge, where the knob draws its ring.
inline QImage drawKnob()
{
    QImage image = newCanvas(kKnobSize);
    QPainter p(&image);
    beginSmooth(p);
    const QPointF c(kKnobSize.width() / 2.0, kKnobSize.height() / 2.0);
    const qreal skirt = 68.0;
    const qreal cap = 55.0;

    QRadialGradient skirtFill(c, skirt);
    skirtFill.setColorAt(0.75, kKnobSkirtInner);
    skirtFill.setColorAt(1.0, kKnobSkirtOuter);
    p.setPen(QPen(kKnobEdge, 1.0));
    p.setBrush(skirtFill);
    p.drawEllipse(c, skirt, skirt);

    // Grip ridges round the skirt: a dark groove and a faint lit edge beside it.
    const int ridges = 48;
    for (int i = 0; i < ridges; ++i) {
        const qreal a = qDegreesToRadians(360.0 * i / ridges);
        const QPointF dir(qCos(a), qSin(a));
        p.setPen(QPen(QColor(0, 0, 0, 90), 1.5));
        p.drawLine(c + dir * (cap + 4.0), c + dir * (skirt - 2.0));
        const qreal b = a + qDegreesToRadians(360.0 / ridges / 2);
        const QPointF lit(qCos(b), qSin(b));
        p.setPen(QPen(QColor(255, 255, 255, 18), 1.0));
        p.drawLine(c + lit * (cap + 4.0), c + lit * (skirt - 2.0));
    }

    QRadialGradient capFill(c, cap);
    capFill.setColorAt(0.0, kKnobCapCentre);
    capFill.setColorAt(1.0, kKnobCapEdge);
    p.setPen(QPen(QColor(0, 0, 0, 150), 1.5));
    p.setBrush(capFill);
    p.drawEllipse(c, cap, cap);
    p.setPen(QPen(QColor(255, 255, 255, 26), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, cap - 2.0, cap - 2.0);

    // Pointer with a soft glow, from near the centre out onto the skirt so it reads at a glance.
    const QPointF inner = c - QPointF(22.0, 0);
    const QPointF outer = c - QPointF(skirt - 8.0, 0);
    QColor glow = kAccent;
    glow.setAlpha(70);
    p.setPen(QPen(glow, 12.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(inner, outer);
    p.setPen(QPen(kAccentLight, 6.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(inner, outer);
    return image;
}

inline QImage drawCheckBox(bool ticked)
{
    QImage image = newCanvas(kCheckBoxSize);
    QPainter p(&image);
    beginSmooth(p);
    const QRectF box = QRectF(QPointF(0, 0), kCheckBoxSize).adjusted(1.0, 1.0, -1.0, -1.0);
    p.setPen(QPen(ticked ? kAccentLight : kBoxBorder, 1.5));
    p.setBrush(ticked ? kAccent : kBoxFill);
    p.drawRoundedRect(box, 3.5, 3.5);
    if (ticked) {
        p.setPen(QPen(kWhite, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {{5.0, 10.2}, {8.5, 13.8}, {15.0, 6.6}};
        p.drawPolyline(tick, 3);
    }
    return image;
}

enum class windowButton { minimise, maximise, close };

// Glyphs on whole pixels with a two-pixel pen, so the lines stay crisp at the design size and keep a
// visible pixel when a dialog scales the button down to 36 x 20.
inline QImage drawWindowButton(windowButton kind)
{
    QImage image = newCanvas(kWindowButtonSize);
    QPainter p(&image);
    beginSmooth(p);
    const QRectF face = QRectF(QPointF(0, 0), kWindowButtonSize).adjusted(2, 2, -2, -2);
    if (kind == windowButton::close) {
        drawFace(p, face, kCloseFace, 3.0);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(kWindowButtonFace);
        p.drawRoundedRect(face, 3.0, 3.0);
    }

    const qreal cx = 24.0;
    const qreal cy = 13.0;
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case windowButton::minimise:
        p.setPen(QPen(kWhite, 2.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(cx - 6, cy), QPointF(cx + 6, cy));
        break;
    case windowButton::maximise:
        p.setPen(QPen(kWhite, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(QRectF(cx - 5, cy - 5, 10, 10));
        break;
    case windowButton::close:
        p.setPen(QPen(kWhite, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(cx - 4.5, cy - 4.5), QPointF(cx + 5.5, cy + 5.5));
        p.drawLine(QPointF(cx - 4.5, cy + 5.5), QPointF(cx + 5.5, cy - 4.5));
        break;
    }
    return image;
}

inline QImage drawListArrow()
{
    QImage image = newCanvas(kArrowSize);
    QPainter p(&image);
    beginSmooth(p);
    p.setPen(QPen(kArrow, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF chevron[] = {{4.0, 6.0}, {8.0, 10.0}, {12.0, 6.0}};
    p.drawPolyline(chevron, 3);
    return image;
}

// The EQ gain fader's cap: wider than the 4-pixel groove, with an accent line marking the exact level.
inline QImage drawSliderHandle()
{
    QImage image = newCanvas(kHandleSize);
    QPainter p(&image);
    beginSmooth(p);
    const QRectF body = QRectF(QPointF(0, 0), kHandleSize).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0.0, kHandleTop);
    fill.setColorAt(1.0, kHandleBottom);
    p.setPen(QPen(kHandleBorder, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(body, 3.0, 3.0);
    p.setPen(QPen(kAccentLight, 2.0, Qt::SolidLine, Qt::FlatCap));
    const qreal mid = kHandleSize.height() / 2.0;
    p.drawLine(QPointF(3.0, mid), QPointF(kHandleSize.width() - 3.0, mid));
    return image;
}

} // namespace imagegen
