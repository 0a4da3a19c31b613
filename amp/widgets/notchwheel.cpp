/*
 * Takes the wheel away from a list, slider or spin box and steps it by whole notches instead. The
 * object is an event filter owned by the control: it adds each wheel event to its own wheelnotches
 * counter, and when that yields notches it hands them to the stepper matching the control's type.
 * What is left of a turn stays in the counter, so every control needs its own instance.
 */
#include "widgets/notchwheel.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QWheelEvent>

#include <algorithm>

void notchwheel::install(QWidget *control)
{
    // A null control fails all three casts too, so it ends in the log line and never reaches the
    // constructor, which dereferences it.
    if (!qobject_cast<QComboBox *>(control) && !qobject_cast<QAbstractSlider *>(control) &&
        !qobject_cast<QAbstractSpinBox *>(control)) {
        qDebug("notchwheel: %s is no list, slider or spin box",
               control ? control->metaObject()->className() : "nullptr");
        return;
    }
    new notchwheel(control);
}

notchwheel::notchwheel(QWidget *control) : QObject(control)
{
    control->installEventFilter(this);
}

bool notchwheel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    auto *wheel = static_cast<QWheelEvent *>(event);
    wheel->accept();
    const int notches = m_wheel.add(wheel);
    // The event is swallowed even when no notch is complete; passing it on would let the control's
    // own handling step for it as well.
    if (notches == 0)
        return true;
    if (auto *list = qobject_cast<QComboBox *>(watched))
        stepList(list, notches);
    else if (auto *slider = qobject_cast<QAbstractSlider *>(watched))
        stepSlider(slider, notches, wheel);
    else if (auto *box = qobject_cast<QAbstractSpinBox *>(watched))
        stepSpinBox(box, notches);
    return true;
}

void notchwheel::stepList(QComboBox *list, int notches)
{
    // An open list scrolls itself; the closed one steps over the items it does not offer (disabled), as
    // the arrow keys do. Turning away from the user goes up the list, towards the first item.
    if (list->view() && list->view()->isVisible())
        return;
    const QAbstractItemModel *model = list->model();
    const int direction = notches > 0 ? -1 : 1;
    int remaining = std::abs(notches);
    int index = list->currentIndex();
    // With item 3 disabled, two notches up from item 4 pass over 3 without counting it and land on
    // 1. At the end of the list the last enabled item reached stands.
    for (int next = index + direction; remaining > 0 && next >= 0 && next < list->count();
         next += direction) {
        if (!(model->flags(model->index(next, list->modelColumn(), list->rootModelIndex())) &
              Qt::ItemIsEnabled))
            continue;
        index = next;
        --remaining;
    }
    if (index != list->currentIndex())
        list->setCurrentIndex(index);
}

void notchwheel::stepSlider(QAbstractSlider *slider, int notches, const QWheelEvent *event)
{
    // Control or Shift moves a page a notch, as Qt's own wheel handling does.
    const bool page = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const qint64 step = page ? slider->pageStep() : slider->singleStep();
    // Worked out in 64 bits and clamped before the cast back, so a large page step times many
    // notches cannot overflow int.
    qint64 turn = qint64(notches) * step;
    // Inverted controls and an inverted event cancel each other out; only one of them alone flips
    // the direction.
    if (slider->invertedControls() != event->inverted())
        turn = -turn;
    const qint64 target =
        std::clamp(qint64(slider->value()) + turn, qint64(slider->minimum()), qint64(slider->maximum()));
    slider->setValue(int(target));
}

void notchwheel::stepSpinBox(QAbstractSpinBox *box, int notches)
{
    // stepBy() changes a read-only box too, so the check has to come first.
    if (box->isReadOnly())
        return;
    box->stepBy(notches);
}
