/*
 * Shows one band's number and three edit boxes, and writes what is entered straight into a record
 * it points to but does not own. Return and wheel steps reach commitBox through the slot_update
 * functions; it changes one field and emits paramsChanged. m_updating marks fills made by the code
 * itself, so that signals they raise are not taken for edits. Bypass and the graphic look each
 * lock one box, and isLocked is the single place that decides which. initBand has to come before
 * setFilter, which shows a record only for the band already set.
 */
#include "eq/filterinput.h"

#include "eq/eqparam_shared.h"
#include "widgets/captionfit.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/numbercell.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

using captionfit::fittingPixelSize;
using eqparamshared::difference;

const QColor filterInput::kGeqFreqColour(155, 155, 255);

namespace {

// What each box of a band edits: the step and the range a typed or stepped value is held to.
struct boxRule {
    double step;
    double minimum;
    double maximum;
};
// Indexed by BoxIndex, so the rows must stay in that order.
constexpr boxRule kBoxRules[filterInput::BoxCount] = {
    {1.0, 20.0, 20000.0}, // frequency, whole hertz
    {0.1, 0.1, 126.0},    // Q
    {0.1, -12.0, 12.0},   // gain in dB
};
const QString kInitialQText = QStringLiteral("3.3");
const QString kInitialGainText = QStringLiteral("0");

const QString kGeqNormalStyle =
    QStringLiteral("background-color:#1E264D;color:rgb(155,155,255);border-radius:0px;");
const QString kGeqFocusStyle =
    QStringLiteral("background-color:rgb(99,66,0);color:rgb(155,155,255);border-radius:0px;");

constexpr int kBoxFontWeight = 60;
constexpr int kBoxGap = 1; // pixels between neighbouring boxes, so the columns read apart
constexpr double kBoxFontShare = 0.62;
// The widest text a frequency box shows; the box font shrinks until it fits.
const QString kWidestFreqText = QStringLiteral("20000");

// A field that holds no number is shown as the bottom of its range, like every level control of
// the console; infinities are clamped by the box itself.
double shownValue(float v, int idx)
{
    // A NaN frequency shows as 20, a NaN Q as 0.1 and a NaN gain as -12; the record keeps its NaN
    // until an edit replaces it.
    return std::isnan(v) ? kBoxRules[idx].minimum : double(v);
}

} // namespace

filterInput::filterInput(QWidget *parent) : QWidget(parent), m_number(new QLabel(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_number->setAlignment(Qt::AlignCenter);
    m_number->setStyleSheet(QString::fromLatin1(eqparamshared::kWhiteTextStyle));

    const QString normal = QString::fromLatin1(filterinput_lineedit::kDefaultNormalStyle);
    const QString focus = QString::fromLatin1(filterinput_lineedit::kDefaultFocusStyle);
    for (int i = 0; i < BoxCount; ++i) {
        auto *box = new filterinput_lineedit(this, true);
        box->setIndex(i);
        box->setStep(kBoxRules[i].step);
        box->setRange(kBoxRules[i].minimum, kBoxRules[i].maximum);
        // A typo must not become a band at 0 dB, Q 0.1 or 20 Hz: text that is no number keeps the value.
        makeNumberCell(box);
        box->setAlignment(Qt::AlignCenter);
        box->setFrame(false);
        box->setStyleSheets(normal, focus);
        // Seen first, so that a locked box still moves the focus on Left, Right and Return.
        box->installEventFilter(this);
        connect(box, &filterinput_lineedit::keyPress_left, this, &filterInput::slot_keyPress_left);
        connect(box, &filterinput_lineedit::keyPress_right, this, &filterInput::slot_keyPress_right);
        connect(box, &filterinput_lineedit::keyPress_return, this, &filterInput::slot_keyPress_return);
        m_boxes[size_t(i)] = box;
    }

    connect(m_boxes[FreqBox], &filterinput_lineedit::valuechanged_wheel, this, &filterInput::slot_updatefreq);
    connect(m_boxes[FreqBox], &QLineEdit::returnPressed, this, &filterInput::slot_updatefreq);
    connect(m_boxes[QBox], &filterinput_lineedit::valuechanged_wheel, this, &filterInput::slot_updateqs);
    connect(m_boxes[QBox], &QLineEdit::returnPressed, this, &filterInput::slot_updateqs);
    connect(m_boxes[GainBox], &filterinput_lineedit::valuechanged_wheel, this, &filterInput::slot_updategain);
    connect(m_boxes[GainBox], &QLineEdit::returnPressed, this, &filterInput::slot_updategain);
}

filterinput_lineedit *filterInput::box(int idx) const
{
    return idx >= 0 && idx < BoxCount ? m_boxes[size_t(idx)] : nullptr;
}

void filterInput::initBand(int b)
{
    // The band indexes geqFreqs here and in setGeqLook, so a number outside the range is refused
    // and the old band stays.
    if (b < 0 || b >= kPeqBands) {
        qDebug("filterInput: band %d refused, keeping %d", b, m_band);
        return;
    }
    m_band = b;
    m_number->setText(QString::number(b + 1));
    m_updating = true;
    m_boxes[FreqBox]->setValue(double(geqFreqs[b]));
    m_boxes[QBox]->setText(kInitialQText);
    m_boxes[GainBox]->setText(kInitialGainText);
    m_updating = false;
}

void filterInput::setFilter(int fi, paramfilter *pf)
{
    // The pointer is kept even when fi is another band; only the display is skipped then. The
    // record must stay alive as long as it is bound. Null unbinds: the boxes keep their text and
    // edits are dropped.
    m_record = pf;
    if (fi != m_band)
        return;
    m_updating = true;
    showRecord();
    m_updating = false;
}

void filterInput::showRecord()
{
    if (!m_record)
        return;
    // The earlier value is put back instead of false, because setFilter calls this with the flag
    // already raised and its guard must not end early.
    const bool wasUpdating = m_updating;
    m_updating = true;
    m_boxes[FreqBox]->setValue(shownValue(m_record->freq, FreqBox));
    m_boxes[QBox]->setValue(shownValue(m_record->q, QBox));
    m_boxes[GainBox]->setValue(m_bypass ? 0.0 : shownValue(m_record->gain, GainBox));
    m_updating = wasUpdating;
}

void filterInput::setBypassShown(bool on)
{
    m_bypass = on;
    // Only the locks change here; the gain box switches between 0 and the kept gain at the next
    // showRecord.
    applyLocks();
}

void filterInput::setGeqLook(bool on)
{
    m_geq = on;
    applyFreqStyle();
    filterinput_lineedit *freq = m_boxes[FreqBox];
    // The fixed frequency goes into the box only, not into the record. Switching the look off
    // leaves that number standing until the record is shown again.
    if (on) {
        const bool wasUpdating = m_updating;
        m_updating = true;
        freq->setValue(double(geqFreqs[m_band]));
        m_updating = wasUpdating;
    }
    freq->setReadOnly(on);
    applyLocks();
}

bool filterInput::isLocked(int idx) const
{
    // Q has no lock of its own; it stays editable in both modes.
    return (idx == FreqBox && m_geq) || (idx == GainBox && m_bypass);
}

// Has to run after every change of m_geq or m_bypass, since the boxes hold their own copy of the
// lock as key and wheel switches.
void filterInput::applyLocks()
{
    for (int i = 0; i < BoxCount; ++i) {
        const bool locked = isLocked(i);
        m_boxes[size_t(i)]->setKeysEnabled(!locked);
        m_boxes[size_t(i)]->setWheelEnabled(!locked);
    }
}

void filterInput::applyFreqStyle()
{
    filterinput_lineedit *freq = m_boxes[FreqBox];
    if (m_geq)
        freq->setStyleSheets(kGeqNormalStyle, kGeqFocusStyle);
    else
        freq->setStyleSheets(QString::fromLatin1(filterinput_lineedit::kDefaultNormalStyle),
                             QString::fromLatin1(filterinput_lineedit::kDefaultFocusStyle));
    // setStyleSheets applies the normal look; a box that has the focus keeps showing it.
    if (freq->hasFocus())
        freq->setStyleSheet(freq->focusStyleSheet());
}

void filterInput::slot_updatefreq()
{
    commitBox(FreqBox);
}

void filterInput::slot_updateqs()
{
    commitBox(QBox);
}

void filterInput::slot_updategain()
{
    commitBox(GainBox);
}

// Takes the box's text into its record field. With no record, a locked box or text that is not a
// finite number, the record stays as it is and nothing is announced.
void filterInput::commitBox(int idx)
{
    if (m_updating)
        return;
    if (!m_record) {
        qDebug("filterInput[%d]: no band record bound, edit of box %d dropped", m_band, idx);
        return;
    }
    if (isLocked(idx)) {
        // Nothing the user does may change a locked field; show the record again.
        showRecord();
        return;
    }
    bool ok = false;
    // This conversion expects a point as the decimal sign whatever the system's language, so "1.5"
    // is read and "1,5" is not. It also accepts "inf" and "nan" as numbers, hence the separate
    // finite check.
    const double v = m_boxes[size_t(idx)]->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return;

    float *field = idx == FreqBox ? &m_record->freq : idx == QBox ? &m_record->q : &m_record->gain;
    // The old value must be read before the field is overwritten, or the difference would be lost.
    const float before = *field;
    *field = float(v);
    float deltas[BoxCount] = {0.0f, 0.0f, 0.0f};
    // Just the edited field's slot is filled: an edit of Q announces 0 for gain and frequency. The
    // signal takes gain, frequency, Q, which is not the order of the boxes. The record already
    // holds the new value when it is emitted.
    deltas[idx] = difference(*field, before);
    emit paramsChanged(m_band, m_record, deltas[GainBox], deltas[FreqBox], deltas[QBox]);
}

void filterInput::slot_keyPress_left(int idx)
{
    emit keyPress_left(m_band, idx);
}

void filterInput::slot_keyPress_right(int idx)
{
    emit keyPress_right(m_band, idx);
}

// Return walks from frequency to Q to gain; from the gain box the move leaves this band and is
// handed to the owner.
void filterInput::slot_keyPress_return(int idx)
{
    switch (idx) {
    case FreqBox:
        // QLineEdit selects its whole text when the focus arrives with the Tab reason, so the next
        // typed digit replaces the old value.
        m_boxes[QBox]->setFocus(Qt::TabFocusReason);
        break;
    case QBox:
        m_boxes[GainBox]->setFocus(Qt::TabFocusReason);
        break;
    case GainBox:
        emit keyPress_return(m_band);
        break;
    default:
        break;
    }
}

bool filterInput::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    for (int i = 0; i < BoxCount; ++i) {
        // Keys of an unlocked box pass through untouched, and the box reports its own moves by
        // signal. For a locked one, returning true below ends the event here, so a move is not
        // made twice.
        if (watched != m_boxes[size_t(i)] || !isLocked(i))
            continue;
        // A locked box drops every key itself; only the moves to the neighbours are kept.
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
            slot_keyPress_left(i);
            return true;
        case Qt::Key_Right:
            slot_keyPress_right(i);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            slot_keyPress_return(i);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void filterInput::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double rowH = height() / double(kRows);
    // Rounds the row edges, not the row height, so neighbouring rows share an edge and the error
    // does not add up. At a height of 90 a row is 22.5 and the edges fall at 0, 23, 45, 68 and 90.
    auto rowTop = [rowH](int r) { return int(std::lround(r * rowH)); };
    const int boxW = std::max(0, width() - kBoxGap);

    QFont font(QString::fromLatin1(eqparamshared::kFontFamily));
    font.setWeight(kBoxFontWeight);
    // One size serves the number and all three boxes. At a height of 90 it starts from 13 pixels,
    // the whole part of 13.95.
    font.setPixelSize(fittingPixelSize(font, int(rowH * kBoxFontShare), kWidestFreqText, boxW - 2 * kBoxGap));
    m_number->setFont(font);
    m_number->setGeometry(0, rowTop(0), width(), rowTop(1) - rowTop(0));
    for (int i = 0; i < BoxCount; ++i) {
        // Row 0 belongs to the band number, so box i lies in row i + 1.
        const int top = rowTop(i + 1);
        // At a height of 90 the first box gets 45 - 23 - 1 = 21 pixels; the lower bound keeps a
        // tiny widget from asking for a negative height.
        const int h = std::max(0, rowTop(i + 2) - top - kBoxGap);
        m_boxes[size_t(i)]->setFont(font);
        m_boxes[size_t(i)]->setGeometry(0, top, boxW, h);
    }
}
