#include "widgets/mvolume_numdb.h"

#include "layoutscale.h"
#include "widgets/historykeys.h"
#include "widgets/mvolume_knob.h"
#include "widgets/numbercell.h"
#include "widgets/stepformat.h"

#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDefaultMin = -40.0f;
constexpr float kDefaultMax = 6.0f;
// The display always shows tenths of a dB, and the wheel always moves by one tenth.
constexpr float kDisplayStep = 0.1f;
constexpr double kWheelStep = 0.1;

constexpr double kValidatorMin = -100.0;
constexpr double kValidatorMax = 100.0;
constexpr int kValidatorDecimals = 1;

const QString kFrameImage = QStringLiteral("kuang.png");
const QString kEditStyle =
    QStringLiteral("QLineEdit{background-color:transparent}QLineEdit{border-width:0;border-style:outset}");
constexpr float kInitialLevel = 0.0f;
const QString kUnitText = QStringLiteral("dB");
const QString kFontFamily = QStringLiteral("Arial");

constexpr double kMarginRatio = 0.06;
constexpr double kNumberRatio = 0.6;
constexpr double kNarrowNumberRatio = 0.7;
constexpr int kNarrowWidth = 49;
constexpr double kFontRatio = 0.45;
constexpr double kNarrowFontPoints = 6.0;
// QFont refuses sizes below one point; a collapsed display still gets a usable font.
constexpr double kSmallestFontPoints = 1.0;

bool validRange(float minimum, float maximum)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum < maximum;
}

void makeWhite(QWidget *widget, QPalette::ColorRole role)
{
    QPalette palette = widget->palette();
    palette.setColor(role, Qt::white);
    widget->setPalette(palette);
}

} // namespace

mVolume_numdb_lineedit::mVolume_numdb_lineedit(QWidget *parent)
    : QLineEdit(parent), m_min(kDefaultMin), m_max(kDefaultMax), m_step(kDisplayStep)
{
}

void mVolume_numdb_lineedit::setRange(float minimum, float maximum)
{
    if (!validRange(minimum, maximum)) {
        qWarning("mVolume_numdb_lineedit: range %f..%f refused", double(minimum), double(maximum));
        return;
    }
    m_min = minimum;
    m_max = maximum;
}

void mVolume_numdb_lineedit::setStep(float step)
{
    if (!std::isfinite(step) || !(step > 0.0f)) {
        qWarning("mVolume_numdb_lineedit: step %f refused", double(step));
        return;
    }
    m_step = step;
}

void mVolume_numdb_lineedit::setValue(float x)
{
    m_shown = clampLevel(x, m_min, m_max);
    setText(stepText(m_shown, m_step));
    emit returnPressed();
}

void mVolume_numdb_lineedit::showValue(float x)
{
    m_shown = clampLevel(x, m_min, m_max);
    setText(stepText(m_shown, kDisplayStep));
}

float mVolume_numdb_lineedit::value() const
{
    return readsAsNumber(text()) ? float(readNumber(text())) : m_shown;
}

void mVolume_numdb_lineedit::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const int notches = m_wheel.add(event);
    if (notches == 0)
        return;
    // Held on both sides: a number typed past the range is not announced past it because the wheel
    // turned towards the range.
    m_shown = clampLevel(float(double(value()) + notches * kWheelStep), m_min, m_max);
    setText(stepText(m_shown, kWheelStep));
    emit returnPressed();
}

bool mVolume_numdb_lineedit::event(QEvent *event)
{
    if (historykeys::passShortcutOverride(event))
        return true;
    return QLineEdit::event(event);
}

void mVolume_numdb_lineedit::keyPressEvent(QKeyEvent *event)
{
    if (historykeys::isHistoryKey(event)) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        setValue(value() + m_step);
        break;
    case Qt::Key_Down:
        setValue(value() - m_step);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Keypad Enter commits like Return: the line edit's own handling would leave half-typed text
        // standing in the box.
        commit();
        break;
    default:
        // Typing and editing keys: the line edit's own handling, under the validator.
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
}

void mVolume_numdb_lineedit::commit()
{
    if (readsAsNumber(text())) {
        setValue(float(readNumber(text())));
        return;
    }
    // Blank, a lone sign or anything else that is no level: nothing to send, the level stands.
    setText(stepText(m_shown, kDisplayStep));
}

void mVolume_numdb_lineedit::focusInEvent(QFocusEvent *)
{
    // Deliberately not the line edit's own focus handling: the owner only needs to know the control
    // became current.
    emit focusIn();
}

mVolume_numdb::mVolume_numdb(QWidget *parent)
    : QLabel(parent), m_min(kDefaultMin), m_max(kDefaultMax), m_edit(new mVolume_numdb_lineedit(this)),
      m_unit(new QLabel(kUnitText, this))
{
    setScaledContents(true);
    setPixmap(resPixmap(kFrameImage));

    m_edit->setStyleSheet(kEditStyle);
    makeWhite(m_edit, QPalette::Text);
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The console's number rule: a decimal comma reads as a point, letters are refused, and the text
    // reads back the same whatever the user's locale writes as the decimal point.
    m_edit->setValidator(new numbercellvalidator(kValidatorMin, kValidatorMax, kValidatorDecimals, m_edit));
    m_edit->showValue(kInitialLevel);
    m_edit->setRange(m_min, m_max);

    makeWhite(m_unit, QPalette::WindowText);
    m_unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    connect(m_edit, &QLineEdit::returnPressed, this, &mVolume_numdb::slot_numberenter);
    connect(m_edit, &mVolume_numdb_lineedit::focusIn, this, &mVolume_numdb::slot_focusIn);
}

void mVolume_numdb::setRange(float minimum, float maximum)
{
    if (!validRange(minimum, maximum)) {
        qWarning("mVolume_numdb: range %f..%f refused", double(minimum), double(maximum));
        return;
    }
    m_min = minimum;
    m_max = maximum;
    m_edit->setRange(minimum, maximum);
}

void mVolume_numdb::setValue(float x)
{
    m_edit->showValue(clampLevel(x, m_min, m_max));
}

void mVolume_numdb::slot_numberenter()
{
    // The line edit commits numbers only; a text that is none is still never read as 0 dB.
    if (!readsAsNumber(m_edit->text())) {
        setValue(m_edit->value());
        return;
    }
    const float number = float(readNumber(m_edit->text()));
    if (number >= m_min && number <= m_max) {
        emit valueChanged_db(number);
        return;
    }
    // Out of range: show and announce the nearest level the control allows.
    const float clamped = clampLevel(number, m_min, m_max);
    m_edit->showValue(clamped);
    emit valueChanged_db(float(readNumber(m_edit->text())));
}

void mVolume_numdb::slot_focusIn()
{
    emit focusIn();
}

void mVolume_numdb::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);

    const int marginX = int(width() * kMarginRatio);
    const int marginY = int(height() * kMarginRatio);
    const int innerW = std::max(0, width() - 2 * marginX);
    const int innerH = std::max(0, height() - 2 * marginY);
    const bool narrow = width() <= kNarrowWidth;
    const int numberW = int(innerW * (narrow ? kNarrowNumberRatio : kNumberRatio));

    m_edit->setGeometry(marginX, marginY, numberW, innerH);
    m_unit->setGeometry(marginX + numberW, marginY, innerW - numberW, innerH);

    QFont font(kFontFamily);
    font.setBold(true);
    font.setPointSizeF(narrow ? kNarrowFontPoints : std::max(kSmallestFontPoints, kFontRatio * innerH));
    m_edit->setFont(font);
    m_unit->setFont(font);
}
