/*
 * Gives a window its common look in two separate passes. styleWindowChrome() sets what does not
 * depend on size: colours, style sheets and the cursor. layoutWindowChrome() places the same parts
 * for a given width and height, so it can run again on each resize without styling anything anew.
 * Both dereference all four parts, so every pointer in windowChrome must be set beforehand.
 */
#include "widgets/windowchrome.h"

#include "layoutscale.h"
#include "widgets/captionfit.h"
#include "widgets/mlabel.h"
#include "widgets/moveablewidget.h"

#include <QLabel>

#include <algorithm>

namespace {

// Design units (1920 x 1080 canvas). The title bar is the window's title row, which it is dragged by.
constexpr int kTitleBarHeight = MoveableWidget::kTitleRowHeight;
constexpr int kCloseRightOffset = 42;
constexpr int kCloseTop = 6;
constexpr int kCloseWidth = 36;
constexpr int kCloseHeight = 20;
constexpr int kFrameLeft = 6;
constexpr int kFrameTop = 30;
constexpr int kFrameMargin = 6;

const QColor kWindowBackground(16, 16, 16);
const char kTitleBarStyle[] = "background-color:rgb(99,99,99);";
const char kTextStyle[] = "color:white;";
// The QWidget selector also matches widgets placed inside the frame, which take on this border and
// picture unless their own sheet overrides it.
const char kFrameStyle[] = "QWidget{\nborder:4px solid white;\nborder-radius:5px;\nbackground-color:gray;\n"
                           "border-image:url(:/res/imgs/Bg.png);\n}";
const char kCloseImage[] = "close0.png";

} // namespace

void styleWindowChrome(QWidget *window, const windowChrome &c)
{
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, kWindowBackground);
    window->setPalette(pal);
    // Without this a child widget would not paint the palette's background colour.
    window->setAutoFillBackground(true);
    c.titleBar->setStyleSheet(QString::fromLatin1(kTitleBarStyle));
    c.title->setStyleSheet(QString::fromLatin1(kTextStyle));
    c.close->setCursor(Qt::PointingHandCursor);
    // A plain QWidget paints its style sheet only with this attribute.
    c.frame->setAttribute(Qt::WA_StyledBackground);
    c.frame->setStyleSheet(QString::fromLatin1(kFrameStyle));
}

void layoutWindowChrome(const windowChrome &c, int w, int h, const QRect &titleRect, int titleFontSize)
{
    c.titleBar->setGeometry(layoutRect(0, 0, w, kTitleBarHeight));
    c.title->setGeometry(layoutRect(titleRect.x(), titleRect.y(), titleRect.width(), titleRect.height()));
    captionfit::setDesignFont(c.title, scaledFont(titleFontSize, true));
    // At w = 800 the button spans 758 to 794, leaving 6 units to the right edge.
    const QRect close = layoutRect(w - kCloseRightOffset, kCloseTop, kCloseWidth, kCloseHeight);
    c.close->setGeometry(close);
    // The picture is requested at the size already laid out, so the rectangle must be computed
    // first.
    c.close->setPixmap(resPixmap(QString::fromLatin1(kCloseImage), close.size()));
    c.frame->setGeometry(layoutRect(kFrameLeft, kFrameTop, std::max(0, w - 2 * kFrameMargin),
                                    std::max(0, h - kFrameTop - kFrameMargin)));
}
