#include "layoutscale.h"
#include "testfixture.h"
#include "widgets/moveablewidget.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QtTest>

namespace {

const QRect kStartGeometry(100, 100, 300, 200);

// Resize handling is protected; windows built on the base reach it the same way.
class probeWindow : public MoveableWidget {
public:
    using MoveableWidget::resizeEvent;
};

// A window that places itself. Its one child fills it, so the child shows where the last layout put
// things; what the child looked like when the show prepared the window is kept as well.
class placedWindow : public MoveableWidget {
public:
    explicit placedWindow(const QSize &shown) : MoveableWidget(kTitleRowHeight), m_shown(shown) {}

    QWidget *content() const { return m_content; }
    QRect contentWhenPrepared() const { return m_prepared; }

protected:
    QSize shownSize() const override { return m_shown; }
    void layoutContent() override { m_content->setGeometry(rect()); }
    void prepareShown() override { m_prepared = m_content->geometry(); }

private:
    QSize m_shown;
    QWidget *m_content = new QWidget(this);
    QRect m_prepared;
};

// QTest's widget mouse move only moves the cursor, which reaches no widget without a held button the
// platform knows of; a drag is tested with the move the window would get from the desktop.
void sendMove(QWidget *w, const QPoint &global)
{
    QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// QTest reads a press at (0, 0) as "the widget's centre"; the strip's corner needs an exact press.
void sendPress(QWidget *w, Qt::MouseButton button, const QPoint &local)
{
    QMouseEvent press(QEvent::MouseButtonPress, local, w->mapToGlobal(local), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

} // namespace

class tst_moveablewidget : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void framelessTopLevel();
    void noDragBeforeFirstResize();
    void pressStartsDrag_data();
    void pressStartsDrag();
    void anyReleaseEndsDrag_data();
    void anyReleaseEndsDrag();
    void stripFollowsResize();
    void centreOnDesktop_data();
    void centreOnDesktop();
    void placedWindowOnShow_data();
    void placedWindowOnShow();
    void placedWindowFollowsResize();

private:
    static void showAt(MoveableWidget &w, const QRect &geometry);
};

void tst_moveablewidget::showAt(MoveableWidget &w, const QRect &geometry)
{
    w.setGeometry(geometry);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.geometry(), geometry);
}

void tst_moveablewidget::framelessTopLevel()
{
    MoveableWidget w;
    QVERIFY(w.isWindow());
    QVERIFY(w.parentWidget() == nullptr);
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w.dragStrip(), QRect(0, 0, 0, MoveableWidget::kDefaultDragStripHeight));
}

void tst_moveablewidget::noDragBeforeFirstResize()
{
    // Never shown, so never resized: the strip has no width and even its corner does not drag.
    MoveableWidget w;
    w.move(kStartGeometry.topLeft());
    sendPress(&w, Qt::LeftButton, QPoint(0, 0));
    QVERIFY(!w.isDragging());
    sendMove(&w, kStartGeometry.topLeft() + QPoint(40, 40));
    QCOMPARE(w.pos(), kStartGeometry.topLeft());
}

void tst_moveablewidget::pressStartsDrag_data()
{
    QTest::addColumn<int>("stripHeight"); // 0: the default
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("drags");

    const int left = int(Qt::LeftButton);
    QTest::addRow("top-left corner") << 0 << left << QPoint(0, 0) << true;
    QTest::addRow("bottom row of default strip") << 0 << left << QPoint(150, 29) << true;
    QTest::addRow("right edge") << 0 << left << QPoint(299, 10) << true;
    QTest::addRow("one row below default strip") << 0 << left << QPoint(150, 30) << false;
    QTest::addRow("body of the window") << 0 << left << QPoint(150, 120) << false;
    QTest::addRow("bottom row of 36 strip") << 36 << left << QPoint(10, 35) << true;
    QTest::addRow("one row below 36 strip") << 36 << left << QPoint(10, 36) << false;
    QTest::addRow("right button in strip") << 0 << int(Qt::RightButton) << QPoint(10, 10) << false;
    QTest::addRow("middle button in strip") << 0 << int(Qt::MiddleButton) << QPoint(10, 10) << false;
}

void tst_moveablewidget::pressStartsDrag()
{
    QFETCH(int, stripHeight);
    QFETCH(int, button);
    QFETCH(QPoint, press);
    QFETCH(bool, drags);

    MoveableWidget w;
    showAt(w, kStartGeometry);
    if (stripHeight > 0)
        w.setDragStripHeight(stripHeight);

    sendPress(&w, Qt::MouseButton(button), press);
    QCOMPARE(w.isDragging(), drags);

    // The window follows the pointer keeping the grab point under it, and keeps its size.
    const QPoint pointer = w.mapToGlobal(press) + QPoint(57, -23);
    sendMove(&w, pointer);
    const QRect expected = drags ? kStartGeometry.translated(57, -23) : kStartGeometry;
    QCOMPARE(w.geometry(), expected);
    QCOMPARE(w.pos(), expected.topLeft());

    // A second move continues from the same grab point.
    sendMove(&w, pointer + QPoint(-200, 300));
    QCOMPARE(w.geometry(), drags ? expected.translated(-200, 300) : kStartGeometry);
}

void tst_moveablewidget::anyReleaseEndsDrag_data()
{
    QTest::addColumn<int>("button");
    QTest::addRow("left") << int(Qt::LeftButton);
    QTest::addRow("right") << int(Qt::RightButton);
    QTest::addRow("middle") << int(Qt::MiddleButton);
}

void tst_moveablewidget::anyReleaseEndsDrag()
{
    QFETCH(int, button);

    MoveableWidget w;
    showAt(w, kStartGeometry);
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    sendMove(&w, QPoint(130, 120));
    QCOMPARE(w.pos(), QPoint(110, 110));

    QTest::mouseRelease(&w, Qt::MouseButton(button), Qt::NoModifier, QPoint(20, 10));
    QVERIFY(!w.isDragging());
    sendMove(&w, QPoint(400, 400));
    QCOMPARE(w.pos(), QPoint(110, 110));
}

void tst_moveablewidget::stripFollowsResize()
{
    probeWindow w;
    w.resize(420, 240);
    w.setDragStripHeight(36);
    QCOMPARE(w.dragStrip(), QRect(0, 0, 0, 36)); // not shown yet: no resize event delivered
    showAt(w, QRect(50, 60, 420, 240));
    QCOMPARE(w.dragStrip(), QRect(0, 0, 420, 36));

    w.resize(333, 240);
    QCOMPARE(w.dragStrip(), QRect(0, 0, 333, 36));

    // A window's own resize handling may call the base without an event; the strip stays.
    w.resizeEvent(nullptr);
    QCOMPARE(w.dragStrip(), QRect(0, 0, 333, 36));
    QResizeEvent event(QSize(500, 240), QSize(333, 240));
    w.resizeEvent(&event);
    QCOMPARE(w.dragStrip(), QRect(0, 0, 500, 36));
}

void tst_moveablewidget::centreOnDesktop_data()
{
    QTest::addColumn<QSize>("window");

    QTest::addRow("even differences") << QSize(200, 100);
    QTest::addRow("odd differences truncate") << QSize(201, 99);
    QTest::addRow("desktop size") << QApplication::desktop()->geometry().size();
    QTest::addRow("wider and taller than the desktop")
        << QApplication::desktop()->geometry().size() + QSize(201, 3);
}

void tst_moveablewidget::centreOnDesktop()
{
    QFETCH(QSize, window);

    const QRect desktop = QApplication::desktop()->geometry();
    // Integer division truncates toward zero: a window 201 wider than the desktop sits at -100, not -101.
    const QPoint expected((desktop.width() - window.width()) / 2, (desktop.height() - window.height()) / 2);
    QCOMPARE(MoveableWidget::centredPosition(desktop, window), expected);

    MoveableWidget w;
    showAt(w, QRect(QPoint(7, 9), window));
    w.centreOnDesktop();
    QCOMPARE(w.geometry(), QRect(expected, window));
}

void tst_moveablewidget::placedWindowOnShow_data()
{
    QTest::addColumn<QSize>("shown"); // invalid: the window keeps the size it was given
    QTest::addColumn<QSize>("expected");

    QTest::addRow("takes its own size") << QSize(400, 300) << QSize(400, 300);
    QTest::addRow("keeps the size it was given") << QSize() << kStartGeometry.size();
}

void tst_moveablewidget::placedWindowOnShow()
{
    QFETCH(QSize, shown);
    QFETCH(QSize, expected);

    const QRect desktop = QApplication::desktop()->geometry();
    const QRect placed(MoveableWidget::centredPosition(desktop, expected), expected);
    placedWindow w(shown);
    w.setGeometry(kStartGeometry);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.geometry(), placed);
    // Laid out at the size it shows with, and prepared only after that layout.
    QCOMPARE(w.content()->geometry(), QRect(QPoint(), expected));
    QCOMPARE(w.contentWhenPrepared(), QRect(QPoint(), expected));
    QCOMPARE(w.dragStrip(), QRect(0, 0, expected.width(), int(layoutY(MoveableWidget::kTitleRowHeight))));

    // Every show places the window again, wherever it was dragged to in between.
    w.hide();
    w.move(placed.topLeft() + QPoint(77, 55));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.geometry(), placed);
}

void tst_moveablewidget::placedWindowFollowsResize()
{
    placedWindow w(QSize(400, 300));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    w.resize(333, 222);
    QCOMPARE(w.content()->geometry(), QRect(0, 0, 333, 222));
    QCOMPARE(w.dragStrip(), QRect(0, 0, 333, int(layoutY(MoveableWidget::kTitleRowHeight))));
}

SORVANTI_TEST_MAIN(tst_moveablewidget)
#include "tst_moveablewidget.moc"
