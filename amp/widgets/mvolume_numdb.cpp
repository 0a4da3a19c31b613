#include "widgets/mvolume_numdb.h"

#include "layoutscale.h"
#include "widgets/mvolume_knob.h"
#include "widgets/stepformat.h"

#include <QDoubleValidator>
#include <QKeyEvent>
#include <QLocale>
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
const QString kInitialText = QStringLiteral("0.0");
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
    setText(stepText(clampLevel(x, m_min, m_max), m_step));
    emit returnPressed();
}

void mVolume_numdb_lineedit::wheelEvent(QWheelEvent *event)
{
    event->accept();
    const int notches = m_wheel.add(event);
    if (notches == 0)
        return;
    double v = readNumber(text()) + notches * kWheelStep;
    if (notches > 0)
        v = std::min(v, double(m_max));
    else
        v = std::max(v, double(m_min));
    setText(stepText(v, kWheelStep));
    emit returnPressed();
}

void mVolume_numdb_lineedit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        setValue(float(readNumber(text()) + m_step));
        break;
    case Qt::Key_Down:
        setValue(float(readNumber(text()) - m_step));
        break;
    case Qt::Key_Return:
        setValue(float(readNumber(text())));
        break;
    default:
        // Typing, editing keys and keypad Enter: the line edit's own handling, under the validator.
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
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
    // Standard notation and the C locale: letters (an exponent included) are refused, and the text
    // reads back the same whatever the user's locale writes as the decimal point.
    auto *validator = new QDoubleValidator(kValidatorMin, kValidatorMax, kValidatorDecimals, m_edit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    m_edit->setValidator(validator);
    m_edit->setText(kInitialText);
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
    m_edit->setText(stepText(clampLevel(x, m_min, m_max), kDisplayStep));
}

void mVolume_numdb::slot_numberenter()
{
    bool isNumber = false;
    const float number = float(m_edit->text().trimmed().toDouble(&isNumber));
    if (isNumber && number >= m_min && number <= m_max) {
        emit valueChanged_db(number);
        return;
    }
    // Out of range or no number at all: show and announce the nearest level the control allows.
    const float clamped = clampLevel(isNumber ? number : 0.0f, m_min, m_max);
    m_edit->setText(stepText(clamped, kDisplayStep));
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
