#pragma once

// The channel strip's look: its style sheets, colours and the design geometry that changes with the
// number of strips across the main window. Only the strip's own sources include this.

#include <QColor>
#include <QString>

#include <iterator>

namespace outchnlook {

// Link groups 0 (none) .. 6; each group has its own colour, the same in every window that shows it.
constexpr int kLinkStyleCount = 7;
constexpr const char *kLinkImages[kLinkStyleCount] = {
    "hui1.png",     "EQ_blue.png",   "EQ_red.png",    "EQ_orange.png",
    "EQ_green.png", "EQ_purple.png", "EQ_yellow.png",
};
// A disabled link button (its enable box unchecked) keeps its colour but dims its caption.
constexpr const char *kLinkStyleForm = "QPushButton{border-image:url(:/res/imgs/%1);color:white;"
                                       "width:75px;height:28px;}"
                                       "QPushButton:disabled{color:rgb(150,150,150);}";

// %1: the caption colour, which goes grey while the channel is the silent half of a bridged pair.
constexpr const char *kChannelButtonStyleForm =
    "QPushButton{border-image:url(:/res/imgs/hui1.png);border-radius:2px;color:%1;}"
    "QPushButton:hover,QPushButton:checked{border-image:url(:/res/imgs/EQ.png);color:black;}";
constexpr const char *kPhaseButtonStyle =
    "QPushButton{border-image:url(:/res/imgs/lan.png);color:white;}"
    "QPushButton:hover,QPushButton:checked{border-image:url(:/res/imgs/EQ.png);color:black;}";
constexpr const char *kMuteButtonStyle = "QPushButton{border-image:url(:/res/imgs/SS0.png);"
                                         "font:bold 9pt \"Arial\";}"
                                         "QPushButton:checked{border-image:url(:/res/imgs/XX0.png);}";
constexpr const char *kDelayEditStyle =
    "QLineEdit{border-image:url(:/res/imgs/kuang.png);color:white;background:transparent;}";
constexpr const char *kDelayCaptionStyle = "QLabel{color:white;background:transparent;}";
// %1: the indicator's side in pixels, which scales with the window.
constexpr const char *kLinkEnableStyleForm =
    "QCheckBox{spacing:0px;background:transparent;}"
    "QCheckBox::indicator{width:%1px;height:%1px;}"
    "QCheckBox::indicator:unchecked{image:url(:/res/imgs/checkbox0.png);}"
    "QCheckBox::indicator:checked{image:url(:/res/imgs/checkbox1.png);}";

const QColor kTextColour(Qt::white);
const QColor kSlaveTextColour(128, 128, 128);
const QColor kFrameColour(66, 66, 66);
const QColor kCurrentFrameColour(255, 89, 0);

const char *const kTextFontFamily = "Arial";
// Microsoft YaHei: it carries the Chinese speaker names as well as the Latin ones.
const char *const kChannelFontFamily = "\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91";
constexpr int kChannelFontPixels = 12;
constexpr int kSmallLinkTextPixels = 10;
constexpr int kSmallestFontSize = 1; // QFont refuses sizes below one

// Design pixels on the 1920 x 1080 canvas.
constexpr int kFrameTop = 52;
constexpr int kFramePenWidth = 4; // pixels, at any scale
constexpr int kFrameRadius = 12;
constexpr int kChannelButtonMargin = 3;
constexpr int kChannelButtonHeight = 36;
constexpr int kPanelTop = 59;
constexpr int kPanelHeight = 350;
constexpr int kBoxLeft = 6;
constexpr int kBoxRowHeight = 35;
constexpr int kColumnGap = 3;         // between the input panel and the right-hand column
constexpr int kColumnRightMargin = 6; // with the gap: the column is w - b - 9 wide
constexpr int kVolumeTop = 59;
constexpr int kVolumeHeight = 119;
constexpr int kPhaseTop = 184;
constexpr int kMuteTop = 219;
constexpr int kLinkXTop = 254;
constexpr int kLinkEQTop = 289;
constexpr int kDelayCaptionTop = 324;
constexpr int kDelayEditTop = 359;
constexpr int kRowHeight = 29;
constexpr int kLinkEnableSide = 29;
constexpr int kLinkButtonGap = 3;
constexpr int kLinkIndicatorSide = 20;

// What changes with the number of strips side by side.
struct stripMetrics {
    int outputs;        // this row serves models with up to this many output channels
    int textIndent;     // input box captions, design pixels
    int boxWidth;       // input panel and boxes, design pixels
    int fontPoints;     // strip text, design points
    int fontWeight;     // QFont weight
    bool smallLinkText; // the link captions would not fit the narrowest strips at the strip's font
};
constexpr stripMetrics kStripMetrics[] = {
    {6, 25, 110, 12, 75, false},
    {8, 15, 100, 12, 50, false},
    {10, 5, 85, 10, 21, false},
    {12, 0, 65, 10, 18, true},
};

inline const stripMetrics &stripMetricsFor(int outputs)
{
    for (const stripMetrics &m : kStripMetrics) {
        if (outputs <= m.outputs)
            return m;
    }
    return kStripMetrics[std::size(kStripMetrics) - 1];
}

} // namespace outchnlook
