#include "aboutform.h"

#include "languagetables.h"
#include "layoutscale.h"
#include "usbctrl/deviceinfo.h"
#include "widgets/captionfit.h"
#include "widgets/mlabel.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QResizeEvent>
#include <QTextBrowser>

#include <algorithm>

namespace {

// Design units (1920 x 1080 canvas).
constexpr int kDialogWidth = 739;
constexpr int kDialogHeight = 396;
// Wide enough for the longest caption of the three languages ("О программе").
const QRect kTitleRect(9, 2, 300, 29);
constexpr int kCloseRightOffset = 42;
constexpr int kCloseTop = 2;
const QSize kCloseSize(36, 20);
constexpr int kBodyTop = 30;
constexpr int kBodyHeightCut = 29;
const QRect kLogoRect(90, 80, 200, 210);
const QRect kTextRect(340, 80, 400, 400);
const QRect kOkRect(410, 290, 100, 40);
constexpr int kTitleStripHeight = 36;
constexpr int kFontSize = 16;
const char *const kFontFamily = "Arial";

const QColor kDialogBackground(16, 16, 16);
const QColor kTitleStripColour(99, 99, 99);
const char *const kTitleStyle = "color:white;";
// Scoped to the body by name: the logo, text and button keep their own looks.
const char *const kBodyName = "aboutBody";
const char *const kBodyStyle =
    "QWidget#aboutBody{background-color:gray;border:1px solid black;border-image:url(:/res/imgs/Bg.png);}";
const char *const kButtonStyle =
    "QPushButton{border-image:url(:/res/imgs/hui1.png);color:white;border-radius:2px;}"
    "QPushButton:pressed{border-image:url(:/res/imgs/lan.png);}";
const char *const kTextStyle = "QTextBrowser{background:transparent;border:none;color:rgb(240,240,240);}";
const char *const kLogoStyle = "border-image:url(:/res/imgs/sorvanti.png);";
const char *const kCloseImage = "close0.png";
const char *const kTitleKey = "about";
const char *const kOkKey = "about.ok";

QFont scaledFont(QFont::Weight weight)
{
    QFont font(QString::fromLatin1(kFontFamily));
    // A collapsed main window must not hand Qt a point size of 0.
    font.setPointSize(std::max(1, layoutFontSize(kFontSize)));
    font.setWeight(weight);
    return font;
}

QRect scaled(const QRect &design)
{
    return layoutRect(design.x(), design.y(), design.width(), design.height());
}

} // namespace

AboutForm::AboutForm()
    : m_close(new mLabel(this)), m_title(new mLabel(this)), m_body(new QWidget(this)),
      m_logo(new QLabel(this)), m_text(new QTextBrowser(this)), m_ok(new QPushButton(this))
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kDialogBackground);
    setPalette(pal);
    setAutoFillBackground(true);

    m_title->setStyleSheet(QString::fromLatin1(kTitleStyle));
    m_close->setCursor(Qt::PointingHandCursor);
    m_body->setObjectName(QString::fromLatin1(kBodyName));
    // A plain QWidget paints its style sheet only with this attribute.
    m_body->setAttribute(Qt::WA_StyledBackground);
    m_body->setStyleSheet(QString::fromLatin1(kBodyStyle));
    m_logo->setStyleSheet(QString::fromLatin1(kLogoStyle));
    m_text->setStyleSheet(QString::fromLatin1(kTextStyle));
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ok->setStyleSheet(QString::fromLatin1(kButtonStyle));
    // The body lies under everything; the title row stays above its upper edge.
    m_body->lower();

    connect(m_close, &mLabel::onclicked, this, &AboutForm::slot_onclose);
    connect(m_ok, &QPushButton::clicked, this, &AboutForm::slot_onOK);

    refreshText();
    // The main window gives the real place; this size only makes the dialog whole on its own.
    resize(int(layoutX(kDialogWidth)), int(layoutY(kDialogHeight)));
    layoutContent();
}

void AboutForm::refreshText()
{
    captionfit::setCaption(m_title, getLangText(QLatin1String(kTitleKey)));
    m_text->setPlainText(AboutText());
    captionfit::setCaption(m_ok, getLangText(QLatin1String(kOkKey)));
}

void AboutForm::retranslate()
{
    refreshText();
}

void AboutForm::slot_onclose(int, QString)
{
    close();
    qDebug("onclose");
}

void AboutForm::slot_onOK()
{
    close();
    qDebug("onclose");
}

void AboutForm::resizeEvent(QResizeEvent *)
{
    // The event does not go on to the base: the drag strip keeps its zero width, so the dialog stays
    // where the main window put it over its content.
    layoutContent();
}

void AboutForm::layoutContent()
{
    const int w = int(designX(width()));
    const int h = int(designY(height()));
    m_title->setGeometry(scaled(kTitleRect));
    captionfit::setDesignFont(m_title, scaledFont(QFont::Bold));
    const QRect close = layoutRect(w - kCloseRightOffset, kCloseTop, kCloseSize.width(), kCloseSize.height());
    m_close->setGeometry(close);
    m_close->setPixmap(resPixmap(QString::fromLatin1(kCloseImage), close.size()));
    m_body->setGeometry(layoutRect(0, kBodyTop, w, std::max(0, h - kBodyHeightCut)));
    m_logo->setGeometry(scaled(kLogoRect));
    m_text->setGeometry(scaled(kTextRect));
    m_text->setFont(scaledFont(QFont::Light));
    m_ok->setGeometry(scaled(kOkRect));
    captionfit::setDesignFont(m_ok, scaledFont(QFont::Light));
    setDragStripHeight(m_title->height() + 1);
}

void AboutForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width() - 1, int(layoutY(kTitleStripHeight))), kTitleStripColour);
}
