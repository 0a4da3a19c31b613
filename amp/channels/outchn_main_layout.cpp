/*
 * Turns the model's output-channel count into the strip's geometry and text sizes, and draws the
 * frame around it. A resize, or adaptToDevice without skipRelayout, runs relayout, which looks up
 * the metrics row, splits the width into input panel and control column, sets the fonts and ends
 * in refresh. The strip font is kept in m_boxFont, so relayout has to run before applyInputBoxFont
 * has a scaled font to hand out.
 */
#include "channels/outchn_main.h"

// The strip's geometry, fonts and frame: laid out in design pixels for the model's channel count.

#include "channels/outchn_main_look.h"

#include "layoutscale.h"
#include "usbctrl/deviceinfo.h"
#include "widgets/captionfit.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/mcheckbox.h"
#include "widgets/mvolume.h"
#include "widgets/restyle.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

using namespace outchnlook;

namespace {

QFont stripFont(const stripMetrics &m)
{
    QFont font(QString::fromLatin1(kTextFontFamily));
    font.setPointSize(std::max(kSmallestFontSize, layoutFontSize(m.fontPoints)));
    font.setWeight(m.fontWeight);
    return font;
}

} // namespace

void outchn_main::placeInputBoxes()
{
    // The column order: high-level inputs, low/aux inputs, Bluetooth, optical.
    QVector<mCheckBox *> shown;
    // isHidden tells whether the box itself was hidden, so the column also comes out right while
    // the whole strip is not on screen.
    for (int i = 0; i < kInputsPerBlock; ++i) {
        if (!m_highBoxes[i]->isHidden())
            shown << m_highBoxes[i];
    }
    for (mCheckBox *box : m_lowBoxes) {
        if (!box->isHidden())
            shown << box;
    }
    for (int i = kInputsPerBlock; i < kHighBoxes; ++i) {
        if (!m_highBoxes[i]->isHidden())
            shown << m_highBoxes[i];
    }
    // With no box shown, the row height below would divide by zero.
    if (shown.isEmpty())
        return;
    // Ten rows fill the panel; a model with more inputs than that gets narrower rows rather than boxes
    // hanging below the strip.
    const int row = std::min(kBoxRowHeight, kPanelHeight / int(shown.size()));
    const int width = stripMetricsFor(currentOutputChannelCount()).boxWidth - kBoxLeft;
    // Whole-number division rounds the row down, so the last box ends inside the panel: 12 boxes
    // get 350 / 12 = 29 each and end at 348 of 350.
    for (int k = 0; k < shown.size(); ++k)
        shown[k]->setGeometry(layoutRect(kBoxLeft, k * row, width, row));
}

void outchn_main::applyInputBoxFont()
{
    for (mCheckBox *box : m_highBoxes)
        box->setFont(m_boxFont);
    for (mCheckBox *box : m_lowBoxes)
        box->setFont(m_boxFont);
}

void outchn_main::adaptToDevice(bool skipRelayout)
{
    const int indent = stripMetricsFor(currentOutputChannelCount()).textIndent;
    for (mCheckBox *box : m_highBoxes)
        box->setTextOffset(indent);
    for (mCheckBox *box : m_lowBoxes)
        box->setTextOffset(indent);
    // When skipped, the new indents apply at once but panel width and fonts stay those of the
    // previous layout until resizeEvent. Qt sends no resize event if the size stays the same.
    if (!skipRelayout)
        relayout();
}

void outchn_main::relayout()
{
    const stripMetrics &m = stripMetricsFor(currentOutputChannelCount());
    // layoutRect takes design pixels, so the real width is converted back first; passing it
    // directly would scale it twice.
    const int w = int(designX(width()));
    const int b = m.boxWidth;
    const int x = b + kColumnGap;
    // For 12 outputs and a strip 150 wide, b is 65: the column starts at 68 and is 150 - 65 - 3 -
    // 6 = 76 wide, leaving 44 for a link button from 100. The clamps keep a very narrow strip from
    // asking for negative widths.
    const int cw = std::max(0, w - b - kColumnGap - kColumnRightMargin);
    const int linkW = std::max(0, cw - kLinkEnableSide - kLinkButtonGap);
    const int linkLeft = x + kLinkEnableSide + kLinkButtonGap;

    m_btChn->setGeometry(layoutRect(kChannelButtonMargin, kChannelButtonMargin,
                                    std::max(0, w - 2 * kChannelButtonMargin), kChannelButtonHeight));
    m_inputPanel->setGeometry(layoutRect(0, kPanelTop, b, kPanelHeight));
    m_volume->setGeometry(layoutRect(x, kVolumeTop, cw, kVolumeHeight));
    m_btPhase->setGeometry(layoutRect(x, kPhaseTop, cw, kRowHeight));
    m_btMute->setGeometry(layoutRect(x, kMuteTop, cw, kRowHeight));
    m_cbLinkX->setGeometry(layoutRect(x, kLinkXTop, kLinkEnableSide, kLinkEnableSide));
    m_btLinkX->setGeometry(layoutRect(linkLeft, kLinkXTop, linkW, kRowHeight));
    m_cbLinkEQ->setGeometry(layoutRect(x, kLinkEQTop, kLinkEnableSide, kLinkEnableSide));
    m_btLinkEQ->setGeometry(layoutRect(linkLeft, kLinkEQTop, linkW, kRowHeight));
    m_lbDelay->setGeometry(layoutRect(x, kDelayCaptionTop, cw, kRowHeight));
    m_delay->setGeometry(layoutRect(x, kDelayEditTop, cw, kRowHeight));

    // One number fills both %1 places, keeping the indicator square; the floor stops a tiny window
    // from truncating it to 0.
    const QString indicator = QString::fromLatin1(kLinkEnableStyleForm)
                                  .arg(std::max(kSmallestFontSize, int(layoutY(kLinkIndicatorSide))));
    restyle(m_cbLinkX, indicator);
    restyle(m_cbLinkEQ, indicator);

    m_boxFont = stripFont(m);
    m_btPhase->setFont(m_boxFont);
    m_delay->setFont(m_boxFont);
    captionfit::setDesignFont(m_lbDelay, m_boxFont);
    QFont linkFont = m_boxFont;
    // The pixel size replaces the point size in this copy only, so m_boxFont keeps the strip's
    // size for the other controls.
    if (m.smallLinkText)
        linkFont.setPixelSize(std::max(kSmallestFontSize, layoutFontSize(kSmallLinkTextPixels)));
    captionfit::setDesignFont(m_btLinkX, linkFont);
    captionfit::setDesignFont(m_btLinkEQ, linkFont);
    refresh();
}

void outchn_main::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void outchn_main::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Input boxes laid out while the strip was hidden get their resize on show, and a check box's
    // resize puts back its own default caption font.
    applyInputBoxFont();
}

void outchn_main::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_current ? kCurrentFrameColour : kFrameColour);
    pen.setWidth(kFramePenWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the path: inset by half its width so the whole stroke stays on the strip.
    const qreal half = kFramePenWidth / 2.0;
    // The frame starts below the channel button, which ends at 3 + 36 = 39, and leaves it outside.
    const qreal top = layoutY(kFrameTop);
    const QRectF frame(half, top + half, width() - kFramePenWidth, height() - top - kFramePenWidth);
    // Taking the smaller scale keeps the corners circular when the window is stretched unevenly.
    const qreal radius = std::min(layoutX(kFrameRadius), layoutY(kFrameRadius));
    painter.drawRoundedRect(frame, radius, radius);
}
