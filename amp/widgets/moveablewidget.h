#pragma once

// The base of every secondary window: a top-level widget without a system frame that the user drags by
// a strip along its top edge, where each window draws its own title row. A window that places itself
// also leaves to the base what every such window does: size itself, lay out and centre on each show,
// and lay out again on each resize.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class QMouseEvent;
class QResizeEvent;
class QShowEvent;

class MoveableWidget : public QWidget {
    Q_OBJECT
public:
    // The strip's height until a window sets the height of its own title row.
    static constexpr int kDefaultDragStripHeight = 30;
    // The title row of the secondary windows, in design units.
    static constexpr int kTitleRowHeight = 36;

    // Always a window of its own: the secondary windows live beside the main window, not inside it.
    // This one keeps the geometry it is given.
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
    // A window that places itself: every show runs placeAsShown(), and every resize makes the drag
    // strip as high as the title row of `titleRowHeight` design units and lays the window out again.
    explicit MoveableWidget(int titleRowHeight);

    // What differs between the windows that place themselves.
    // The size in pixels the window takes on every show; an invalid size (the default) keeps the size
    // it has.
    virtual QSize shownSize() const;
    // Places the children for the window's current size.
    virtual void layoutContent();
    // What a show adds after the layout, before the window is centred.
    virtual void prepareShown();

    // Sizes the window to shownSize() and lays it out, leaving it where it is.
    void fitToShownSize();
    // What every show does: fit, prepare, centre on the desktop. A window that changes what it shows
    // while open runs it again.
    void placeAsShown();

    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    // Keeps the strip as wide as the window. Subclasses pass their own resize event on; a call without
    // an event leaves the strip as it is.
    void resizeEvent(QResizeEvent *event) override;

private:
    bool placesItself() const { return m_titleRowHeight > 0; }

    int m_dragOffsetX = 0;
    int m_dragOffsetY = 0;
    bool m_dragging = false;
    // Zero wide until the first resize, so no press drags a window that has never been laid out.
    QRect m_dragRect{0, 0, 0, kDefaultDragStripHeight};
    // Design units; 0 for a window that does not place itself.
    int m_titleRowHeight = 0;
};
