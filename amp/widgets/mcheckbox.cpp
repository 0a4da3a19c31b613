#include "widgets/mcheckbox.h"

#include "layoutscale.h"
#include "widgets/captionfit.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>

#include <algorithm>

const char *const mCheckBox::kImageUnchecked = "checkbox0.png";
const char *const mCheckBox::kImageChecked = "checkbox1.png";
const char *const mCheckBox::kBoxLabelName = "checkboxImage";
const char *const mCheckBox::kTextLabelName = "checkboxText";

namespace {

// Design-pixel layout on the 1920 x 1080 canvas.
constexpr int kBoxX = 0;
constexpr int kBoxY = 3;
constexpr int kBoxSize = 20;
constexpr int kTextX = kBoxSize; // plus the text offset
constexpr int kTextY = 0;
constexpr int kTextWidth = 130;
constexpr int kTextHeight = 22;

const char *const kFontFamily = "Arial";
constexpr int kFontWeight = 60;
constexpr int kDesignFontSize = 13;

} // namespace

mCheckBox::mCheckBox(QWidget *parent)
    : QWidget(parent), m_boxLabel(new QLabel(this)), m_textLabel(new QLabel(this))
{
    m_boxLabel->setObjectName(QString::fromLatin1(kBoxLabelName));
    m_textLabel->setObjectName(QString::fromLatin1(kTextLabelName));
    m_textLabel->setAlignment(Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
}

void mCheckBox::setText(const QString &title)
{
    m_title = title;
    captionfit::setCaption(m_textLabel, title);
}

void mCheckBox::setFont(const QFont &font)
{
    QWidget::setFont(font);
    captionfit::setDesignFont(m_textLabel, font);
}

void mCheckBox::setTextColor(const QColor &color)
{
    QPalette palette = this->palette();
    palette.setBrush(QPalette::WindowText, QBrush(color));
    m_textLabel->setPalette(palette);
}

void mCheckBox::setEnabled(bool enabled)
{
    setTextColor(enabled ? Qt::white : Qt::black);
    QWidget::setEnabled(enabled);
}

void mCheckBox::setChecked(bool checked)
{
    m_checked = checked;
    showBoxImage();
}

void mCheckBox::setTextOffset(int offset)
{
    m_textOffset = offset;
    m_textLabel->setGeometry(textRect());
    // The caption's room ends at the box's right edge, wherever the caption starts.
    captionfit::refit(m_textLabel);
}

QRect mCheckBox::textRect() const
{
    return layoutRect(m_textOffset + kTextX, kTextY, kTextWidth, kTextHeight);
}

void mCheckBox::showBoxImage()
{
    // Until the images are in the resources the pixmap is null and the box simply shows nothing.
    const QString name = QString::fromLatin1(m_checked ? kImageChecked : kImageUnchecked);
    m_boxLabel->setPixmap(resPixmap(name, m_boxLabel->size()));
}

void mCheckBox::layoutChildren()
{
    m_boxLabel->setGeometry(layoutRect(kBoxX, kBoxY, kBoxSize, kBoxSize));
    m_textLabel->setGeometry(textRect());
    QFont font(QString::fromLatin1(kFontFamily));
    font.setWeight(kFontWeight);
    // A collapsed main window scales the size to 0, which QFont refuses; 1 point is the smallest it takes.
    font.setPointSize(std::max(1, layoutFontSize(kDesignFontSize)));
    // The caption runs past a narrow box; setting its font fits it to what the box leaves it.
    captionfit::setDesignFont(m_textLabel, font);
    // The image is scaled to the box, so a new box size needs it drawn again.
    showBoxImage();
}

void mCheckBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void mCheckBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    qDebug("mCheckBox:mousePressEvent");
    m_checked = !m_checked;
    showBoxImage();
    emit onclicked(m_index, m_title, m_checked);
}
