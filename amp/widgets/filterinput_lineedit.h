#pragma once

// The small numeric box of the EQ, crossover and delay editors. It turns wheel turns and arrow keys into
// clamped steps and Return into a commit, and announces each committed value; its owner reads the text
// and writes the parameter. The box is read-only except while it handles a key, so the mouse alone
// never leaves it half-edited.

#include "widgets/wheelnotches.h"

#include <QLineEdit>
#include <QString>

class QEvent;
class QFocusEvent;
class QKeyEvent;
class QWheelEvent;

class filterinput_lineedit : public QLineEdit {
    Q_OBJECT
public:
    static const char *const kDefaultNormalStyle;
    static const char *const kDefaultFocusStyle;

    // With styleSwitching the box shows the focus style sheet while it has focus and the normal one
    // otherwise.
    explicit filterinput_lineedit(QWidget *parent = nullptr, bool styleSwitching = false);

    // A step must be finite and positive; anything else is refused (logged) and the step kept.
    void setStep(double step);
    double step() const { return m_step; }
    // The box writes its numbers with the decimals of this step; the step itself when none is set (a
    // box that steps whole numbers may still have to show a fraction its record holds).
    void setTextStep(double step);
    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    // Bounds may be infinite (no limit on that side); NaN is refused (logged) and the range kept.
    void setRange(double minimum, double maximum);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setWheelEnabled(bool enabled) { m_wheelEnabled = enabled; }
    bool isWheelEnabled() const { return m_wheelEnabled; }
    void setKeysEnabled(bool enabled) { m_keysEnabled = enabled; }
    bool isKeysEnabled() const { return m_keysEnabled; }
    bool hasStyleSwitching() const { return m_styleSwitching; }
    // The normal style sheet is applied at once.
    void setStyleSheets(const QString &normal, const QString &focus);
    QString normalStyleSheet() const { return m_normalStyle; }
    QString focusStyleSheet() const { return m_focusStyle; }

    // The text as a number. Text that is no number at all (blank, a lone sign or point, letters) reads
    // as the value the box showed before the user typed: 0 is no safe reading where 0 dB is the loudest
    // level. Only when that was no number either does it read as 0.
    double value() const;
    // Whether the text is a number a commit can take.
    bool holdsNumber() const;
    // Clamps x to the range (to the maximum first, then to the minimum, so an inverted range gives the
    // minimum) and shows it in the step's format. Emits nothing. NaN, or a value that stays infinite
    // after clamping, is refused (logged) and the text kept; returns whether the value was taken.
    bool setValue(double x);
    // Reads the current text and sets it again.
    void reclamp();
    // setValue, then valuechanged_wheel when the value was taken.
    void setValueAndAnnounce(double x);

signals:
    // Every committed value change, from the wheel and from the keys alike.
    void valuechanged_wheel();
    void focusIn();
    void keyPress_left(int idx);
    void keyPress_right(int idx);
    void keyPress_return(int idx);

protected:
    // Undo and redo belong to the console, not to the box's text (widgets/historykeys.h).
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void handleKey(QKeyEvent *event);
    void rememberShownText(const QString &text);

    double m_step = 1.0;
    double m_textStep = 0.0; // 0: the step's own decimals
    int m_index = 0;
    // Unlimited until the owner sets its range, which every owner does before use.
    double m_minimum;
    double m_maximum;
    bool m_wheelEnabled = true;
    bool m_keysEnabled = true;
    bool m_styleSwitching;
    QString m_normalStyle;
    QString m_focusStyle;
    // The last text the box or its owner wrote, as opposed to what the user is typing.
    QString m_shownText;
    bool m_typing = false;
    wheelnotches m_wheel;
};
