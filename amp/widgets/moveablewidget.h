#pragma once

// The base of every secondary window: a top-level widget without a system frame that the user drags by
// a strip along its top edge, where each window draws its own title row.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class QMouseEvent;
class QResizeEvent;

class MoveableWidget : public QWidget {
    Q_OBJECT
public:
    // The strip's height until a window sets the height of its own title row.
    static constexpr int kDefaultDragStripHeight = 30;

    // Always a window of its own: the secondary windows live beside the main window, not inside it.
    MoveableWidget();

    // The strip keeps its top at 0 and takes `height`; windows call this from their resize handling.
    void setDragStripHeight(int height);
    QRect dragStrip() const { return m_dragRect; }
    bool isDragging() const { return m_dragging; }

    // Moves the window to the middle of the whole desktop.
    void centreOnDesktop();
    // Where centreOnDesktop puts a window of `window` size on `desktop`: the halves of the differences,
    // truncated toward zero.
    static QPoint centredPosition(const QRect &desktop, const QSize &window);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // Keeps the strip as wide as the window. Subclasses pass their own resize event on; a call without
    // an event leaves the strip as it is.
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_dragOffsetX = 0;
    int m_dragOffsetY = 0;
    bool m_dragging = false;
    // Zero wide until the first resize, so no press drags a window that has never been laid out.
    QRect m_dragRect{0, 0, 0, kDefaultDragStripHeight};
};
