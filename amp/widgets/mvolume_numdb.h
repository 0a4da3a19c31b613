#pragma once

// The numeric half of the volume control: the level in dB in a framed box, typed into or stepped with
// the wheel and the arrow keys. A typed number the user commits is held to the range and announced
// once; text that is no number commits nothing and the box shows the level again.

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
    // The owner's fill: shows x as the level from which typing, keys and the wheel start; emits nothing.
    void showValue(float x);
    // The text as a number, or the level shown before the user typed when the text is no number.
    float value() const;

    float minimum() const { return m_min; }
    float maximum() const { return m_max; }
    float step() const { return m_step; }

signals:
    void focusIn();

protected:
    // Undo and redo belong to the console, not to the box's text (widgets/historykeys.h).
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // Return and Enter: a number is set and announced; anything else shows the level again.
    void commit();

    float m_min;
    float m_max;
    float m_step;
    // The level last shown by a fill or a commit, as opposed to what the user is typing.
    float m_shown = 0.0f;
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
