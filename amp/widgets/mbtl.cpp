#include "widgets/mbtl.h"

#include "layoutscale.h"
#include "widgets/restyle.h"

#include <QFont>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>

#include <algorithm>

const char *const mBTL::kStyleOff = "QLabel\n{\nborder-image:url(:/res/imgs/BTL0.png);\n\n}";
const char *const mBTL::kStyleOn = "QLabel\n{\nborder-image:url(:/res/imgs/BTL1.png);\n\n}";

namespace {

const char *const kCaption = "BTL";
const char *const kFontFamily = "Arial";
constexpr int kFontWeight = 75; // bold
constexpr int kDesignFontSize = 11;

} // namespace

mBTL::mBTL(QWidget *parent) : QLabel(parent)
{
    setText(QString::fromLatin1(kCaption));
    showState();
    setCursor(Qt::PointingHandCursor);
    // A fresh palette, not the parent's: the caption stays white on the images whatever the window uses.
    QPalette white;
    white.setBrush(QPalette::WindowText, QBrush(Qt::white));
    setPalette(white);
}

void mBTL::setChecked(bool checked)
{
    m_checked = checked;
    showState();
}

void mBTL::showState()
{
    restyle(this, QString::fromLatin1(m_checked ? kStyleOn : kStyleOff));
}

void mBTL::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_checked = !m_checked;
    showState();
    emit onclicked(m_index, m_checked);
}

void mBTL::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    QFont font(QString::fromLatin1(kFontFamily));
    font.setWeight(kFontWeight);
    // A collapsed main window scales the size to 0, which QFont refuses; 1 point is the smallest it takes.
    font.setPointSize(std::max(1, layoutFontSize(kDesignFontSize)));
    setFont(font);
}
