#pragma once

// Drawing helpers shared by the images: a transparent canvas, the flat button face, the speaker glyph and
// text turned into outlines.

#include "palette.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace imagegen {

inline QImage newCanvas(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

inline void beginSmooth(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Flat faces with a thin border stretch cleanly as border images: the gradient runs only vertically, and
// the border sits on pixel centres so it stays one crisp pixel at the source size.
inline void drawFace(QPainter &p, const QRectF &area, const faceColours &c, qreal radius)
{
    const QRectF body = area.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0.0, c.top);
    fill.setColorAt(1.0, c.bottom);
    p.setPen(QPen(c.border, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(body, radius, radius);

    QColor highlight = kWhite;
    highlight.setAlpha(c.highlightAlpha);
    p.setPen(QPen(highlight, 1.0));
    const qreal y = body.top() + 1.0;
    p.drawLine(QPointF(body.left() + radius, y), QPointF(body.right() - radius, y));
}

inline QImage faceImage(const QSize &size, const faceColours &c)
{
    QImage image = newCanvas(size);
    QPainter p(&image);
    beginSmooth(p);
    drawFace(p, QRectF(QPointF(0, 0), size), c, kFaceRadius);
    return image;
}

// A speaker glyph of height u with its left edge at x and its vertical centre at cy. Sound waves when
// sounding, a cross when muted. Strokes stay at least two pixels wide so the glyph survives the 0.7
// scale of a 1366 x 768 screen.
inline void drawSpeaker(QPainter &p, qreal x, qreal cy, qreal u, const QColor &colour, bool muted)
{
    const qreal top = cy - u / 2;
    QPainterPath body;
    body.moveTo(x, top + 0.32 * u);
    body.lineTo(x + 0.26 * u, top + 0.32 * u);
    body.lineTo(x + 0.58 * u, top + 0.04 * u);
    body.lineTo(x + 0.58 * u, top + 0.96 * u);
    body.lineTo(x + 0.26 * u, top + 0.68 * u);
    body.lineTo(x, top + 0.68 * u);
    body.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(body);

    const qreal stroke = std::max(2.0, 0.11 * u);
    QPen pen(colour, stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (muted) {
        const qreal left = x + 0.76 * u;
        const qreal half = 0.2 * u;
        const qreal cx = left + half;
        p.drawLine(QPointF(cx - half, cy - half), QPointF(cx + half, cy + half));
        p.drawLine(QPointF(cx - half, cy + half), QPointF(cx + half, cy - half));
        return;
    }
    const QPointF centre(x + 0.5 * u, cy);
    for (const qreal radius : {0.3 * u, 0.56 * u}) {
        const QRectF arc(centre.x() - radius, cy - radius, 2 * radius, 2 * radius);
        p.drawArc(arc, -40 * 16, 80 * 16);
    }
}

// Width of the speaker glyph drawn by drawSpeaker at height u, for centring it.
inline qreal speakerWidth(qreal u, bool muted)
{
    return muted ? 1.18 * u : 1.1 * u;
}

// Text as outlines: filled paths come out the same whatever the font hinting of the machine.
inline QPainterPath textPath(const QString &text, const QFont &font, qreal letterSpacing = 0.0)
{
    QPainterPath path;
    qreal x = 0;
    for (const QChar ch : text) {
        QPainterPath glyph;
        glyph.addText(QPointF(x, 0), font, QString(ch));
        path.addPath(glyph);
        x = path.boundingRect().right() + letterSpacing;
    }
    return path;
}

// Moves a path so that its outline box is centred on a point.
inline QPainterPath centredOn(const QPainterPath &path, const QPointF &centre)
{
    return path.translated(centre - path.boundingRect().center());
}

} // namespace imagegen
