/*
 * Checks how a 1920x1080 design maps onto the current window size and back, and how images scaled
 * to a size are cached. The layout functions take no object, so the size set by setLayoutSize is
 * shared state that outlives a test; cleanupTest puts the design size back. Each row of
 * scaling_data gives a window, a design rectangle and a font size, and scaling compares what the
 * layout functions make of them.
 */
#include "layoutscale.h"
#include "testfixture.h"

#include <QPixmapCache>
#include <QtTest>

class tst_layoutscale : public sorvantiTestCase {
    Q_OBJECT
    void cleanupTest() override;

private slots:
    void startsAtDesignSize(); // before any size is set, so it runs first

    void scaling_data();
    void scaling();
    void designRoundTrip();
    void collapsedWindowKeepsScale();
    void missingImageIsNull();
    void scaledCopiesAreFew();
};

void tst_layoutscale::startsAtDesignSize()
{
    QCOMPARE(layoutWidth(), 1920.0f);
    QCOMPARE(layoutHeight(), 1080.0f);
    QCOMPARE(layoutRect(9, 45, 1700, 280), QRect(9, 45, 1700, 280));
}

void tst_layoutscale::cleanupTest()
{
    // This sets the design size explicitly, so startsAtDesignSize can tell the initial value only
    // while nothing has run before it.
    setLayoutSize(kDesignWidth, kDesignHeight);
}

void tst_layoutscale::scaling_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("design");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<int>("font");
    QTest::addColumn<int>("expectedFont");

    QTest::addRow("design size is identity")
        << QSize(1920, 1080) << QRect(9, 45, 1700, 280) << QRect(9, 45, 1700, 280) << 16 << 16;
    // 1700 * 1366 / 1920 is about 1209.5 and gives 1209. 45 * 768 / 1080 is exactly 32, so a
    // product landing just below it would truncate to 31.
    QTest::addRow("1366x768 truncates")
        << QSize(1366, 768) << QRect(9, 45, 1700, 280) << QRect(6, 32, 1209, 199) << 16 << 11;
    QTest::addRow("double size") << QSize(3840, 2160) << QRect(1, 1, 959, 539) << QRect(2, 2, 1918, 1078)
                                 << 16 << 32;
    // Wide and flat: the font follows the tighter height.
    QTest::addRow("font takes the smaller factor")
        << QSize(2560, 540) << QRect(0, 0, 1920, 1080) << QRect(0, 0, 2560, 540) << 20 << 10;
    // This row tells truncation from rounding: 3 * 1001 / 1920 is 1.56 and 9 * 563 / 1080 is 4.69,
    // which rounding would turn into 2 and 5.
    QTest::addRow("odd size") << QSize(1001, 563) << QRect(1919, 1079, 3, 3) << QRect(1000, 562, 1, 1) << 9
                              << 4;
}

void tst_layoutscale::scaling()
{
    QFETCH(QSize, window);
    QFETCH(QRect, design);
    QFETCH(QRect, expected);
    QFETCH(int, font);
    QFETCH(int, expectedFont);

    setLayoutSize(window.width(), window.height());
    QCOMPARE(layoutRect(design.x(), design.y(), design.width(), design.height()), expected);
    QCOMPARE(layoutFontSize(font), expectedFont);
}

void tst_layoutscale::designRoundTrip()
{
    setLayoutSize(1366, 768);
    QCOMPARE(layoutX(1920), 1366.0);
    QCOMPARE(layoutY(1080), 768.0);
    QCOMPARE(designX(1366), 1920.0);
    QCOMPARE(designY(768), 1080.0);
    // A mouse position mapped back lands where the design put it.
    QCOMPARE(designX(layoutX(137.0)), 137.0);
    // 451 lands at about 320.7 in the window. The fraction has to survive, since a truncated 320
    // would map back to 450.
    QCOMPARE(designY(layoutY(451.0)), 451.0);
}

void tst_layoutscale::collapsedWindowKeepsScale()
{
    setLayoutSize(1366, 768);
    setLayoutSize(0, 0);
    // One bad side rejects the whole size: the usable height of 700 is not taken either, and
    // 1366x768 stays. A zero scale would leave designX and designY dividing by zero.
    setLayoutSize(-5, 700);
    QCOMPARE(layoutWidth(), 1366.0f);
    QCOMPARE(layoutHeight(), 768.0f);
    QVERIFY(qIsFinite(designX(100)));
    QVERIFY(qIsFinite(designY(100)));
}

void tst_layoutscale::missingImageIsNull()
{
    QVERIFY(resPixmap(QStringLiteral("no-such-image.png")).isNull());
    // Asking for a size must not turn a missing image into a blank 40x20 one.
    QVERIFY(resPixmap(QStringLiteral("no-such-image.png"), QSize(40, 20)).isNull());
}

void tst_layoutscale::scaledCopiesAreFew()
{
    // A window dragged through many sizes: only the latest few scaled backgrounds stay in memory, and
    // asking again for one of them finds it rather than scaling anew.
    const QString name = QStringLiteral("Bg.png");
    // The pixmap cache is shared by the whole process, so entries from earlier tests must go
    // first.
    QPixmapCache::clear();
    const int sizes = 3 * kScaledCopiesKept;
    for (int i = 0; i < sizes; ++i)
        QVERIFY(!resPixmap(name, QSize(300 + i, 200)).isNull());
    QPixmap found;
    for (int i = 0; i < sizes; ++i) {
        const bool kept = QPixmapCache::find(scaledPixmapKey(name, QSize(300 + i, 200)), &found);
        // Checks both directions: old copies are gone and the latest remain. With a limit of 4,
        // for example, 12 sizes are requested and only i = 8 to 11 are found.
        QCOMPARE(kept, i >= sizes - kScaledCopiesKept);
    }
    const QPixmap again = resPixmap(name, QSize(300 + sizes - 1, 200));
    QVERIFY(QPixmapCache::find(scaledPixmapKey(name, QSize(300 + sizes - 1, 200)), &found));
    // Equal cache keys mean both pixmaps share the same data, so the second request did not scale
    // again.
    QCOMPARE(again.cacheKey(), found.cacheKey());
}

SORVANTI_TEST_MAIN(tst_layoutscale)
#include "tst_layoutscale.moc"
