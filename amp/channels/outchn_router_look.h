/*
 * Supplies the constants and small helpers that style the router window and its columns and give
 * them their geometry. Design-pixel values become screen values through scaledX, scaledY and
 * layoutFont, which all go through the layout scale. The speaker box sizes and speakerFont bypass
 * that scale and are real pixels. None of the style sheets sets a font, so a font given to a
 * widget with setFont stays in effect.
 */
#pragma once

// The router window's look: style sheets, colours and the design-pixel geometry of its parts.

#include "layoutscale.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <algorithm>

namespace routerlook {

// The fourth rgba value is the opacity out of 255: 166 lets about a third of the background show
// through.
const QString kStripeLight =
    QStringLiteral("QLabel{\nbackground-color:rgba(233, 233, 233,166);\nborder-radius:6px;\ncolor:white;\n}");
const QString kStripeDark =
    QStringLiteral("QLabel{\nbackground-color:rgba(66, 66, 66,166);\nborder-radius:6px;\ncolor:white;\n}");
const QString kHeaderStyle =
    QStringLiteral("QLabel{\nbackground-color:rgb(30, 38, 75);\nborder-radius:6px;\ncolor:white;\n}");
const QString kTitleBarStyle = QStringLiteral("QLabel{background-color:rgb(99, 99, 99);}");
const QString kTitleStyle = QStringLiteral("QLabel{color:white;background:transparent;}");
const QString kEditStyle = QStringLiteral(
    "QLineEdit{border-image:url(:/res/imgs/kuang.png);color:white;background:transparent;padding:0px;}"
    "QLineEdit:disabled{color:rgb(150, 150, 150);}");
// The negative margin lets the handle stand out of the 2px groove by 7px above and below, 16px in
// all; without it the handle would be only as high as the groove.
const QString kSliderStyle = QStringLiteral(
    "QSlider{background:transparent;}"
    "QSlider::groove:horizontal{height:2px;background:rgb(140, 140, 140);border-radius:1px;}"
    "QSlider::handle:horizontal{width:8px;margin:-7px 0;border-radius:3px;background:rgb(0, 163, 245);}"
    "QSlider::handle:horizontal:disabled{background:rgb(110, 110, 110);}");
const QString kButtonStyle =
    QStringLiteral("QPushButton{border-image:url(:/res/imgs/hui1.png);color:white;border-radius:2px;}"
                   "QPushButton:hover{border-image:url(:/res/imgs/EQ.png);color:black;}");
// The font is the box's own (speakerFont), so that a long position name can be fitted to the box.
const QString kSpeakerBoxStyle = QStringLiteral(
    "QComboBox{color:rgb(0, 163, 245);"
    "background-color:rgb(33, 36, 74);border:1px solid rgb(66, 66, 66);border-radius:3px;padding-left:4px;}"
    "QComboBox QAbstractItemView{color:rgb(0, 163, 245);background-color:rgb(33, 36, 74);"
    "selection-background-color:rgb(0, 99, 180);selection-color:white;}");

const QString kFontFamily = QStringLiteral("Arial");
const QString kBackgroundImage = QStringLiteral("Bg.png");
const QString kCloseImage = QStringLiteral("close0.png");

const QColor kFrameColour(66, 66, 66);
const QColor kSelectedFrameColour(255, 79, 0);
constexpr int kFramePen = 3;
constexpr int kSelectedFramePen = 4;
constexpr int kFrameTop = 40;
constexpr int kFrameRadius = 9;

// Window parts (design pixels).
constexpr int kTitleBarHeight = 36;
constexpr int kTitleX = 9;
constexpr int kTitleY = 6;
constexpr int kTitleW = 160;
constexpr int kTitleH = 29;
constexpr int kTitleFont = 16;
constexpr int kCloseFromRight = 42;
constexpr int kCloseY = 6;
constexpr int kCloseW = 36;
constexpr int kCloseH = 20;
constexpr int kRowMargin = 20;
constexpr int kHeaderX = 13;
constexpr int kHeaderTop = 29;
constexpr int kHeaderW = 119;
constexpr int kHeaderH = 33;
constexpr int kHeaderFont = 12;
constexpr int kHeaderWeight = 34;
// The headers end at 13 + 119 = 132, so stripes and columns start 3 design pixels to their right.
constexpr int kStripeX = 135;
constexpr int kStripeTop = 23;
// In a window 1500 wide the stripe is 1359 wide and ends at 135 + 1359 = 1494, which leaves the
// same 6 as kColumnsRightMargin. Change kStripeX and this margin together.
constexpr int kStripeRightMargin = 141; // stripe width = window width - 141
constexpr int kStripeH = 46;
constexpr int kColumnsX = kStripeX;
constexpr int kColumnsRightMargin = 6;
constexpr int kColumnBottomMargin = 4;

// Column parts (design pixels, column coordinates).
constexpr int kButtonX = 3;
constexpr int kButtonY = 43;
constexpr int kButtonH = 33;
constexpr int kButtonFont = 12;
constexpr int kRowH = 33;
constexpr int kSpeakerW = 95;    // pixels, not scaled
constexpr int kSpeakerH = 28;    // pixels, not scaled
constexpr int kSpeakerFont = 12; // pixels
constexpr int kSpeakerTextMargin = 6;
constexpr int kSpeakerListMinHeight = 120; // pixels
constexpr int kEditX = 2;
constexpr int kEditW = 43;
constexpr int kEditH = 23;
constexpr int kEditFont = 12;
constexpr int kEditWeight = 60;
// The edit box ends at 2 + 43 = 45, so the slider keeps a gap of 4.
constexpr int kSliderX = 49;
constexpr int kSliderRightMargin = 9;

// QFont refuses sizes below one point; a tiny layout still gets a font.
constexpr int kSmallestFont = 1;

inline QFont layoutFont(int designSize, int weight)
{
    QFont font(kFontFamily);
    // The lower bound applies after scaling, because a small layout can bring even a valid design
    // size down to 0.
    font.setPointSize(std::max(kSmallestFont, layoutFontSize(designSize)));
    font.setWeight(weight);
    return font;
}

// Bold Arial of `pixels` pixels, the position names' font.
inline QFont speakerFont(int pixels)
{
    QFont font(kFontFamily);
    font.setBold(true);
    font.setPixelSize(std::max(kSmallestFont, pixels));
    return font;
}

inline int scaledX(double v)
{
    // The cast drops the fraction, so 13.9 becomes 13. A position and a width scaled separately
    // can therefore end a pixel short of their scaled sum.
    return int(layoutX(v));
}

inline int scaledY(double v)
{
    return int(layoutY(v));
}

} // namespace routerlook
