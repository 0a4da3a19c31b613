#include "widgets/filterinput_lineedit.h"

#include "widgets/historykeys.h"
#include "widgets/restyle.h"
#include "widgets/stepformat.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>

#include <cmath>
#include <limits>

const char *const filterinput_lineedit::kDefaultNormalStyle =
    "background-color:#1E264D;color:white;border-radius:0px;";
const char *const filterinput_lineedit::kDefaultFocusStyle =
    "background-color:rgb(99,66,0);color:white;border-radius:0px;";

filterinput_lineedit::filterinput_lineedit(QWidget *parent, bool styleSwitching)
    : QLineEdit(parent), m_minimum(-std::numeric_limits<double>::infinity()),
      m_maximum(std::numeric_limits<double>::infinity()), m_styleSwitching(styleSwitching),
      m_normalStyle(QString::fromLatin1(kDefaultNormalStyle)),
      m_focusStyle(QString::fromLatin1(kDefaultFocusStyle))
{
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QLineEdit::textChanged, this, &filterinput_lineedit::rememberShownText);
}

void filterinput_lineedit::rememberShownText(const QString &text)
{
    if (!m_typing)
        m_shownText = text;
}

void filterinput_lineedit::setStep(double step)
{
    if (!std::isfinite(step) || step <= 0.0) {
        qDebug("filterinput_lineedit[%d]: step %f refused, keeping %f", m_index, step, m_step);
        return;
    }
    m_step = step;
}

void filterinput_lineedit::setTextStep(double step)
{
    if (!std::isfinite(step) || step <= 0.0) {
        qDebug("filterinput_lineedit[%d]: text step %f refused", m_index, step);
        return;
    }
    m_textStep = step;
}

void filterinput_lineedit::setRange(double minimum, double maximum)
{
    if (std::isnan(minimum) || std::isnan(maximum)) {
        qDebug("filterinput_lineedit[%d]: range %f..%f refused, keeping %f..%f", m_index, minimum, maximum,
               m_minimum, m_maximum);
        return;
    }
    m_minimum = minimum;
    m_maximum = maximum;
}

void filterinput_lineedit::setStyleSheets(const QString &normal, const QString &focus)
{
    m_normalStyle = normal;
    m_focusStyle = focus;
    restyle(this, m_normalStyle);
}

double filterinput_lineedit::value() const
{
    return holdsNumber() ? readNumber(text()) : readNumber(m_shownText);
}

bool filterinput_lineedit::holdsNumber() const
{
    return readsAsNumber(text());
}

bool filterinput_lineedit::setValue(double x)
{
    if (x > m_maximum)
        x = m_maximum;
    if (x < m_minimum)
        x = m_minimum;
    // NaN passes both comparisons; an unlimited side lets an infinity through. Neither is a number the
    // owner could send, so the box keeps what it shows.
    if (!std::isfinite(x)) {
        qDebug("filterinput_lineedit[%d]: value %f refused, keeping \"%s\"", m_index, x, qPrintable(text()));
        return false;
    }
    setText(stepText(x, m_textStep > 0.0 ? m_textStep : m_step));
    // Also when the text was already there: a typed "1000" committed as "1000" changes no text, and the
    // box must still know that this, not what it showed before, is its value now.
    m_shownText = text();
    return true;
}

void filterinput_lineedit::reclamp()
{
    setValue(value());
}

void filterinput_lineedit::setValueAndAnnounce(double x)
{
    if (setValue(x))
        emit valuechanged_wheel();
}

void filterinput_lineedit::wheelEvent(QWheelEvent *event)
{
    if (!m_wheelEnabled) {
        QLineEdit::wheelEvent(event);
        return;
    }
    event->accept();
    const int notches = m_wheel.add(event);
    if (notches == 0)
        return;
    // Clamped on both sides, not only in the direction of the turn: typed text below the minimum must not
    // be announced below the minimum just because the wheel turned up.
    setValue(value() + notches * m_step);
    emit valuechanged_wheel();
}

bool filterinput_lineedit::event(QEvent *event)
{
    if (historykeys::passShortcutOverride(event))
        return true;
    return QLineEdit::event(event);
}

void filterinput_lineedit::keyPressEvent(QKeyEvent *event)
{
    // Where no console shortcut takes them, the keys still never undo the box's text.
    if (historykeys::isHistoryKey(event)) {
        event->ignore();
        return;
    }
    if (!m_keysEnabled) {
        event->accept();
        return;
    }
    setReadOnly(false);
    handleKey(event);
    setReadOnly(true);
}

void filterinput_lineedit::handleKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        setValue(value() + m_step);
        emit valuechanged_wheel();
        break;
    case Qt::Key_Down:
        setValue(value() - m_step);
        emit valuechanged_wheel();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return and Enter are ours alone: the line edit's own returnPressed() never fires for them.
        setReadOnly(true);
        if (holdsNumber()) {
            setValue(value());
            emit valuechanged_wheel();
        } else {
            // Nothing was typed that could be sent: the box shows its value again and commits nothing,
            // so the amplifier is not sent the value it already holds.
            setText(m_shownText);
        }
        setReadOnly(false);
        emit keyPress_return(m_index);
        break;
    case Qt::Key_Left:
        setValue(value() - m_step);
        emit valuechanged_wheel();
        emit keyPress_left(m_index);
        break;
    case Qt::Key_Right:
        setValue(value() + m_step);
        emit valuechanged_wheel();
        emit keyPress_right(m_index);
        break;
    default:
        m_typing = true;
        QLineEdit::keyPressEvent(event);
        m_typing = false;
        return;
    }
    event->accept();
}

void filterinput_lineedit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit focusIn();
    if (m_styleSwitching)
        setStyleSheet(m_focusStyle);
}

void filterinput_lineedit::focusOutEvent(QFocusEvent *event)
{
    // Typed text stays as typed: only Return, Enter, an arrow key or the wheel commits a number.
    QLineEdit::focusOutEvent(event);
    setReadOnly(true);
    if (m_styleSwitching)
        setStyleSheet(m_normalStyle);
}
