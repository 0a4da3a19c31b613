/*
 * Drags a frameless window by a strip along its top edge, and sizes, lays out and centres it on
 * show if it was built with a positive title row height. A press inside the strip stores the
 * pointer's offset from the window corner, moves apply that offset, and a release clears the drag.
 * Resizes keep the strip as wide as the window.
 */
#include "widgets/moveablewidget.h"

#include "layoutscale.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>

MoveableWidget::MoveableWidget() : QWidget(nullptr, Qt::FramelessWindowHint) {}

MoveableWidget::MoveableWidget(int titleRowHeight)
    : QWidget(nullptr, Qt::FramelessWindowHint), m_titleRowHeight(std::max(0, titleRowHeight))
{
}

void MoveableWidget::setDragStripHeight(int height)
{
    // The top goes first: QRect::setTop keeps the bottom edge and so changes the height, which the
    // next call then sets.
    m_dragRect.setTop(0);
    m_dragRect.setHeight(height);
}

QPoint MoveableWidget::centredPosition(const QRect &desktop, const QSize &window)
{
    // int division truncates toward zero, also for a window larger than the desktop.
    return QPoint((desktop.width() - window.width()) / 2, (desktop.height() - window.height()) / 2);
}

void MoveableWidget::centreOnDesktop()
{
    move(centredPosition(QApplication::desktop()->geometry(), size()));
}

QSize MoveableWidget::shownSize() const
{
    return QSize();
}

void MoveableWidget::layoutContent() {}

void MoveableWidget::prepareShown() {}

void MoveableWidget::fitToShownSize()
{
    const QSize shown = shownSize();
    // On a visible window this resize can already run layoutContent through resizeEvent, so
    // overrides must tolerate being run twice in a row.
    if (shown.isValid())
        resize(shown);
    // A hidden window gets its resize event only when it is shown; its children must fit now.
    layoutContent();
}

void MoveableWidget::placeAsShown()
{
    fitToShownSize();
    prepareShown();
    // Centring comes last because it uses the size left by the two steps before it.
    centreOnDesktop();
}

void MoveableWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (placesItself())
        placeAsShown();
}

void MoveableWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPos();
    qDebug("mousePressEvent global=(%d,%d) dragRect=(%d,%d %dx%d)", global.x(), global.y(), m_dragRect.x(),
           m_dragRect.y(), m_dragRect.width(), m_dragRect.height());
    if (event->button() != Qt::LeftButton || !m_dragRect.contains(event->pos()))
        return;
    qDebug("isDrag");
    const QPoint topLeft = geometry().topLeft();
    // With the window at x 400, a press at global x 500 stores 100; moving to 520 then puts the
    // window at 420.
    m_dragOffsetX = global.x() - topLeft.x();
    m_dragOffsetY = global.y() - topLeft.y();
    m_dragging = true;
}

void MoveableWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPoint global = event->globalPos();
    setGeometry(global.x() - m_dragOffsetX, global.y() - m_dragOffsetY, width(), height());
    event->accept();
}

void MoveableWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Any button ends a drag: a drag must never outlive the press that started it.
    m_dragging = false;
    event->accept();
}

void MoveableWidget::resizeEvent(QResizeEvent *event)
{
    if (!event)
        return;
    m_dragRect.setLeft(0);
    m_dragRect.setWidth(event->size().width());
    if (!placesItself())
        return;
    setDragStripHeight(int(layoutY(m_titleRowHeight)));
    layoutContent();
}
