#include "widgets/mvolume.h"

#include "layoutscale.h"
#include "widgets/mvolume_knob.h"
#include "widgets/mvolume_numdb.h"

#include <QPainter>

#include <algorithm>

namespace {

// Whatever the instance's range, no level outside the amplifier's own span is passed on.
constexpr float kLevelMin = -40.0f;
constexpr float kLevelMax = 6.0f;

const QColor kBackground(46, 46, 46);
constexpr double kCornerRadius = 9.0;

// Design units of the inner layout.
constexpr int kDisplayInset = 6;
constexpr int kDisplayHeight = 26;
constexpr int kKnobSide = 8;
constexpr int kKnobTop = 34;
constexpr int kKnobBottomSpace = 36;

} // namespace

mVolume::mVolume(float minimum, float maximum, QWidget *parent)
    : QWidget(parent), m_numdb(new mVolume_numdb(this)), m_knob(new mVolume_knob(this))
{
    setMouseTracking(true);
    m_numdb->setRange(minimum, maximum);
    m_knob->setRange(minimum, maximum);

    connect(m_numdb, &mVolume_numdb::valueChanged_db, this, &mVolume::slot_valueChanged_db_numdb);
    connect(m_knob, &mVolume_knob::valueChanged_db, this, &mVolume::slot_valueChanged_db_knob);
    connect(m_numdb, &mVolume_numdb::focusIn, this, &mVolume::slot_focusIn);
    connect(m_knob, &mVolume_knob::focusIn, this, &mVolume::slot_focusIn);
}

void mVolume::setValue(float db)
{
    const float level = clampLevel(db, kLevelMin, kLevelMax);
    m_knob->setValue(level);
    m_numdb->setValue(level);
    update();
}

void mVolume::slot_valueChanged_db_numdb(float db)
{
    m_knob->setValue(db);
    emit valueChanged_db(db);
}

void mVolume::slot_valueChanged_db_knob(float db)
{
    m_numdb->setValue(db);
    emit valueChanged_db(db);
}

void mVolume::slot_focusIn()
{
    emit focusIn();
}

void mVolume::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBackground);
    const double radius = layoutY(kCornerRadius);
    painter.drawRoundedRect(rect(), radius, radius);
}

void mVolume::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);

    const double dw = designX(width());
    const double dh = designY(height());
    m_numdb->setGeometry(
        layoutRect(kDisplayInset, kDisplayInset, std::max(0, int(dw - 2 * kDisplayInset)), kDisplayHeight));
    // The side margin is taken in pixels and then goes through the scaling once more; the knob's
    // size on every screen is built on that, so it stays.
    const int m = int(layoutX(kKnobSide));
    m_knob->setGeometry(
        layoutRect(m, kKnobTop, std::max(0, int(dw - 2 * m)), std::max(0, int(dh - kKnobBottomSpace))));
}
