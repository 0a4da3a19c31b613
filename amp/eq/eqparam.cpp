/*
 * Builds a row of band editors and keeps them, the band records and the linked channels in step.
 * An edit in a child widget arrives at one of the slots, which updates or reads the band's record,
 * refreshes the sibling widgets and emits paramsChanged; on a linked channel linkeq_filter carries
 * the difference as well. The records belong to someone else: setBandRecords only stores the
 * pointer, and loadBands has to follow before their values show. Geometry and caption fonts are
 * worked out again on each resize.
 */
#include "eq/eqparam.h"

#include "eq/eqparam_shared.h"
#include "languagetables.h"
#include "storage/linktables.h"
#include "widgets/captionfit.h"
#include "widgets/filterinput_lineedit.h"

#include <QFont>
#include <QLabel>

#include <algorithm>
#include <cmath>

using eqparamshared::difference;

namespace {

// Shares of the widget's height. They add up to 0.91; the toggles hang from the bottom edge, so
// the remaining 0.09 becomes the gap between slider and toggle.
constexpr double kInputShare = 0.29;
constexpr double kSliderShare = 0.50;
constexpr double kToggleShare = 0.12;
constexpr double kCaptionFontShare = 0.58;

// The captions are right-aligned, so trailing spaces keep the text off the first band's column.
// The fixed captions carry their own.
const QString kCaptionSuffix = QStringLiteral("  ");
// Indexed by CaptionRow. A null key makes retranslate take the text at the same place in
// kCaptionFixed, so a new row needs an entry in one of the two tables.
const char *const kCaptionKeys[eqParam::CaptionCount] = {"id",    "freq",  "q",     "db",
                                                         nullptr, nullptr, nullptr, "work"};
const char *const kCaptionFixed[eqParam::CaptionCount] = {nullptr, nullptr, nullptr, nullptr,
                                                          "+12  ", "0  ",   "-12  ", nullptr};

// Gives the change of an enable word as a whole number: 0 to 1 is 1, and 1 to 0 is -1. When the
// old word is NaN or huge, only whether it was above zero counts: 1e9 to 0 gives 0 - 1 = -1, and
// NaN to 1 gives 1 - 0 = 1.
int enableDelta(float now, float before)
{
    constexpr float kLargestDelta = 1.0e6f; // keeps the integer conversion defined
    const float d = now - before;
    if (std::isfinite(d) && std::fabs(d) <= kLargestDelta)
        return int(d);
    return int(now) - (before > 0.0f ? 1 : 0);
}

} // namespace

eqParam::eqParam(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    for (int r = 0; r < CaptionCount; ++r) {
        auto *caption = new QLabel(this);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setStyleSheet(QString::fromLatin1(eqparamshared::kWhiteTextStyle));
        m_captions[size_t(r)] = caption;
    }
    for (int b = 0; b < kPeqBands; ++b) {
        auto *input = new filterInput(this);
        input->initBand(b);
        connect(input, &filterInput::paramsChanged, this, &eqParam::slot_paramsChanged_input);
        connect(input, &filterInput::keyPress_left, this, &eqParam::slot_keyPress_left);
        connect(input, &filterInput::keyPress_right, this, &eqParam::slot_keyPress_right);
        connect(input, &filterInput::keyPress_return, this, &eqParam::slot_focusNextGroup);
        m_inputs[size_t(b)] = input;

        auto *gain = new filterGain(this);
        gain->setIndex(b);
        connect(gain, &filterGain::gainchanged, this, &eqParam::slot_gainChanged);
        m_gains[size_t(b)] = gain;

        auto *toggle = new filterEnable(this);
        toggle->setIndex(b);
        toggle->setCursor(Qt::PointingHandCursor);
        // Shown as on until loadBands brings the state from the record.
        toggle->setOn(true);
        connect(toggle, &filterEnable::enableChanged, this, &eqParam::slot_enableChanged);
        m_enables[size_t(b)] = toggle;
    }
    // The labels were created empty; this gives them their first text.
    retranslate();
}

filterInput *eqParam::input(int b) const
{
    return b >= 0 && b < kPeqBands ? m_inputs[size_t(b)] : nullptr;
}

filterGain *eqParam::gainSlider(int b) const
{
    return b >= 0 && b < kPeqBands ? m_gains[size_t(b)] : nullptr;
}

filterEnable *eqParam::enableToggle(int b) const
{
    return b >= 0 && b < kPeqBands ? m_enables[size_t(b)] : nullptr;
}

QLabel *eqParam::caption(int row) const
{
    return row >= 0 && row < CaptionCount ? m_captions[size_t(row)] : nullptr;
}

// isLinked indexes the link tables with m_channel unchecked, so an index out of range must never
// be stored here.
void eqParam::setChannelIndex(int ci)
{
    if (ci < 0 || ci >= kChannelCount) {
        qDebug("eqParam: channel %d refused, keeping %d", ci, m_channel);
        return;
    }
    m_channel = ci;
}

// Keeps the pointer without touching the widgets. The array must hold kPeqBands records and
// outlive its use here.
void eqParam::setBandRecords(paramfilter *bands)
{
    m_bands = bands;
}

// The slots' guard: null while no records are bound or when the band number is out of range.
paramfilter *eqParam::bandRecord(int fi) const
{
    if (!m_bands || fi < 0 || fi >= kPeqBands)
        return nullptr;
    return m_bands + fi;
}

// A nonzero group number in either table is enough; 0 means the channel is in no group.
bool eqParam::isLinked() const
{
    return linkEQ[m_channel] != 0 || linkBTL[m_channel] != 0;
}

// Shows the records in the widgets without writing to them or emitting a signal of this class. An
// enable word counts as on only above 0, so NaN shows as off.
void eqParam::loadBands()
{
    if (!m_bands) {
        qDebug("eqParam: no band records bound, nothing to load");
        return;
    }
    for (int b = 0; b < kPeqBands; ++b) {
        paramfilter *pf = m_bands + b;
        const bool on = pf->enable > 0.0f;
        m_inputs[size_t(b)]->setFilter(b, pf);
        m_gains[size_t(b)]->setGain(pf->gain, on);
        m_enables[size_t(b)]->setOn(on);
    }
}

void eqParam::setBypassShown(bool on)
{
    m_bypass = on;
    for (int b = 0; b < kPeqBands; ++b) {
        m_inputs[size_t(b)]->setBypassShown(on);
        m_gains[size_t(b)]->setBypass(on);
    }
}

// The look is switched on each input first, and showRecord follows it.
void eqParam::setGeqMode(bool on)
{
    m_geq = on;
    for (filterInput *input : m_inputs) {
        input->setGeqLook(on);
        input->showRecord();
    }
}

void eqParam::retranslate()
{
    for (int r = 0; r < CaptionCount; ++r) {
        const QString text = kCaptionKeys[r]
                                 ? getLangText(QString::fromLatin1(kCaptionKeys[r])) + kCaptionSuffix
                                 : QString::fromLatin1(kCaptionFixed[r]);
        captionfit::setCaption(m_captions[size_t(r)], text);
    }
}

// Handles a slider move. The new value goes into the record, then to the linked channels, the
// number boxes and the listeners. A move from 2.0 to 3.5 tells the linked channels 1.5. NaN and
// infinity are refused before they can reach the record.
void eqParam::slot_gainChanged(int fi, float g)
{
    paramfilter *pf = bandRecord(fi);
    if (!pf || !std::isfinite(g)) {
        qDebug("eqParam: gain %f of band %d dropped", double(g), fi);
        return;
    }
    const float before = pf->gain;
    // The record takes the new gain before the linked channels are told: they copy this channel's
    // current band, so announcing first would leave them one step behind.
    pf->gain = g;
    if (isLinked())
        emit linkeq_filter(m_channel, fi, difference(g, before), 0.0f, 0.0f, 0);
    m_inputs[size_t(fi)]->setFilter(fi, pf);
    qDebug("slot_gainChanged-> fi=%d", fi);
    emit paramsChanged(fi, pf);
    emit gainChanged(fi, g);
}

// Stores the switch as exactly 1 or 0 and shows it on the toggle and the slider. The linked
// channels are told last, after the record holds the new state.
void eqParam::slot_enableChanged(int fi, bool en)
{
    paramfilter *pf = bandRecord(fi);
    if (!pf) {
        qDebug("eqParam: switching band %d dropped", fi);
        return;
    }
    // Kept before the overwrite, because enableDelta needs the old word at the end.
    const float before = pf->enable;
    pf->enable = en ? 1.0f : 0.0f;
    m_enables[size_t(fi)]->setOn(en);
    m_gains[size_t(fi)]->setGain(pf->gain, en);
    qDebug("slot_enableChanged-> fi=%d", fi);
    emit paramsChanged(fi, pf);
    emit enableChanged(fi, en);
    if (isLinked())
        emit linkeq_filter(m_channel, fi, 0.0f, 0.0f, 0.0f, enableDelta(pf->enable, before));
}

// Passes on an edit made in the number boxes. The differences are forwarded as they arrive, and
// the record in pf is only read, to move the slider. It uses pf and not the bound array, so it
// needs no bandRecord lookup.
void eqParam::slot_paramsChanged_input(int fi, paramfilter *pf, float delta_gain, float delta_freq,
                                       float delta_q)
{
    if (!pf || fi < 0 || fi >= kPeqBands) {
        qDebug("eqParam: edit of band %d dropped", fi);
        return;
    }
    if (isLinked())
        emit linkeq_filter(m_channel, fi, delta_gain, delta_freq, delta_q, 0);
    m_gains[size_t(fi)]->setGain(pf->gain, pf->enable > 0.0f);
    qDebug("slot_paramsChanged_input-> fi=%d", fi);
    emit paramsChanged(fi, pf);
}

// Does nothing when the band is out of range, since input then answers null, or when the band has
// no box idx.
void eqParam::focusBox(int band, int idx)
{
    filterInput *target = input(band);
    filterinput_lineedit *box = target ? target->box(idx) : nullptr;
    // As the tab key would, so the box shows its focus style.
    if (box)
        box->setFocus(Qt::TabFocusReason);
}

// Goes to the same box one band to the left. Band 0 has no left neighbour and keeps the focus.
void eqParam::slot_keyPress_left(int arg, int idx)
{
    if (arg >= 1 && arg < kPeqBands)
        focusBox(arg - 1, idx);
}

// Goes to the same box one band to the right and wraps round: from band 30 the target is (30 + 1)
// % 31 = 0.
void eqParam::slot_keyPress_right(int arg, int idx)
{
    if (arg >= 0 && arg < kPeqBands)
        focusBox((arg + 1) % kPeqBands, idx);
}

// Moves on like the right key, but lands in the next band's frequency box whichever box was left.
void eqParam::slot_focusNextGroup(int arg)
{
    if (arg >= 0 && arg < kPeqBands)
        focusBox((arg + 1) % kPeqBands, filterInput::FreqBox);
}

void eqParam::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Column edges are rounded from the exact share, so the columns never drift apart across the row.
    const double columnW = width() / double(kColumns);
    // For a width of 1000 a column is 31.25 wide, so the edges fall at 31, 63 and 94 and the
    // widths alternate between 31 and 32. The last edge is exactly 1000.
    auto columnX = [columnW](int c) { return int(std::lround(c * columnW)); };
    const int h = height();
    const int inputH = int(h * kInputShare);
    const int sliderH = int(h * kSliderShare);
    const int toggleH = int(h * kToggleShare);
    // Measured from the bottom, so rounding losses go into the gap. At a height of 510 the inputs
    // take 147, the slider 255 and the toggle 61: the slider ends at 402 and the toggle starts at
    // 449.
    const int toggleTop = h - toggleH;

    for (int b = 0; b < kPeqBands; ++b) {
        // Column 0 belongs to the captions, so band b sits in column b + 1.
        const int x = columnX(b + 1);
        const int w = columnX(b + 2) - x;
        m_inputs[size_t(b)]->setGeometry(x, 0, w, inputH);
        m_gains[size_t(b)]->setGeometry(x, inputH, w, sliderH);
        m_enables[size_t(b)]->setGeometry(x, toggleTop, w, toggleH);
    }

    // Each caption is one input row high, centred on what it names: the input rows, the slider's
    // +12, 0 and -12 marks, and the toggles.
    const int captionW = columnX(1);
    const double rowH = inputH / double(filterInput::kRows);
    const double sliderMiddle = inputH + sliderH / 2.0;
    const double markOffset = sliderH * filterGain::kMarkShare;
    // The order must match CaptionRow, because the loop below pairs centres and labels by index.
    const double centres[CaptionCount] = {rowH / 2.0,
                                          rowH * 1.5,
                                          rowH * 2.5,
                                          rowH * 3.5,
                                          sliderMiddle - markOffset,
                                          sliderMiddle,
                                          sliderMiddle + markOffset,
                                          toggleTop + toggleH / 2.0};
    const int captionH = std::max(1, int(std::lround(rowH)));
    for (int r = 0; r < CaptionCount; ++r)
        m_captions[size_t(r)]->setGeometry(0, int(std::lround(centres[r] - captionH / 2.0)), captionW,
                                           captionH);
    // Must come after the labels have their geometry, as the font size is taken from their height.
    fitCaptionFonts();
}

// Sizes each caption's font from its label: a height of 37 gives int(37 * 0.58) = 21 pixels. The
// lower bound of 1 is there because QFont does not accept a pixel size of 0.
void eqParam::fitCaptionFonts()
{
    QFont font(QString::fromLatin1(eqparamshared::kFontFamily));
    font.setBold(true);
    for (QLabel *caption : m_captions) {
        font.setPixelSize(std::max(1, int(caption->height() * kCaptionFontShare)));
        captionfit::setDesignFont(caption, font);
    }
}
