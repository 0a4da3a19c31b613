/*
 * Tests three clickable label-like widgets, mLabel, mCheckBox and mBTL, through their onclicked
 * signal, their stored state and what they draw. The helpers build a widget of a given kind and
 * read its child labels, images and colours, so that the tests can compare them with the resources
 * and the layout scale. A click test shared by the three kinds runs from a data table, and the
 * other tests cover behaviour particular to one or two of them. The layout scale is global state
 * that some tests change, so it is put back after a test.
 */
#include "consoleresources.h"
#include "layoutscale.h"
#include "testfixture.h"
#include "widgets/mbtl.h"
#include "widgets/mcheckbox.h"
#include "widgets/mlabel.h"

#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// The same index and title go into makeWidget and into the arguments expected by click_data, so an
// emitted signal can be checked against what the widget was given.
constexpr int kIndex = 4;
const QString kTitle = QStringLiteral("Hi 5");

QLabel *boxLabel(mCheckBox &box)
{
    // The child is looked up by object name; findChild gives null when no child carries it, and
    // the helpers below use the result without a check.
    return box.findChild<QLabel *>(QString::fromLatin1(mCheckBox::kBoxLabelName));
}

QLabel *textLabel(mCheckBox &box)
{
    return box.findChild<QLabel *>(QString::fromLatin1(mCheckBox::kTextLabelName));
}

// The box image as the resources hold it, scaled to the box as the check box draws it.
QImage boxImage(bool checked, const QSize &size)
{
    const char *name = checked ? mCheckBox::kImageChecked : mCheckBox::kImageUnchecked;
    return resPixmap(QString::fromLatin1(name), size).toImage();
}

QImage shownImage(mCheckBox &box)
{
    // Converted to QImage because QPixmap has no equality operator, while two QImages compare by
    // content.
    return boxLabel(box)->pixmap(Qt::ReturnByValue).toImage();
}

QColor captionColour(mCheckBox &box, QPalette::ColorGroup group)
{
    return textLabel(box)->palette().color(group, QPalette::WindowText);
}

// Any kind other than the first two yields an mBTL. It is given no text, which is why its expected
// signal carries only the index and the state.
std::unique_ptr<QWidget> makeWidget(const QString &kind)
{
    if (kind == QLatin1String("mLabel")) {
        auto label = std::make_unique<mLabel>();
        label->setIndex(kIndex);
        label->setText(kTitle);
        return label;
    }
    if (kind == QLatin1String("mCheckBox")) {
        auto box = std::make_unique<mCheckBox>();
        box->setIndex(kIndex);
        box->setText(kTitle);
        return box;
    }
    auto btl = std::make_unique<mBTL>();
    btl->setIndex(kIndex);
    return btl;
}

// The three onclicked signals differ in their parameters, so the signal is found by name at run
// time. The search starts at methodOffset, which limits it to methods declared by the widget's own
// class. With no match the returned method is invalid, and the spy built on it fails the isValid
// check in click().
QMetaMethod onclickedSignal(const QObject *o)
{
    const QMetaObject *meta = o->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.methodType() == QMetaMethod::Signal && m.name() == "onclicked")
            return m;
    }
    return QMetaMethod();
}

// The check box's or the bridge toggle's state; a label has none.
bool checkedState(QWidget *w)
{
    if (auto *box = qobject_cast<mCheckBox *>(w))
        return box->isChecked();
    if (auto *btl = qobject_cast<mBTL *>(w))
        return btl->isChecked();
    return false;
}

} // namespace

// Qt Test runs the private slots in the order declared, a function with a _data partner once per
// row. cleanupTest stays outside that section, or it would run as a test itself.
class tst_togglewidgets : public sorvantiTestCase {
    Q_OBJECT
    void cleanupTest() override;

private slots:
    void initTestCase();

    void click_data();
    void click();
    void labelSlotEmitsLikeClick();
    void checkBoxQuickClicks_data();
    void checkBoxQuickClicks();
    void disabledCheckBox();
    void checkedSurvivesResize();
    void ownerRefreshIsSilent();
    void bridgeToggleLooks();
};

void tst_togglewidgets::initTestCase()
{
    initConsoleResources();
}

void tst_togglewidgets::cleanupTest()
{
    // Done here and not at the end of the tests that change the scale, because a failing QCOMPARE
    // returns from its test at once and would skip the reset.
    setLayoutSize(kDesignWidth, kDesignHeight);
}

void tst_togglewidgets::click_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("button");
    QTest::addColumn<QVariantList>("emitted"); // empty: nothing emitted, state unchanged

    const QStringList kinds{QStringLiteral("mLabel"), QStringLiteral("mCheckBox"), QStringLiteral("mBTL")};
    // Runs parallel to kinds: entry k holds what one left click on a new widget of kind k must
    // emit. For the check box that is 4, "Hi 5", true, the last being the state after the click.
    const QVariantList leftArgs[] = {{kIndex, kTitle}, {kIndex, kTitle, true}, {kIndex, true}};
    for (int k = 0; k < kinds.size(); ++k) {
        const QByteArray kind = kinds[k].toLatin1();
        QTest::addRow("%s left", kind.constData()) << kinds[k] << int(Qt::LeftButton) << leftArgs[k];
        QTest::addRow("%s right", kind.constData()) << kinds[k] << int(Qt::RightButton) << QVariantList();
        QTest::addRow("%s middle", kind.constData()) << kinds[k] << int(Qt::MiddleButton) << QVariantList();
    }
}

void tst_togglewidgets::click()
{
    QFETCH(QString, kind);
    QFETCH(int, button);
    QFETCH(QVariantList, emitted);

    std::unique_ptr<QWidget> w = makeWidget(kind);
    // mouseClick without a position hits the middle of the widget, here about (75, 13).
    w->resize(150, 26);
    QSignalSpy spy(w.get(), onclickedSignal(w.get()));
    QVERIFY(spy.isValid());

    QTest::mouseClick(w.get(), Qt::MouseButton(button));

    if (emitted.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        QVERIFY(!checkedState(w.get()));
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0), emitted);
        QCOMPARE(checkedState(w.get()), kind != QLatin1String("mLabel"));
    }
}

void tst_togglewidgets::labelSlotEmitsLikeClick()
{
    mLabel label;
    label.setIndex(2);
    label.setText(QStringLiteral("Close"));
    QPushButton other;
    connect(&other, &QPushButton::clicked, &label, &mLabel::clicked_slot);
    QSignalSpy spy(&label, &mLabel::onclicked);

    label.clicked_slot();
    // Routed through another widget, with the text the label shows at that moment.
    label.setText(QStringLiteral("Fermer"));
    other.click();
    QTest::mouseClick(&label, Qt::LeftButton);

    QCOMPARE(spy.count(), 3);
    // The first emission keeps "Close" although the text changed afterwards; the next two, through
    // the button and by mouse, must both carry "Fermer".
    QCOMPARE(spy.at(0), QVariantList({2, QStringLiteral("Close")}));
    QCOMPARE(spy.at(1), QVariantList({2, QStringLiteral("Fermer")}));
    QCOMPARE(spy.at(2), spy.at(1));
}

void tst_togglewidgets::checkBoxQuickClicks_data()
{
    QTest::addColumn<QString>("part");
    QTest::addRow("on the box") << QString::fromLatin1(mCheckBox::kBoxLabelName);
    QTest::addRow("on the caption") << QString::fromLatin1(mCheckBox::kTextLabelName);
}

void tst_togglewidgets::checkBoxQuickClicks()
{
    QFETCH(QString, part);

    mCheckBox box;
    box.setIndex(kIndex);
    box.setText(kTitle);
    box.resize(150, 26);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QLabel *target = box.findChild<QLabel *>(part);
    QVERIFY(target);
    QSignalSpy spy(&box, &mCheckBox::onclicked);

    // A double click arrives as press, release, double-click, release: the second click must count
    // too, and a press on either child label belongs to the check box.
    const QPoint at(2, 2);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at);

    // Two clicks cancel out: the first reports true, the second false, and the box must end up
    // drawn unticked.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0), QVariantList({kIndex, kTitle, true}));
    QCOMPARE(spy.at(1), QVariantList({kIndex, kTitle, false}));
    QVERIFY(!box.isChecked());
    QCOMPARE(shownImage(box), boxImage(false, boxLabel(box)->size()));
}

void tst_togglewidgets::disabledCheckBox()
{
    mCheckBox box;
    box.setText(kTitle);
    box.resize(150, 26);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy spy(&box, &mCheckBox::onclicked);

    box.setEnabled(false);
    QVERIFY(!box.isEnabled());
    // Qt picks the colour group by the widget's state and its window's activity, so a colour set
    // in one group alone would show only some of the time.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(captionColour(box, group), QColor(Qt::black));
    QTest::mouseClick(&box, Qt::LeftButton);
    QTest::mouseClick(textLabel(box), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!box.isChecked());

    box.setEnabled(true);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(captionColour(box, group), QColor(Qt::white));
    QTest::mouseClick(&box, Qt::LeftButton);
    // Exactly one signal and a ticked box show that the clicks made while disabled left nothing
    // behind.
    QCOMPARE(spy.count(), 1);
    QVERIFY(box.isChecked());
}

void tst_togglewidgets::checkedSurvivesResize()
{
    mCheckBox box;
    // The caption is expected at x 25 below: the box's width of 20 plus this offset of 5, in
    // design units.
    box.setTextOffset(5);
    box.setChecked(true);
    box.resize(150, 26);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    // Each new scale lays the box out again and must draw the ticked image at the new box size.
    for (const QSize &window : {QSize(1366, 768), QSize(3840, 2160)}) {
        setLayoutSize(window.width(), window.height());
        // setLayoutSize is not told about the box, and Qt sends no resize event for an unchanged
        // size. Widening by 10, from 150 to 160 and then 170, makes sure one arrives under the new
        // scale.
        box.resize(box.width() + 10, box.height());

        const QRect boxRect = layoutRect(0, 3, 20, 20);
        QCOMPARE(boxLabel(box)->geometry(), boxRect);
        QCOMPARE(textLabel(box)->geometry(), layoutRect(25, 0, 130, 22));
        QCOMPARE(textLabel(box)->font().pointSize(), layoutFontSize(13));
        QCOMPARE(textLabel(box)->font().family(), QStringLiteral("Arial"));
        QCOMPARE(textLabel(box)->font().weight(), 60);

        const QImage ticked = boxImage(true, boxRect.size());
        // Two null images compare equal, so without this check a missing resource could let the
        // last comparison pass. The next check does the same for ticked and unticked images that
        // look alike.
        QVERIFY2(!ticked.isNull(), "the ticked box image is missing from the resources");
        QVERIFY(ticked != boxImage(false, boxRect.size()));
        QCOMPARE(shownImage(box), ticked);
    }
}

void tst_togglewidgets::ownerRefreshIsSilent()
{
    mCheckBox box;
    mBTL btl;
    QSignalSpy boxSpy(&box, &mCheckBox::onclicked);
    QSignalSpy btlSpy(&btl, &mBTL::onclicked);

    // The spies are already listening here. Their counts are read after one click each, so a count
    // of 1 proves that setChecked emitted nothing.
    box.setChecked(true);
    btl.setChecked(true);
    QVERIFY(box.isChecked());
    QCOMPARE(btl.styleSheet(), QString::fromLatin1(mBTL::kStyleOn));
    // The next click starts from the refreshed state.
    QTest::mouseClick(&box, Qt::LeftButton);
    QTest::mouseClick(&btl, Qt::LeftButton);

    QCOMPARE(boxSpy.count(), 1);
    // The state is argument 2 for the check box, after index and text, but argument 1 for the
    // toggle, which sends no text.
    QCOMPARE(boxSpy.at(0).at(2).toBool(), false);
    QCOMPARE(btlSpy.count(), 1);
    QCOMPARE(btlSpy.at(0).at(1).toBool(), false);
    QCOMPARE(btl.styleSheet(), QString::fromLatin1(mBTL::kStyleOff));
}

void tst_togglewidgets::bridgeToggleLooks()
{
    mBTL btl;
    QCOMPARE(btl.text(), QStringLiteral("BTL"));
    // Written out in full so that an altered style constant fails here; ownerRefreshIsSilent
    // compares with the constants and would follow the change.
    QCOMPARE(btl.styleSheet(), QStringLiteral("QLabel\n{\nborder-image:url(:/res/imgs/BTL0.png);\n\n}"));
    QCOMPARE(btl.cursor().shape(), Qt::PointingHandCursor);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(btl.palette().color(group, QPalette::WindowText), QColor(Qt::white));

    QTest::mouseClick(&btl, Qt::LeftButton);
    QCOMPARE(btl.styleSheet(), QStringLiteral("QLabel\n{\nborder-image:url(:/res/imgs/BTL1.png);\n\n}"));

    // Both border images must resolve, or the toggle shows nothing.
    QVERIFY(!resPixmap(QStringLiteral("BTL0.png")).isNull());
    QVERIFY(!resPixmap(QStringLiteral("BTL1.png")).isNull());

    // The scale is set before the resize and show, so the toggle is laid out under the same scale
    // that layoutFontSize(11) uses in the last check.
    setLayoutSize(1366, 768);
    btl.resize(69, 23);
    btl.show();
    QVERIFY(QTest::qWaitForWindowExposed(&btl));
    QCOMPARE(btl.font().family(), QStringLiteral("Arial"));
    QCOMPARE(btl.font().weight(), 75);
    QCOMPARE(btl.font().pointSize(), layoutFontSize(11));
}

SORVANTI_TEST_MAIN(tst_togglewidgets)
#include "tst_togglewidgets.moc"
