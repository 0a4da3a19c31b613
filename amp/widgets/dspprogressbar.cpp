/*
 * Draws an outlined bar filled to a fraction that is read from the service at construction and
 * then followed through its signal.
 */
#include "widgets/dspprogressbar.h"

#include "usbctrl/dspctrlservice.h"

#include <QPainter>

namespace {

const QColor kBarColor(0, 127, 255);
constexpr int kBarFillAlpha = 199;

} // namespace

dspprogressbar::dspprogressbar(dspctrlservice *service, QWidget *parent) : QWidget(parent)
{
    if (service) {
        m_fraction = service->barFraction();
        connect(service, &dspctrlservice::progressChanged, this, &dspprogressbar::slot_progressChanged);
    }
}

void dspprogressbar::slot_progressChanged(float fraction)
{
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    update();
}

void dspprogressbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(kBarColor);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // At width 200, a fraction of 0.5 fills 99 pixels; a fraction of 0 gives -1, so nothing is
    // filled.
    const int fill = int(width() * m_fraction) - 1;
    if (fill > 0) {
        QColor c = kBarColor;
        c.setAlpha(kBarFillAlpha);
        p.fillRect(QRect(0, 0, fill, height() - 1), c);
    }
}
