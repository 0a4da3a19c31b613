#include "widgets/mvolume_knob.h"

#include "layoutscale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kAngleMin = -60.0f;
constexpr float kAngleMax = 240.0f;
constexpr float kSweep = kAngleMax - kAngleMin;
constexpr float kDefaultDbMin = -40.0f;
constexpr float kDefaultDbMax = 6.0f;
constexpr float kWheelStep = 0.1f;
// A pointer step wider than this went the short way across the seam straight above the centre,
// where the pointer angle wraps from 360 to 0; following it would spin the knob end to end.
constexpr float kSeamJump = 180.0f;

constexpr int kImageSource = 150;
constexpr int kRingPen = 2;
const QColor kRingColour(66, 66, 66);

const QString kKnobImage = QStringLiteral("switch.png");

} // namespace

float clampLevel(float x, float minimum, float maximum)
{
    if (std::isnan(x))
        return minimum;
    return std::min(std::max(x, minimum), maximum);
}

void paintKnob(QPainter &painter, const QSize &size, float angle, const QPixmap &image)
{
    const int halfW = size.width() / 2;
    const int halfH = size.height() / 2;
    const int r = std::min(halfW, halfH);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(halfW, halfH);
    painter.setPen(QPen(kRingColour, kRingPen));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPoint(0, 0), r, r);
    if (!image.isNull() && std::isfinite(angle)) {
        painter.rotate(angle);
        painter.drawPixmap(QRect(-r, -r, 2 * r, 2 * r), image, QRect(0, 0, kImageSource, kImageSource));
    }
    painter.restore();
}

mVolume_knob::mVolume_knob(QWidget *parent)
    : QWidget(parent), m_dbMin(kDefaultDbMin), m_dbMax(kDefaultDbMax), m_image(resPixmap(kKnobImage))
{
    m_angle = angleForValue(m_value);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void mVolume_knob::setRange(float minimum, float maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum)) {
        qWarning("mVolume_knob: range %f..%f refused", double(minimum), double(maximum));
        return;
    }
    m_dbMin = minimum;
    m_dbMax = maximum;
    // Keep the angle in step with the value: a stale angle would make the next drag jump the level to
    // wherever the old range put it.
    setValue(m_value);
}

void mVolume_knob::setValue(float x)
{
    m_value = clampLevel(x, m_dbMin, m_dbMax);
    m_angle = angleForValue(m_value);
    update();
}

float mVolume_knob::angleForValue(float value) const
{
    return kAngleMin + (value - m_dbMin) / (m_dbMax - m_dbMin) * kSweep;
}

float mVolume_knob::pointerAngle(const QPoint &p) const
{
    const int dx = p.x() - width() / 2;
    const int dy = p.y() - height() / 2;
    return float(qRadiansToDegrees(std::atan2(double(dx), double(dy)))) + 180.0f;
}

void mVolume_knob::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_lastPointerAngle = pointerAngle(event->pos());
    emit focusIn();
}

void mVolume_knob::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() != Qt::LeftButton) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const float theta = pointerAngle(event->pos());
    const float delta = theta - m_lastPointerAngle;
    m_lastPointerAngle = theta;
    // The pointer angle grows counter-clockwise, so turning the pointer clockwise raises the level.
    if (delta >= -kSeamJump && delta <= kSeamJump)
        m_angle -= delta;
    m_angle = std::min(std::max(m_angle, kAngleMin), kAngleMax);
    m_value = m_dbMin + (m_angle - kAngleMin) / kSweep * (m_dbMax - m_dbMin);
    update();
    emit valueChanged_db(m_value);
}

void mVolume_knob::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const int notches = m_wheel.add(event);
    if (notches == 0)
        return;
    m_value = clampLevel(m_value + float(notches) * kWheelStep, m_dbMin, m_dbMax);
    // The angle follows, or the next drag would start from where the knob was before the wheel.
    m_angle = angleForValue(m_value);
    update();
    emit valueChanged_db(m_value);
}

void mVolume_knob::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintKnob(painter, size(), angleForValue(clampLevel(m_value, m_dbMin, m_dbMax)), m_image);
}
