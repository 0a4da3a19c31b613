#pragma once

// Makes a stock list, slider or spin box step by whole wheel notches, as the console's own controls
// do. Qt's own handling steps a list once for every wheel event however small the turn, and a slider
// by fractions of the desktop's scroll lines, so a touchpad's small swipe would change (and send) a
// crossover slope or an input source that the user only brushed.

#include "widgets/wheelnotches.h"

#include <QObject>

class QAbstractSlider;
class QAbstractSpinBox;
class QComboBox;
class QWheelEvent;
class QWidget;

class notchwheel : public QObject {
    Q_OBJECT
public:
    // Takes over the wheel of `control`, a QComboBox, QAbstractSlider or QAbstractSpinBox; the stepper
    // is a child of the control. Any other widget is left as it is (logged).
    static void install(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit notchwheel(QWidget *control);

    // Each steps `notches` whole notches, positive away from the user, as one change.
    static void stepList(QComboBox *list, int notches);
    static void stepSlider(QAbstractSlider *slider, int notches, const QWheelEvent *event);
    static void stepSpinBox(QAbstractSpinBox *box, int notches);

    wheelnotches m_wheel;
};
