// The summed view's layout on the 1920 x 1080 design canvas: the channel table and the proposal controls
// on the left, the graph and its notes on the right, the status line across the foot.

#include "sum/summedview.h"

#include "layoutscale.h"
#include "sum/sumgraph.h"
#include "widgets/captionfit.h"
#include "widgets/mlabel.h"
#include "widgets/windowchrome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Design units (1920 x 1080 canvas).
constexpr int kWindowWidth = 1420;
constexpr int kWindowHeight = 780;
const QRect kTitleRect(12, 4, 700, 29);
constexpr int kTitleFontSize = 16;
constexpr int kTextFontSize = 13;
constexpr int kNoteFontSize = 11;
constexpr int kLeft = 24;
// The window's width less this margin bounds the graph and the status line on the right; the table
// and the controls keep to the fixed panel width instead.
constexpr int kRight = 24;
// The channel table: header, then one row per channel.
constexpr int kHeaderTop = 46;
constexpr int kHeaderHeight = 30;
// Indexed by summedview::Column, as are the widths below, so both lists must change together with
// that enum. The last column ends at 556 + 132 = 688, which is also kLeft + kPanelWidth, the right
// edge of the controls under the table.
constexpr int kColumnX[summedview::kColumns] = {kLeft, 282, 428, 556};
constexpr int kColumnWidth[summedview::kColumns] = {250, 136, 118, 132};
constexpr int kRowsTop = 80;
// Row ci starts at 80 + ci * 32, so the twelfth row ends at 80 + 11 * 32 + 28 = 460, above the
// proposal buttons at 474; a thirteenth would run into them.
constexpr int kRowPitch = 32;
constexpr int kRowHeight = 28;
constexpr int kCellGap = 6;
constexpr int kPanelWidth = 664; // the table's and the controls' width
constexpr int kHalfWidth = 325;
// What two halves leave of the panel, 664 - 650 = 14, so the right-hand half ends flush with the
// table.
constexpr int kHalfGap = kPanelWidth - 2 * kHalfWidth;
// Below the table.
constexpr int kProposeTop = 474;
constexpr int kButtonHeight = 40;
constexpr int kPairCaptionTop = 526;
constexpr int kPairBoxesTop = 558;
constexpr int kCrossoverTop = 602;
constexpr int kCrossoverCaptionWidth = 200;
// Ends the edit where the left half ends: 24 + 200 + 6 + 119 = 349 = kLeft + kHalfWidth. The align
// button starts after the gap, at 363.
constexpr int kCrossoverEditWidth = 119;
constexpr int kApplyTop = 654;
constexpr int kApplyHeight = 44;
constexpr int kStatusTop = 706;
constexpr int kStatusHeight = 60;
// The graph and its notes, right of the table.
constexpr int kGraphLeft = kLeft + kPanelWidth + 24;
constexpr int kGraphTop = kHeaderTop;
constexpr int kGraphHeight = 600;
constexpr int kNoteTop = kGraphTop + kGraphHeight + 6;
constexpr int kNoteHeight = 22;
constexpr int kCheckIndicator = 18;

// The console's check box images on a standard check box, sized to the scale.
QString checkBoxStyle()
{
    // The style sheet takes whole pixels, so the scaled side is cut to an integer. A side of 18
    // gives a spacing of 6; the lower bounds below keep a box of 4 pixels and a spacing of 2 at
    // very small scales. The second arg() fills both places of %2, which keeps the box square.
    const int side = int(layoutY(kCheckIndicator));
    return QStringLiteral("QCheckBox{color:white;spacing:%1px;}"
                          "QCheckBox::indicator{width:%2px;height:%2px;}"
                          "QCheckBox::indicator:unchecked{border-image:url(:/res/imgs/checkbox0.png);}"
                          "QCheckBox::indicator:checked{border-image:url(:/res/imgs/checkbox1.png);}")
        .arg(std::max(2, side / 3))
        .arg(std::max(4, side));
}

} // namespace

QSize summedview::shownSize() const
{
    return QSize(int(layoutX(kWindowWidth)), int(layoutY(kWindowHeight)));
}

void summedview::layoutContent()
{
    // Back from the window's real size to design units, since layoutRect() is given design units
    // throughout. Only the window chrome, the status line and the graph with its notes follow this
    // size; the left panel stays put.
    const int w = qRound(designX(width()));
    const int h = qRound(designY(height()));
    layoutWindowChrome({m_titleBar, m_frame, m_title, m_close}, w, h, kTitleRect, kTitleFontSize);
    const QFont text = scaledFont(kTextFontSize);
    const QFont bold = scaledFont(kTextFontSize, true);
    for (int c = 0; c < kColumns; ++c) {
        m_headers[size_t(c)]->setGeometry(
            layoutRect(kColumnX[c], kHeaderTop, kColumnWidth[c], kHeaderHeight));
        // Channel names start at the left edge, in line with the check boxes beneath; the other
        // captions are centred over their cells.
        m_headers[size_t(c)]->setAlignment(c == ColChannel ? Qt::AlignLeft | Qt::AlignVCenter
                                                           : Qt::AlignCenter);
        captionfit::setDesignFont(m_headers[size_t(c)], bold);
    }
    const QString boxStyle = checkBoxStyle();
    for (int ci = 0; ci < kChannelCount; ++ci) {
        const row &r = m_rows[size_t(ci)];
        const int y = kRowsTop + ci * kRowPitch;
        r.box->setStyleSheet(boxStyle);
        r.box->setGeometry(layoutRect(kColumnX[ColChannel], y, kColumnWidth[ColChannel], kRowHeight));
        // Set in by the gap on both sides, from 282 to 288 and from 136 to 124 wide, so the edit
        // does not fill its column.
        r.distance->setGeometry(layoutRect(kColumnX[ColDistance] + kCellGap, y,
                                           kColumnWidth[ColDistance] - 2 * kCellGap, kRowHeight));
        r.delay->setGeometry(layoutRect(kColumnX[ColDelay], y, kColumnWidth[ColDelay], kRowHeight));
        r.proposed->setGeometry(layoutRect(kColumnX[ColProposed], y, kColumnWidth[ColProposed], kRowHeight));
        r.distance->setFont(text);
        // The list's type is spelled out because the pointers differ in type, and a bare braced
        // list could not be deduced.
        for (QWidget *wgt : std::initializer_list<QWidget *>{r.box, r.delay, r.proposed})
            captionfit::setDesignFont(wgt, text);
    }
    m_fromDistances->setGeometry(layoutRect(kLeft, kProposeTop, kHalfWidth, kButtonHeight));
    m_fromMeasurements->setGeometry(
        layoutRect(kLeft + kHalfWidth + kHalfGap, kProposeTop, kHalfWidth, kButtonHeight));
    m_pairCaption->setGeometry(layoutRect(kLeft, kPairCaptionTop, kPanelWidth, kRowHeight));
    for (int k = 0; k < 2; ++k)
        m_pairBoxes[size_t(k)]->setGeometry(
            layoutRect(kLeft + k * (kHalfWidth + kHalfGap), kPairBoxesTop, kHalfWidth, kRowHeight + 4));
    m_crossoverCaption->setGeometry(layoutRect(kLeft, kCrossoverTop, kCrossoverCaptionWidth, kButtonHeight));
    // Four units down and 32 high, the edit sits in the middle of the 40 unit row its caption and
    // the align button fill.
    m_crossover->setGeometry(layoutRect(kLeft + kCrossoverCaptionWidth + kCellGap, kCrossoverTop + 4,
                                        kCrossoverEditWidth, kRowHeight + 4));
    m_crossover->setFont(text);
    m_align->setGeometry(layoutRect(kLeft + kHalfWidth + kHalfGap, kCrossoverTop, kHalfWidth, kButtonHeight));
    m_apply->setGeometry(
        layoutRect(kLeft + (kPanelWidth - kHalfWidth) / 2, kApplyTop, kHalfWidth, kApplyHeight));
    // Runs under the graph as well: at a width of 1420 it is 1420 - 24 - 24 = 1372 wide.
    m_status->setGeometry(layoutRect(kLeft, kStatusTop, w - kLeft - kRight, kStatusHeight));
    m_status->setFont(text);
    for (QWidget *wgt :
         std::initializer_list<QWidget *>{m_fromDistances, m_fromMeasurements, m_align, m_pairCaption,
                                          m_crossoverCaption, m_pairBoxes[0], m_pairBoxes[1]})
        captionfit::setDesignFont(wgt, text);
    captionfit::setDesignFont(m_apply, bold);
    // At the design width this is 1420 - 712 - 24 = 684. Below 736 the difference would be
    // negative, so it stops at zero.
    const int graphWidth = std::max(0, w - kGraphLeft - kRight);
    m_graph->setGeometry(layoutRect(kGraphLeft, kGraphTop, graphWidth, kGraphHeight));
    m_modelNote->setGeometry(layoutRect(kGraphLeft, kNoteTop, graphWidth, kNoteHeight));
    // Directly under the model note: 652 + 22 = 674, ending at 696, ten units above the status
    // line.
    m_phaseNote->setGeometry(layoutRect(kGraphLeft, kNoteTop + kNoteHeight, graphWidth, kNoteHeight));
    for (QLabel *note : {m_modelNote, m_phaseNote})
        captionfit::setDesignFont(note, scaledFont(kNoteFontSize));
}
