#pragma once

// The numeric half of the volume control: the level in dB in a framed box, typed into or stepped with
// the wheel and the arrow keys. Whatever the user commits is clamped to the range and announced once.

#include "widgets/wheelnotches.h"

#include <QLabel>
#include <QLineEdit>

class mVolume_numdb_lineedit : public QLineEdit {
    Q_OBJECT
public:
    explicit mVolume_numdb_lineedit(QWidget *parent = nullptr);

    // A range whose ends are not finite or not increasing is refused and the old one kept.
    void setRange(float minimum, float maximum);
    // A step that is not a positive finite number is refused.
    void setStep(float step);
    // Clamps, writes the text by the step's decimals and commits it through returnPressed().
    void setValue(float x);

    float minimum() const { return m_min; }
    float maximum() const { return m_max; }
    float step() const { return m_step; }

signals:
    void focusIn();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    float m_min;
    float m_max;
    float m_step;
    wheelnotches m_wheel;
};

class mVolume_numdb : public QLabel {
    Q_OBJECT
public:
    explicit mVolume_numdb(QWidget *parent = nullptr);

    // Also given to the line edit. A range whose ends are not finite or not increasing is refused.
    void setRange(float minimum, float maximum);
    // Silent: shows x clamped to the range with 1 decimal.
    void setValue(float x);

    float minimum() const { return m_min; }
    float maximum() const { return m_max; }
    mVolume_numdb_lineedit *lineEdit() const { return m_edit; }
    QLabel *unitLabel() const { return m_unit; }

signals:
    void valueChanged_db(float db);
    void focusIn();

public slots:
    void slot_numberenter();
    void slot_focusIn();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    float m_min;
    float m_max;
    mVolume_numdb_lineedit *m_edit;
    QLabel *m_unit;
};
