/*
 * Draws a round toggle and flips it on a left click, announcing the new state together with the
 * index given to setIndex. setOn changes the same flag but emits nothing, so a state set by code
 * does not come back as an edit.
 */
#include "eq/filterenable.h"

#include <QMouseEvent>
#include <QPainter>

const QColor filterEnable::kRingOff(66, 66, 66);
const QColor filterEnable::kRingOn(255, 255, 255);
const QColor filterEnable::kFillOff(99, 99, 99);
const QColor filterEnable::kFillOn(255, 127, 0);

namespace {

constexpr double kToggleDiameterShare = 0.46;
constexpr double kTogglePen = 2.0;

} // namespace

filterEnable::filterEnable(QWidget *parent) : QWidget(parent) {}

void filterEnable::setOn(bool on)
{
    m_on = on;
    update();
}

void filterEnable::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_on = !m_on;
    emit enableChanged(m_index, m_on);
    update();
}

void filterEnable::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_on ? kRingOn : kRingOff, kTogglePen));
    p.setBrush(m_on ? kFillOn : kFillOff);
    // The diameter follows the height alone: 23 pixels at a height of 50.
    const double d = height() * kToggleDiameterShare;
    p.drawEllipse(QRectF(width() / 2.0 - d / 2.0, height() / 2.0 - d / 2.0, d, d));
}
