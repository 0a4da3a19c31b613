/*
 * Paints one numbered channel button and flips its state on a left click. The click changes the
 * state before it emits selected, so a receiver that asks isOn() already gets the new value. setOn
 * changes the same state without a signal, so code that sets it gets no echo.
 */
#include "eq/eqwin_chn.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kOffColour(0xa0, 0xa0, 0xa4);
constexpr double kInset = 0.075;
constexpr double kRadius = 0.1;
constexpr double kFontShare = 0.4;

} // namespace

eqwin_chn::eqwin_chn(int index, const QColor &colour, QWidget *parent)
    : QWidget(parent), m_index(index), m_colour(colour)
{
}

void eqwin_chn::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

void eqwin_chn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // The inset is taken from both sides: a width of 100 gives a face 85 wide starting at 7.5.
    const QRectF face(w * kInset, h * kInset, w * (1 - 2 * kInset), h * (1 - 2 * kInset));
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? m_colour : kOffColour);
    p.drawRoundedRect(face, h * kRadius, h * kRadius);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPointSize(std::max(1, int(kFontShare * h)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Ch%1").arg(m_index + 1));
}

void eqwin_chn::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_on = !m_on;
    emit selected(m_index);
    update();
}

void eqwin_chn::enterEvent(QEvent *)
{
    setCursor(Qt::PointingHandCursor);
}

void eqwin_chn::leaveEvent(QEvent *)
{
    setCursor(Qt::ArrowCursor);
}
