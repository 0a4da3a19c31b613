#pragma once

// The firmware window's look: its design geometry (units of the 1920 x 1080 canvas), fonts and style
// sheets. Only upgrade_firmware.cpp includes this.

#include "layoutscale.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <algorithm>

namespace firmwarelook {

constexpr int kWindowWidth = 939;
constexpr int kWindowHeight = 496;
constexpr QRect kTitleRect(12, 4, 400, 29);
constexpr QRect kCaptionRect(60, 80, 600, 34);
constexpr QRect kPathRect(60, 122, 610, 46);
constexpr QRect kBrowseRect(690, 122, 189, 46);
constexpr QRect kProgressRect(60, 222, 819, 30);
constexpr QRect kStatusRect(60, 262, 819, 36);
constexpr QRect kBackupRect(60, 302, 819, 36);
constexpr QRect kUpgradeRect(370, 350, 200, 58);

constexpr int kTitleFontSize = 16;
constexpr int kTextFontSize = 18;
constexpr int kButtonFontSize = 18;
constexpr int kBackupFontSize = 14;

constexpr const char *kTextStyle = "color:white;";
constexpr const char *kStatusStyle = "color:rgb(255,170,0);";
// The field's text colours come from its palette: a style sheet colour would paint the placeholder in
// the same colour as a chosen path.
constexpr const char *kPathStyle =
    "QLineEdit{background-color:black;border:1px solid white;border-radius:3px;padding-left:6px;}";
inline const QColor kPathTextColour(211, 211, 211);
constexpr const char *kButtonStyle =
    "QPushButton{border-image:url(:/res/imgs/EQ_orange.png);color:white;border-radius:2px;}"
    "QPushButton:pressed{border-image:url(:/res/imgs/lan.png);}"
    "QPushButton:disabled{border-image:url(:/res/imgs/hui1.png);color:rgb(125,125,125);}";
constexpr const char *kProgressStyle =
    "QProgressBar{border:1px solid white;border-radius:3px;background-color:black;color:white;"
    "text-align:center;}"
    "QProgressBar::chunk{background-color:rgb(0,127,255);}";
inline const QColor kPlaceholderColour(130, 130, 130);

inline QRect scaled(const QRect &design)
{
    return layoutRect(design.x(), design.y(), design.width(), design.height());
}

} // namespace firmwarelook
