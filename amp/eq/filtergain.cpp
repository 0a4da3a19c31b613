#include "eq/filtergain.h"

#include "widgets/notchwheel.h"
#include "widgets/restyle.h"

#include <QPainter>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace {

// A handle this share of the slider's height tall puts its centre on the +12 and -12 marks at both
// ends of the range.
constexpr double kHandleShare = 1.0 - 2.0 * filterGain::kMarkShare;
constexpr int kSmallestHandlePx = 4;
constexpr double kHandleAspect = 3.0; // width over height
constexpr double kHandleWidthShare = 0.75;
constexpr int kGroovePx = 4;
const QString kSliderStyle = QStringLiteral(
    "QSlider{background:transparent;}"
    "QSlider::groove:vertical{background:#5C6A9E;width:%1px;border-radius:%2px;}"
    "QSlider::groove:vertical:disabled{background:#3A3A3A;}"
    "QSlider::handle:vertical{border-image:url(:/res/imgs/Selected.png);height:%3px;margin:0px -%4px;}");
constexpr float kTenthsPerDb = 10.0f;
constexpr double kDbPerTenth = 0.1;

} // namespace

filterGain::filterGain(QWidget *parent) : QWidget(parent), m_slider(new QSlider(Qt::Vertical, this))
{
    setCursor(Qt::PointingHandCursor);
    m_slider->setRange(kSliderMin, kSliderMax);
    m_slider->setValue(0);
    // A tenth of a dB a notch, as the gain box steps; a touchpad's small turn sends nothing.
    notchwheel::install(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, &filterGain::valueChanged);
}

void filterGain::valueChanged(int value)
{
    if (m_updating || m_bypass)
        return;
    emit gainchanged(m_index, float(value * kDbPerTenth));
}

void filterGain::setGain(float g, bool enabled)
{
    int position = 0;
    if (!m_bypass) {
        // Single precision on purpose: every gain of one decimal (7.3, 4.7 ...) times ten lands on its
        // own tick before the truncation, which double precision would miss by one for many of them.
        const float tenths = g * kTenthsPerDb;
        if (std::isnan(tenths) || tenths <= float(kSliderMin))
            position = kSliderMin;
        else if (tenths >= float(kSliderMax))
            position = kSliderMax;
        else
            position = int(tenths);
    }
    m_updating = true;
    m_slider->setValue(position);
    m_slider->setEnabled(!m_bypass && enabled);
    m_updating = false;
}

void filterGain::setBypass(bool on)
{
    m_bypass = on;
    setCursor(on ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_updating = true;
    m_slider->setValue(0);
    m_updating = false;
}

void filterGain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_slider->setGeometry(rect());
    const int handleH = std::max(kSmallestHandlePx, int(std::lround(height() * kHandleShare)));
    const int handleW =
        std::max(kGroovePx, std::min(int(width() * kHandleWidthShare), int(handleH * kHandleAspect)));
    const int overhang = std::max(0, (handleW - kGroovePx) / 2);
    restyle(m_slider, kSliderStyle.arg(kGroovePx).arg(kGroovePx / 2).arg(handleH).arg(overhang));
}

void filterGain::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(Qt::white, 1));
    const double middle = height() / 2.0;
    const double offset = height() * kMarkShare;
    for (double y : {middle - offset, middle, middle + offset}) {
        const int row = int(y);
        p.drawLine(0, row, width(), row);
    }
}
