// The one helper that fits every caption to its box: the design font while the caption fits, a smaller
// one down to 60 % of it, and only beyond that an elided caption with the whole one as tooltip. Each
// case also widens the box again, as a window grows, and must find the design look back.

#include "widgets/captionfit.h"

#include "testfixture.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolTip>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

enum Kind { Label, Button, CheckBox };
enum Outcome { Kept, Shrunk, Elided };

const QChar kEllipsis(0x2026);
constexpr int kDesignPixels = 20;
constexpr double kDesignPoints = 15.0;
constexpr int kBoxHeight = 40;
constexpr int kSmallestPixels = 12; // 60 % of kDesignPixels

const QString kLongCaption = QStringLiteral("Общая громкость");

std::unique_ptr<QWidget> newWidget(int kind)
{
    switch (kind) {
    case Button:
        return std::make_unique<QPushButton>();
    case CheckBox:
        return std::make_unique<QCheckBox>();
    default:
        return std::make_unique<QLabel>();
    }
}

QFont designFont(bool pixels)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    if (pixels)
        font.setPixelSize(kDesignPixels);
    else
        font.setPointSizeF(kDesignPoints);
    return font;
}

double sizeOf(const QFont &font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

QString shownText(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    return qobject_cast<const QAbstractButton *>(w)->text();
}

// Sizes w so that its caption has `room` pixels.
void giveRoom(QWidget *w, int room)
{
    w->resize(room + kBoxHeight, kBoxHeight);
    const int frame = w->width() - captionfit::room(w);
    w->resize(room + frame, kBoxHeight);
}

} // namespace

class tst_captionfit : public sorvantiTestCase {
    Q_OBJECT

private slots:
    void fitsTheBox_data();
    void fitsTheBox();
    void comboBoxFitsTheChosenItem();
    void tooltipKeepsItsColours();
};

void tst_captionfit::fitsTheBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("pixels");
    QTest::addColumn<double>("share"); // of the room the caption takes in its design font
    QTest::addColumn<int>("outcome");

    const struct {
        const char *name;
        int kind;
    } kinds[] = {{"label", Label}, {"button", Button}, {"check box", CheckBox}};
    for (const auto &k : kinds) {
        for (bool pixels : {true, false}) {
            const char *unit = pixels ? "px" : "pt";
            QTest::addRow("%s %s, room to spare", k.name, unit) << k.kind << pixels << 0.8 << int(Kept);
            QTest::addRow("%s %s, exactly its width", k.name, unit) << k.kind << pixels << 1.0 << int(Kept);
            QTest::addRow("%s %s, a little too wide", k.name, unit)
                << k.kind << pixels << 1.05 << int(Shrunk);
            QTest::addRow("%s %s, a third too wide", k.name, unit) << k.kind << pixels << 1.35 << int(Shrunk);
            QTest::addRow("%s %s, twice too wide", k.name, unit) << k.kind << pixels << 2.0 << int(Elided);
        }
    }
}

void tst_captionfit::fitsTheBox()
{
    QFETCH(int, kind);
    QFETCH(bool, pixels);
    QFETCH(double, share);
    QFETCH(int, outcome);

    const std::unique_ptr<QWidget> w = newWidget(kind);
    w->show(); // a hidden widget hears of a new size only when shown
    const QFont design = designFont(pixels);
    const int designWidth = QFontMetrics(design, w.get()).horizontalAdvance(kLongCaption);
    const int room = int(std::ceil(designWidth / share));
    giveRoom(w.get(), room);
    QCOMPARE(captionfit::room(w.get()), room);
    captionfit::setCaption(w.get(), kLongCaption, design);

    const QFont shown = w->font();
    const QString text = shownText(w.get());
    QCOMPARE(captionfit::caption(w.get()), kLongCaption);
    QVERIFY2(QFontMetrics(shown, w.get()).horizontalAdvance(text) <= room, qPrintable(text));
    switch (outcome) {
    case Kept:
        QCOMPARE(shown.toString(), design.toString());
        QCOMPARE(text, kLongCaption);
        QVERIFY(w->toolTip().isEmpty());
        break;
    case Shrunk: {
        QVERIFY(sizeOf(shown) < sizeOf(design));
        QVERIFY(sizeOf(shown) >= sizeOf(design) * captionfit::kSmallestShare);
        QCOMPARE(text, kLongCaption);
        QVERIFY(w->toolTip().isEmpty());
        // No smaller than it has to be: the next size up no longer fits.
        QFont larger = shown;
        if (pixels)
            larger.setPixelSize(shown.pixelSize() + 1);
        else
            larger.setPointSizeF(shown.pointSizeF() + 0.5);
        QVERIFY(QFontMetrics(larger, w.get()).horizontalAdvance(kLongCaption) > room);
        break;
    }
    case Elided:
        if (pixels)
            QCOMPARE(shown.pixelSize(), kSmallestPixels);
        else
            QCOMPARE(shown.pointSizeF(), kDesignPoints * captionfit::kSmallestShare);
        QVERIFY2(text.endsWith(kEllipsis), qPrintable(text));
        QCOMPARE(w->toolTip(), kLongCaption);
        break;
    }

    // The window grows again: the caption is whole, in its design font, and its tooltip goes.
    giveRoom(w.get(), designWidth);
    QCOMPARE(w->font().toString(), design.toString());
    QCOMPARE(shownText(w.get()), kLongCaption);
    QVERIFY(w->toolTip().isEmpty());
}

void tst_captionfit::comboBoxFitsTheChosenItem()
{
    QComboBox box;
    box.show();
    const QFont design = designFont(true);
    const QString shortItem = QStringLiteral("Hi");
    box.setFont(design);
    giveRoom(&box, QFontMetrics(design, &box).horizontalAdvance(kLongCaption) / 3);
    captionfit::setItems(&box, {shortItem, kLongCaption});
    QCOMPARE(box.currentIndex(), 0);
    QCOMPARE(box.font().toString(), design.toString());
    QVERIFY(box.toolTip().isEmpty());

    // The user picks the long item: only the closed box shows it elided; the list keeps the whole words.
    box.setCurrentIndex(1);
    QCOMPARE(box.font().pixelSize(), kSmallestPixels);
    QVERIFY2(box.currentText().endsWith(kEllipsis), qPrintable(box.currentText()));
    QCOMPARE(box.toolTip(), kLongCaption);
    QCOMPARE(box.itemData(0, Qt::FontRole).value<QFont>().toString(), design.toString());
    QVERIFY(box.view()->parentWidget()->minimumWidth() >
            QFontMetrics(design, &box).horizontalAdvance(kLongCaption));
    QCOMPARE(captionfit::itemCaption(&box, 1), kLongCaption);
    QCOMPARE(captionfit::findItem(&box, kLongCaption), 1);

    // The owner shows the short one again, with the box's signals blocked.
    {
        const QSignalBlocker blocker(&box);
        captionfit::setCurrentItem(&box, 0);
    }
    QCOMPARE(box.font().toString(), design.toString());
    QCOMPARE(box.itemText(1), kLongCaption);
    QVERIFY(box.toolTip().isEmpty());

    // New words for the items (another language) keep the choice and fit it.
    captionfit::setItems(&box, {kLongCaption, shortItem});
    QCOMPARE(box.currentIndex(), 0);
    QCOMPARE(box.toolTip(), kLongCaption);
}

// Captions are coloured by their owners' style sheets without a selector, which would also colour a
// tooltip shown for them: white words on the tooltip's pale ground.
void tst_captionfit::tooltipKeepsItsColours()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("color:white;"));
    auto *label = new QLabel(&window);
    label->setGeometry(0, 0, kBoxHeight, kBoxHeight);
    window.resize(kBoxHeight, kBoxHeight);
    window.show();
    captionfit::setCaption(label, kLongCaption, designFont(true));
    QCOMPARE(label->toolTip(), kLongCaption);

    QHelpEvent help(QEvent::ToolTip, label->rect().center(), label->mapToGlobal(label->rect().center()));
    QApplication::sendEvent(label, &help);
    QTRY_COMPARE(QToolTip::text(), kLongCaption);
    QWidget *tip = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    QVERIFY(tip);
    QCOMPARE(tip->palette().color(tip->foregroundRole()), QToolTip::palette().color(QPalette::ToolTipText));
    QToolTip::hideText();
}

SORVANTI_TEST_MAIN(tst_captionfit)
#include "tst_captionfit.moc"
