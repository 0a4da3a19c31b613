/*
 * Runs a column of three buttons and holds the mode and bypass states they stand for. A click goes
 * from eqBtn, which adds its index and caption, to eqSet::onclicked_slot, which flips the state,
 * updates the look and emits the matching signal. The setters for outside use change the same
 * states without those signals, so showing a channel's state does not start an action.
 */
#include "eq/eqset.h"

#include "languagetables.h"
#include "widgets/captionfit.h"
#include "widgets/restyle.h"

#include <QSignalBlocker>

#include <algorithm>

namespace {

// The checked look equals the hover look. Only the mode button is made checkable, so the reset
// button uses just the first two rules.
const QString kButtonStyle =
    QStringLiteral("QPushButton{border-image:url(:/res/imgs/hui1.png);color:white;border-radius:2px;}"
                   "QPushButton:hover{border-image:url(:/res/imgs/EQ.png);color:black;}"
                   "QPushButton:checked{border-image:url(:/res/imgs/EQ.png);color:black;}");
const QString kBypassOffStyle =
    QStringLiteral("QPushButton{border-image:url(:/res/imgs/hui1.png);color:white;width:75px;height:28px;}");
const QString kBypassOnStyle = QStringLiteral(
    "QPushButton{border-image:url(:/res/imgs/EQ_orange.png);color:white;width:75px;height:28px;}");

// The mode button names the mode its next click selects.
const QString kGeqModeKey = QStringLiteral("main.geqmode");
const QString kPeqModeKey = QStringLiteral("main.peqmode");
const QString kResetKey = QStringLiteral("main.reseteq");
const QString kBypassKey = QStringLiteral("main.bypasseq");

const QString kFontFamily = QStringLiteral("Arial");
constexpr double kSideMarginRatio = 0.03;
constexpr int kHeightEighths = 8;
// Buttons sit at 1/8, 3/8 and 5/8 of the height, each 1/8 high.
constexpr int kButtonRow[eqSet::ButtonCount] = {1, 3, 5};
constexpr double kFontRatio = 0.26;
// QFont refuses sizes below one point; a collapsed column still gets a usable font.
constexpr double kSmallestFontPoints = 1.0;

} // namespace

// Turns Qt's clicked into onclicked, which also says which button it was.
eqBtn::eqBtn(int index, QWidget *parent) : QPushButton(parent), m_index(index)
{
    connect(this, &QPushButton::clicked, this, &eqBtn::clicked_slot);
}

void eqBtn::clicked_slot()
{
    // The whole caption, also while an elided one is shown.
    emit onclicked(m_index, captionfit::caption(this));
}

eqSet::eqSet(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);

    for (int i = 0; i < ButtonCount; ++i) {
        auto *button = new eqBtn(i, this);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(kButtonStyle);
        m_buttons[i] = button;
        connect(button, &eqBtn::onclicked, this, &eqSet::onclicked_slot);
    }
    applyModeCaption();
    captionfit::setCaption(m_buttons[ResetButton], getLangText(kResetKey));
    captionfit::setCaption(m_buttons[BypassButton], getLangText(kBypassKey));
    applyBypassStyle();
    // Has to precede setChecked, which does nothing on a button that is not checkable.
    m_buttons[ModeButton]->setCheckable(true);
    m_buttons[ModeButton]->setChecked(false);

    // Settles the mode state to false through the same road as a click; nobody listens yet.
    onclicked_slot(ModeButton, QString());
}

eqBtn *eqSet::button(int i) const
{
    return i >= 0 && i < ButtonCount ? m_buttons[i] : nullptr;
}

// Carries out a click. m_mode and m_bypass decide, not the button: Qt has already toggled the
// checkable mode button by itself, and setChecked(m_mode) brings it in line with the member. The
// constructor calls this once as well, turning the initial true of m_mode into false.
void eqSet::onclicked_slot(int i, QString title)
{
    switch (i) {
    case ModeButton:
        m_mode = !m_mode;
        m_buttons[ModeButton]->setChecked(m_mode);
        applyModeCaption();
        emit setPEQMode(m_mode);
        break;
    case ResetButton:
        emit ResetEQ();
        break;
    case BypassButton:
        m_bypass = !m_bypass;
        applyBypassStyle();
        emit setBypassEQ(m_bypass);
        break;
    default:
        break;
    }
    qDebug("[eqSet] btn: i=%d,%s", i, qPrintable(title));
}

// Sets state and look without setBypassEQ; the next click flips from the state given here.
void eqSet::setBypassShown(bool on)
{
    m_bypass = on;
    applyBypassStyle();
}

void eqSet::setModeShown(bool graphic)
{
    m_mode = graphic;
    // Keeps the button's own toggled signal quiet while its check mark is set from outside.
    const QSignalBlocker block(m_buttons[ModeButton]);
    m_buttons[ModeButton]->setChecked(graphic);
    applyModeCaption();
}

void eqSet::retranslate()
{
    const QSignalBlocker mode(m_buttons[ModeButton]);
    const QSignalBlocker reset(m_buttons[ResetButton]);
    const QSignalBlocker bypass(m_buttons[BypassButton]);
    applyModeCaption();
    captionfit::setCaption(m_buttons[ResetButton], getLangText(kResetKey));
    captionfit::setCaption(m_buttons[BypassButton], getLangText(kBypassKey));
}

// Reads m_mode, so it must run after each change of it: with true the caption offers the
// parametric mode, with false the graphic one.
void eqSet::applyModeCaption()
{
    captionfit::setCaption(m_buttons[ModeButton], getLangText(m_mode ? kPeqModeKey : kGeqModeKey));
}

void eqSet::applyBypassStyle()
{
    restyle(m_buttons[BypassButton], m_bypass ? kBypassOnStyle : kBypassOffStyle);
}

void eqSet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);

    const int margin = int(width() * kSideMarginRatio);
    const int buttonW = std::max(0, width() - 2 * margin);
    const int buttonH = height() / kHeightEighths;

    QFont font(kFontFamily);
    font.setBold(true);
    font.setPointSizeF(std::max(kSmallestFontPoints, kFontRatio * buttonH));
    for (int i = 0; i < ButtonCount; ++i) {
        // Multiplying before dividing keeps the rounding small: at a height of 100 the tops are
        // 12, 37 and 62, while multiples of the rounded button height of 12 would give 12, 36 and
        // 60.
        m_buttons[i]->setGeometry(margin, height() * kButtonRow[i] / kHeightEighths, buttonW, buttonH);
        captionfit::setDesignFont(m_buttons[i], font);
    }
}
