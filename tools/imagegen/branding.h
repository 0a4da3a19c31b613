#pragma once

// The window background, the logo and the EQ graph's watermark.

#include "painting.h"

namespace imagegen {

const QString kBrandName = QStringLiteral("SORVANTI");

inline QFont brandFont(qreal pixelSize)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(int(pixelSize));
    return font;
}

// Every window scales this to its own size, so it carries only soft gradients: no line or texture that
// would smear or shimmer when stretched.
inline QImage drawBackground()
{
    QImage image(kBgSize, QImage::Format_RGB32);
    QPainter p(&image);
    beginSmooth(p);
    const QRectF all(QPointF(0, 0), kBgSize);

    QLinearGradient base(all.topLeft(), all.bottomLeft());
    base.setColorAt(0.0, kBgTop);
    base.setColorAt(0.45, QColor(22, 23, 26));
    base.setColorAt(1.0, kBgBottom);
    p.fillRect(all, base);

    // The accent glowing from above the top bar.
    const QPointF glowCentre(all.width() * 0.5, -all.height() * 0.35);
    QRadialGradient glow(glowCentre, all.height() * 1.1);
    QColor accent = kAccent;
    accent.setAlpha(22);
    glow.setColorAt(0.0, accent);
    accent.setAlpha(0);
    glow.setColorAt(1.0, accent);
    p.fillRect(all, glow);

    // A vignette keeps the corners quiet so the strips at the edges stand out less than the centre.
    QRadialGradient vignette(all.center(), all.width() * 0.62);
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 70));
    p.fillRect(all, vignette);
    return image;
}

// The round badge: accent disc, light rim, bold white S. It must still read at 30 x 30.
inline void drawBadge(QPainter &p, const QRectF &square, const QColor &disc, const QColor &rim,
                      const QColor &letter, bool filled)
{
    const qreal side = square.width();
    const qreal rimWidth = side * 0.035;
    const QRectF circle = square.adjusted(rimWidth, rimWidth, -rimWidth, -rimWidth);
    if (filled) {
        QLinearGradient fill(circle.topLeft(), circle.bottomLeft());
        fill.setColorAt(0.0, disc.lighter(125));
        fill.setColorAt(1.0, disc.darker(125));
        p.setBrush(fill);
    } else {
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(QPen(rim, rimWidth));
    p.drawEllipse(circle);

    const QPainterPath s = textPath(QStringLiteral("S"), brandFont(side * 0.72));
    p.setPen(Qt::NoPen);
    p.setBrush(letter);
    p.drawPath(centredOn(s, square.center()));
}

inline QImage drawLogo()
{
    QImage image = newCanvas(kLogoSize);
    QPainter p(&image);
    beginSmooth(p);
    QColor rim(150, 205, 255, 190);
    drawBadge(p, QRectF(QPointF(0, 0), kLogoSize), QColor(16, 128, 240), rim, kWhite, true);
    return image;
}

// Lies under the response curves: badge outline and name in white at a whisper.
inline QImage drawWatermark()
{
    QImage image = newCanvas(kWatermarkSize);
    QPainter p(&image);
    beginSmooth(p);
    QColor ink = kWhite;
    ink.setAlpha(kWatermarkAlpha);

    const qreal h = kWatermarkSize.height();
    const qreal badgeSide = h * 0.72;
    const QPainterPath name = textPath(kBrandName, brandFont(h * 0.6), h * 0.12);
    const qreal gap = h * 0.22;
    const qreal total = badgeSide + gap + name.boundingRect().width();
    const qreal left = (kWatermarkSize.width() - total) / 2;

    drawBadge(p, QRectF(left, (h - badgeSide) / 2, badgeSide, badgeSide), ink, ink, ink, false);

    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const QPointF nameCentre(left + badgeSide + gap + name.boundingRect().width() / 2, h / 2);
    p.drawPath(centredOn(name, nameCentre));
    return image;
}

} // namespace imagegen
