#pragma once

// Faces that style sheets stretch over buttons, toggles and numeric boxes.

#include "painting.h"

namespace imagegen {

// The numeric boxes and drop-down lists sit on a recessed field: darker than the strip around it, with a
// blue-grey edge and a faint shadow under the top edge.
inline QImage drawField()
{
    QImage image = newCanvas(kFieldSize);
    QPainter p(&image);
    beginSmooth(p);
    const QRectF body = QRectF(QPointF(0, 0), kFieldSize).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0.0, kFieldTop);
    fill.setColorAt(1.0, kFieldBottom);
    p.setPen(QPen(kFieldBorder, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(body, 3, 3);

    p.setPen(QPen(QColor(0, 0, 0, 110), 1.0));
    p.drawLine(QPointF(body.left() + 3, body.top() + 1), QPointF(body.right() - 3, body.top() + 1));
    return image;
}

// The strip's mute button carries no text: the speaker glyph says sounding or muted.
inline QImage drawMuteFace(const QSize &size, const faceColours &face, bool muted)
{
    QImage image = newCanvas(size);
    QPainter p(&image);
    beginSmooth(p);
    drawFace(p, QRectF(QPointF(0, 0), size), face, kFaceRadius);
    const qreal u = size.height() * 0.6;
    const qreal x = (size.width() - speakerWidth(u, muted)) / 2;
    drawSpeaker(p, x, size.height() / 2.0, u, kWhite, muted);
    return image;
}

// The master mute button. Muted, the button shows this on its accent-blue background, so the image is
// only a dark glyph inside a light edge and lets the blue through.
inline QImage drawMasterMuted()
{
    QImage image = newCanvas(kMasterMuteSize);
    QPainter p(&image);
    beginSmooth(p);
    const QRectF body = QRectF(QPointF(0, 0), kMasterMuteSize).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, kFaceRadius, kFaceRadius);
    const qreal u = kMasterMuteSize.height() * 0.6;
    const qreal x = (kMasterMuteSize.width() - speakerWidth(u, true)) / 2;
    drawSpeaker(p, x, kMasterMuteSize.height() / 2.0, u, kInk, true);
    return image;
}

// The bridge toggle: a pill with a small lamp at its left; the label writes "BTL" over the middle.
inline QImage drawBridge(bool on)
{
    QImage image = newCanvas(kBridgeSize);
    QPainter p(&image);
    beginSmooth(p);
    const faceColours &face = on ? kBridgeOnFace : kBridgeOffFace;
    const qreal radius = kBridgeSize.height() / 2.0 - 0.5;
    drawFace(p, QRectF(QPointF(0, 0), kBridgeSize), face, radius);

    const QPointF lamp(radius + 1.0, kBridgeSize.height() / 2.0);
    if (on) {
        QRadialGradient glow(lamp, 7.0);
        glow.setColorAt(0.0, QColor(255, 255, 255, 120));
        glow.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(lamp, 7.0, 7.0);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(on ? kBridgeOnLed : kBridgeOffLed);
    p.drawEllipse(lamp, 3.0, 3.0);
    return image;
}

} // namespace imagegen
