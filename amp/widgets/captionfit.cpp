#include "widgets/captionfit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace captionfit {

namespace {

// What a fitted widget keeps of its caption, as properties of its own: they go when it goes.
const char kCaptionProperty[] = "captionfit.caption";
const char kItemsProperty[] = "captionfit.items";
const char kFontProperty[] = "captionfit.font";
const char kTipProperty[] = "captionfit.tip";
const char kWatchedProperty[] = "captionfit.watched";
const char kFollowsChoiceProperty[] = "captionfit.followsChoice";

constexpr int kSmallestFontPx = 1;
// Point sizes shrink in half points, pixel sizes in whole pixels.
constexpr double kPointStep = 0.5;
constexpr double kPixelStep = 1.0;
// QLineEdit keeps this many pixels free on each side of its text.
constexpr int kLineEditSideMargin = 2;

// Fits the caption again whenever a fitted widget changes its size, and shows the whole caption of an
// elided one.
class captionWatcher : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Resize)
            refit(w);
        if (event->type() == QEvent::ToolTip && w->property(kTipProperty).toBool()) {
            // A tooltip shown for the widget takes on its style sheet and those of its parents, and
            // captions are coloured there without a selector: white on the tooltip's pale ground. Shown
            // for no widget it keeps the tooltip's own colours; it still goes when the mouse leaves.
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), w->toolTip());
            return true;
        }
        return false;
    }
};

void watch(QWidget *w)
{
    if (w->property(kWatchedProperty).toBool())
        return;
    // Reachable until the process ends, like the widgets it serves.
    static captionWatcher *const watcher = new captionWatcher;
    w->installEventFilter(watcher);
    w->setProperty(kWatchedProperty, true);
}

QFont designFontOf(QWidget *w)
{
    const QVariant stored = w->property(kFontProperty);
    if (stored.isValid())
        return stored.value<QFont>();
    w->setProperty(kFontProperty, w->font());
    return w->font();
}

// Measuring a text shapes it, and the first measurement in a font loads that font; fitting captions
// spends its time there. The same captions are measured in the same few fonts again and again (twelve
// strips, every relayout, every refit while a window is laid out), so the widths are kept. A width
// depends on the font, the resolution of the device it is drawn on and the text, and on nothing else;
// the store is emptied when it is full.
struct measured {
    QFont font;
    int dpi;
    QString text;
    bool operator==(const measured &o) const { return dpi == o.dpi && text == o.text && font == o.font; }
};

uint qHash(const measured &m, uint seed)
{
    return ::qHash(m.font, seed) ^ ::qHash(m.text, seed) ^ ::qHash(m.dpi, seed);
}

int advance(const QFont &font, const QWidget *w, const QString &text)
{
    static QHash<measured, int> known;
    constexpr int kMostKnown = 4096;
    const measured key{font, w->logicalDpiY(), text};
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return it.value();
    if (known.size() >= kMostKnown)
        known.clear();
    const int width = QFontMetrics(font, w).horizontalAdvance(text);
    known.insert(key, width);
    return width;
}

int widest(const QFont &font, const QWidget *w, const QStringList &texts)
{
    int most = 0;
    for (const QString &text : texts)
        for (const QString &line : text.split(QLatin1Char('\n')))
            most = std::max(most, advance(font, w, line));
    return most;
}

double sizeOf(const QFont &font)
{
    return font.pixelSize() > 0 ? double(font.pixelSize()) : font.pointSizeF();
}

QFont resized(QFont font, bool pixels, double size)
{
    if (pixels)
        font.setPixelSize(std::max(kSmallestFontPx, int(size)));
    else
        font.setPointSizeF(size);
    return font;
}

struct fitting {
    QFont font;
    bool elide = false;
};

// The design font when every text fits `room`, else the largest smaller one down to the smallest share;
// `elide` when not even that is small enough.
fitting fit(const QWidget *w, const QFont &design, const QStringList &texts, int room)
{
    if (room <= 0 || widest(design, w, texts) <= room)
        return {design, false};
    const bool pixels = design.pixelSize() > 0;
    const double size = sizeOf(design);
    const double smallest = pixels ? std::ceil(size * kSmallestShare) : size * kSmallestShare;
    const double step = pixels ? kPixelStep : kPointStep;
    for (double s = size - step; s > smallest; s -= step) {
        const QFont font = resized(design, pixels, s);
        if (widest(font, w, texts) <= room)
            return {font, false};
    }
    const QFont font = resized(design, pixels, smallest);
    return {font, widest(font, w, texts) > room};
}

QString elided(const QWidget *w, const QFont &font, const QString &text, int room)
{
    return QFontMetrics(font, w).elidedText(text, Qt::ElideRight, room);
}

// The whole caption as tooltip while an elided one is shown; a tooltip of the owner's is left alone.
void showTip(QWidget *w, const QString &whole, bool elide)
{
    if (elide) {
        w->setToolTip(whole);
        w->setProperty(kTipProperty, true);
    } else if (w->property(kTipProperty).toBool()) {
        w->setToolTip(QString());
        w->setProperty(kTipProperty, false);
    }
}

void showText(QWidget *w, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->setText(text);
    } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setText(text);
    }
}

QString shownText(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    return QString();
}

QStringList itemsOf(const QComboBox *box)
{
    const QVariant stored = box->property(kItemsProperty);
    if (stored.isValid())
        return stored.toStringList();
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The closed box shows one item: that one is fitted, so a box whose chosen item fits looks as it always
// did. The open list is as wide as its items need and keeps the design font.
void refitItems(QComboBox *box)
{
    const QStringList items = itemsOf(box);
    const int current = box->currentIndex();
    const QString whole = current >= 0 && current < items.size() ? items.at(current) : QString();
    const int space = room(box);
    const QFont design = designFontOf(box);
    const fitting f = fit(box, design, {whole}, space);
    box->setFont(f.font);
    for (int i = 0; i < items.size() && i < box->count(); ++i) {
        const QString shown = i == current && f.elide ? elided(box, f.font, whole, space) : items.at(i);
        if (box->itemText(i) != shown)
            box->setItemText(i, shown);
        // The list draws its items in the box's font unless an item names its own.
        if (box->itemData(i, Qt::FontRole) != QVariant(design))
            box->setItemData(i, design, Qt::FontRole);
    }
    showTip(box, whole, f.elide);
    // The box widens its open list to its items measured in its own font, as the style sizes a box
    // around a text; measured in the design font, so that a shrunk box does not cut the list's words.
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    opt.frame = box->hasFrame();
    const QSize listWidth(widest(design, box, items), 0);
    box->view()->parentWidget()->setMinimumWidth(
        box->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, listWidth, box).width());
}

// The caption's box inside the widget, in the widget's coordinates.
QRect captionRect(const QWidget *w)
{
    QStyle *style = w->style();
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        int indent = label->indent();
        if (indent < 0 && label->frameWidth() > 0)
            indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
        const int margin = label->margin() + std::max(0, indent);
        return label->contentsRect().adjusted(margin, 0, -margin, 0);
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox *>(w))
            element = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton *>(w))
            element = QStyle::SE_RadioButtonContents;
        return style->subElementRect(element, &opt, w);
    }
    if (auto *box = qobject_cast<const QComboBox *>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.editable = box->isEditable();
        opt.frame = box->hasFrame();
        return style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, w);
    }
    if (auto *edit = qobject_cast<const QLineEdit *>(w)) {
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth = edit->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, w) : 0;
        const QMargins margins = edit->textMargins();
        return style->subElementRect(QStyle::SE_LineEditContents, &opt, w)
            .adjusted(margins.left() + kLineEditSideMargin, 0, -margins.right() - kLineEditSideMargin, 0);
    }
    return w->rect();
}

} // namespace

int room(const QWidget *w)
{
    QRect r = captionRect(w);
    // A widget wider than its parent (a check box's caption running past a narrow strip) is cut there.
    if (const QWidget *parent = w->parentWidget(); parent && !w->isWindow())
        r = r.translated(w->pos()) & parent->rect();
    return std::max(0, r.width());
}

void refit(QWidget *w)
{
    if (auto *box = qobject_cast<QComboBox *>(w)) {
        refitItems(box);
        return;
    }
    const QVariant stored = w->property(kCaptionProperty);
    if (!stored.isValid())
        return;
    const QString whole = stored.toString();
    const int space = room(w);
    const fitting f = fit(w, designFontOf(w), {whole}, space);
    w->setFont(f.font);
    showText(w, f.elide ? elided(w, f.font, whole, space) : whole);
    showTip(w, whole, f.elide);
}

void setCaption(QWidget *w, const QString &text)
{
    designFontOf(w);
    w->setProperty(kCaptionProperty, text);
    watch(w);
    refit(w);
}

void setDesignFont(QWidget *w, const QFont &font)
{
    w->setProperty(kFontProperty, font);
    if (!w->property(kCaptionProperty).isValid() && !qobject_cast<QComboBox *>(w)) {
        // Nothing to fit yet: the font is what the widget shows its own text in.
        w->setFont(font);
        return;
    }
    watch(w);
    refit(w);
}

void setCaption(QWidget *w, const QString &text, const QFont &designFont)
{
    w->setProperty(kFontProperty, designFont);
    setCaption(w, text);
}

QString caption(const QWidget *w)
{
    const QVariant stored = w->property(kCaptionProperty);
    return stored.isValid() ? stored.toString() : shownText(w);
}

void setItems(QComboBox *box, const QStringList &texts)
{
    designFontOf(box);
    box->setProperty(kItemsProperty, texts);
    if (box->count() != texts.size()) {
        box->clear();
        box->addItems(texts);
    }
    if (!box->property(kFollowsChoiceProperty).toBool()) {
        // A choice the user makes shows a different item; the owner's own choices come through
        // setCurrentItem, as they are made with the box's signals blocked.
        QObject::connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), box,
                         [box](int) { refitItems(box); });
        box->setProperty(kFollowsChoiceProperty, true);
    }
    watch(box);
    refitItems(box);
}

void setCurrentItem(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    refitItems(box);
}

QString itemCaption(const QComboBox *box, int index)
{
    const QStringList items = itemsOf(box);
    return index >= 0 && index < items.size() ? items.at(index) : QString();
}

int findItem(const QComboBox *box, const QString &text)
{
    return itemsOf(box).indexOf(text);
}

int fittingPixelSize(QFont font, int start, const QString &text, int width)
{
    int px = std::max(kSmallestFontPx, start);
    for (; px > kSmallestFontPx; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    return px;
}

} // namespace captionfit
