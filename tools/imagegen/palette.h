#pragma once

// The console's colours and the source sizes of its images, in one place so the whole set stays one look.
// Most sources are drawn at the size the image takes on the 1920 x 1080 design canvas: at 1920 x 1080 they
// land pixel for pixel, and the smooth scaling of style sheets and pixmaps carries them to 1366 x 768.

#include <QColor>
#include <QSize>

namespace imagegen {

// Window surface: a dark graphite with the accent blue glowing faintly from the top.
const QColor kBgTop(34, 36, 40);
const QColor kBgBottom(14, 15, 17);
const QColor kAccent(0, 127, 255);
const QColor kAccentLight(79, 159, 239);
const QColor kInk(16, 20, 28); // dark icon colour for the light faces
const QColor kWhite(255, 255, 255);

// A button face: vertical gradient, one-pixel border, faint highlight along the top edge.
struct faceColours {
    QColor top;
    QColor bottom;
    QColor border;
    int highlightAlpha;
};

const faceColours kGreyFace{QColor(86, 88, 93), QColor(64, 66, 71), QColor(112, 115, 121), 30};
// Light enough for black text: the hovered and checked state.
const faceColours kHighlightFace{QColor(132, 194, 255), QColor(79, 159, 239), QColor(178, 218, 255), 80};
const faceColours kPhaseFace{QColor(44, 78, 120), QColor(29, 54, 90), QColor(68, 118, 178), 30};
const faceColours kSoundingFace{QColor(52, 55, 60), QColor(38, 40, 45), QColor(88, 92, 99), 24};
const faceColours kMutedFace{QColor(214, 58, 54), QColor(170, 32, 32), QColor(240, 118, 110), 50};
const faceColours kCloseFace{QColor(206, 58, 50), QColor(168, 36, 32), QColor(226, 96, 88), 40};

// Link-group colours. White text sits on them, so each stays dark enough to read it; the yellow leans to
// gold for that reason.
const faceColours kBlueFace{QColor(24, 124, 232), QColor(0, 94, 196), QColor(84, 158, 244), 40};
const faceColours kRedFace{QColor(212, 62, 62), QColor(172, 36, 40), QColor(236, 112, 108), 40};
const faceColours kOrangeFace{QColor(244, 128, 18), QColor(210, 96, 0), QColor(255, 168, 84), 50};
const faceColours kGreenFace{QColor(40, 162, 86), QColor(24, 126, 60), QColor(92, 200, 132), 40};
const faceColours kPurpleFace{QColor(148, 90, 216), QColor(112, 58, 178), QColor(184, 140, 240), 40};
const faceColours kYellowFace{QColor(204, 166, 14), QColor(168, 134, 0), QColor(234, 204, 74), 50};

// Bridge toggle.
const faceColours kBridgeOffFace{QColor(46, 48, 53), QColor(32, 34, 38), QColor(98, 102, 110), 20};
const faceColours kBridgeOnFace{QColor(22, 134, 255), QColor(0, 100, 214), QColor(128, 194, 255), 60};
const QColor kBridgeOffLed(92, 96, 104);
const QColor kBridgeOnLed(196, 236, 255);

// Numeric box frame: recessed, darker than the surface around it.
const QColor kFieldTop(12, 13, 16);
const QColor kFieldBottom(24, 26, 30);
const QColor kFieldBorder(64, 96, 134);

// Knob.
const QColor kKnobSkirtInner(48, 50, 55);
const QColor kKnobSkirtOuter(30, 31, 35);
const QColor kKnobCapCentre(70, 73, 79);
const QColor kKnobCapEdge(44, 46, 51);
const QColor kKnobEdge(12, 12, 14);

// Check box and slider handle.
const QColor kBoxFill(24, 26, 30);
const QColor kBoxBorder(150, 156, 166);
const QColor kHandleTop(104, 108, 116);
const QColor kHandleBottom(60, 62, 68);
const QColor kHandleBorder(150, 156, 166);
const QColor kArrow(222, 228, 236);

// Window buttons: a faint face so they read as buttons on any bar.
const QColor kWindowButtonFace(255, 255, 255, 18);

// Watermark strength on the black EQ graph: visible when looked for, never competing with a curve.
const int kWatermarkAlpha = 22;

// Source sizes.
// The background holds nothing but soft gradients, which scale to any window size without a visible
// difference; a quarter of the pixels is a quarter of the decoding at start-up and of the memory.
const QSize kBgSize(960, 540);
const QSize kLogoSize(256, 256);       // shown at 30 x 30 in the top bar and 200 x 210 in the about dialog
const QSize kWatermarkSize(1020, 140); // 60 % x 50 % of the 1700 x 280 graph
const QSize kFaceSize(100, 30);
const QSize kFieldSize(100, 28);
const QSize kMuteSize(100, 30);
const QSize kMasterMuteSize(60, 30);
const QSize kKnobSize(150, 150); // the knob draws from exactly this source
const QSize kCheckBoxSize(20, 20);
const QSize kBridgeSize(69, 23);
const QSize kWindowButtonSize(49, 26);
const QSize kArrowSize(16, 16);
const QSize kHandleSize(32, 16);

const qreal kFaceRadius = 4.0;

} // namespace imagegen
