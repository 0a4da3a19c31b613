#include "widgets/wheelnotches.h"

#include <QWheelEvent>

#include <cstdlib>

int wheelnotches::units(const QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // Compared wide: the magnitude of the most negative int does not fit an int.
    return std::llabs(delta.y()) >= std::llabs(delta.x()) ? delta.y() : delta.x();
}

int wheelnotches::add(const QWheelEvent *event)
{
    // A new touchpad gesture starts from nothing: what one swipe left over must not tip the next.
    if (event->phase() == Qt::ScrollBegin)
        reset();
    return add(units(event));
}

int wheelnotches::add(int units)
{
    // Turning back forgets the part turned the other way, so a fine wheel rocked under one notch
    // steps nothing and the first notch back is a whole one.
    if ((units > 0 && m_remainder < 0) || (units < 0 && m_remainder > 0))
        m_remainder = 0;
    // Whole notches are taken out before adding, so no delta can overflow the remainder.
    const int notches = units / kUnitsPerNotch;
    m_remainder += units % kUnitsPerNotch;
    const int carried = m_remainder / kUnitsPerNotch;
    m_remainder -= carried * kUnitsPerNotch;
    return notches + carried;
}
