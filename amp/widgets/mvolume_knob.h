#pragma once

// The rotary half of the volume control: dragged round its centre or turned with the wheel.
// The knob sweeps 300 degrees, from -60 (range minimum) to 240 (range maximum), drawn clockwise.

#include "widgets/wheelnotches.h"

#include <QPixmap>
#include <QWidget>

class QPainter;
class QWheelEvent;

// Shared by the volume control's parts so that all three treat odd levels alike: a level that is no
// number becomes the range minimum (the quietest, safest setting for the speakers); infinities clamp
// to the nearer end like any other out-of-range level.
float clampLevel(float x, float minimum, float maximum);

// The knob's face for a widget of `size`: the ring and `image` (its 150 x 150 source area) turned
// clockwise by `angle` degrees. A null image leaves just the ring.
void paintKnob(QPainter &painter, const QSize &size, float angle, const QPixmap &image);

class mVolume_knob : public QWidget {
    Q_OBJECT
public:
    explicit mVolume_knob(QWidget *parent = nullptr);

    // A range whose ends are not finite or not increasing is refused and the old one kept.
    void setRange(float minimum, float maximum);
    // Silent: the owner's fill is never taken for an edit.
    void setValue(float x);

    float value() const { return m_value; }
    float angle() const { return m_angle; }
    float minimum() const { return m_dbMin; }
    float maximum() const { return m_dbMax; }

    // Degrees round the centre of the widget: 180 straight below, 90 left, 360 (or 0) above, 270 right.
    float pointerAngle(const QPoint &p) const;

signals:
    void valueChanged_db(float db);
    void focusIn();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    float angleForValue(float value) const;

    float m_dbMin;
    float m_dbMax;
    float m_value = 0.0f;
    float m_angle;
    float m_lastPointerAngle = 0.0f;
    QPixmap m_image;
    wheelnotches m_wheel;
};
