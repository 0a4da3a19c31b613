#include "eq/mhlpf.h"

#include "dspmath/filtermath.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "storage/linktables.h"
#include "widgets/captionfit.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/notchwheel.h"
#include "widgets/numbercell.h"
#include "widgets/restyle.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace {

const QString kFamilyNames[kXoverFamilies] = {QStringLiteral("Butter_W"), QStringLiteral("Bessel"),
                                              QStringLiteral("Linkw-Rilay")};
constexpr int kSlopeItems = kXoverSlopes + 1; // "OFF", then 6 .. 48 dB per octave
constexpr int kDbPerSlopeStep = 6;

const QString kCaptionKeys[mHlpf::RowCount] = {QStringLiteral("freq"), QStringLiteral("type"),
                                               QStringLiteral("slop")};

const QString kInitialFreqText = QStringLiteral("20000");

const QString kLabelStyle = QStringLiteral("QLabel{color:white;}");
const QString kFreqBoxStyle =
    QStringLiteral("QLineEdit{border-image:url(:/res/imgs/kuang.png);color:white;font:bold 8pt \"Arial\";}");
// The lists' text is 8-point; a narrow row (a small laptop screen) gets the largest size at which every
// item still fits beside the arrow, so "Linkw-Rilay" is never cut.
constexpr int kListPoints = 8;
constexpr int kListPaddingPx = 2;
constexpr int kDropDownPx = 12;
constexpr int kArrowPx = 10;

// Items in blue on grey, reversed under the pointer and for the chosen one.
QString listStyle(int points)
{
    return QStringLiteral(
               "QComboBox{border-image:url(:/res/imgs/kuang.png);color:white;font:bold %1pt \"Arial\";"
               "padding-left:%2px;}"
               "QComboBox::drop-down{border:none;width:%3px;}"
               "QComboBox::down-arrow{image:url(:/res/imgs/PASS.png);width:%4px;height:%4px;}"
               "QComboBox QAbstractItemView{color:rgb(0,164,236);background-color:rgb(65,70,63);"
               "selection-color:rgb(65,70,63);selection-background-color:rgb(0,164,236);outline:0px;}"
               "QComboBox QAbstractItemView::item:hover{color:rgb(65,70,63);background-color:rgb(0,164,236);}"
               "QComboBox QAbstractItemView::item:selected{color:rgb(65,70,63);"
               "background-color:rgb(0,164,236);}")
        .arg(points)
        .arg(kListPaddingPx)
        .arg(kDropDownPx)
        .arg(kArrowPx);
}

// The labels' and both lists' looks as one sheet on the panel: parsed once per text size, where each
// control's own sheet was parsed for each control.
QString panelStyle(int listPoints)
{
    return scopedSheet(QStringLiteral("mHlpf"), {kLabelStyle, listStyle(listPoints)});
}

const QString kFontFamily = QStringLiteral("Arial");
const QColor kFrameColour(Qt::white);

// Design units of the 179 x 130 panel.
constexpr int kTitleY = 6;
constexpr int kRowHeight = 29;
constexpr int kRowY[mHlpf::RowCount] = {35, 64, 93};
constexpr int kCaptionX = 0;
constexpr int kCaptionWidth = 59;
constexpr int kControlX = 65;
constexpr int kControlWidth = 99;
constexpr int kTitleFontDesign = 15;
constexpr int kCaptionFontDesign = 12;
// QFont refuses sizes below one point; a collapsed panel still gets a usable font.
constexpr int kSmallestFontPoints = 1;

QComboBox *newList(QWidget *parent)
{
    auto *list = new QComboBox(parent);
    // The default popup delegate ignores the item rules of the style sheet; the styled one follows them.
    list->setItemDelegate(new QStyledItemDelegate(list));
    // The look comes with the first size (resizeEvent): its text size depends on the list's width.
    // Each change is sent: a touchpad's small turn must not step the list.
    notchwheel::install(list);
    return list;
}

// The slope item a record's enable word names, or -1 when it names none (a fraction, a negative, NaN or
// a slope past 48 dB). Only the amplifier or a file can hold such a word.
int slopeItemOf(float enable)
{
    if (!(enable >= 0.0f && enable <= float(kXoverSlopes)) || enable != std::floor(enable))
        return -1;
    return int(enable);
}

// The family item a record's q word names, or -1 when it decodes past the last family or is no number.
// A q below the first code is family 0 by the encoding's own rule.
int familyItemOf(float q)
{
    if (!std::isfinite(q) || (q - kXoverFamilyBase) / kXoverFamilyStep >= float(kXoverFamilies))
        return -1;
    return familyOf(q);
}

// The largest list text size, up to the usual one, at which the widest item fits a list `width` wide.
int fittingListPoints(int width, const QStringList &items)
{
    const int room = width - kListPaddingPx - kDropDownPx;
    QFont font(kFontFamily);
    font.setBold(true);
    for (int points = kListPoints; points > kSmallestFontPoints; --points) {
        font.setPointSize(points);
        const QFontMetrics metrics(font);
        if (std::all_of(items.cbegin(), items.cend(),
                        [&](const QString &item) { return metrics.horizontalAdvance(item) <= room; }))
            return points;
    }
    return kSmallestFontPoints;
}

} // namespace

mHlpf::mHlpf(QWidget *parent) : QWidget(parent)
{
    // The title and captions take their look from the panel's one sheet (panelStyle).
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);

    for (int row = 0; row < RowCount; ++row) {
        m_captions[row] = new QLabel(this);
        m_captions[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    retranslate();

    m_freqBox = new filterinput_lineedit(this, true);
    m_freqBox->setStep(1.0);
    // The box holds a typed number to the crossover's range itself; text that is no number leaves the
    // frequency as it was.
    m_freqBox->setRange(kFreqMin, kFreqMax);
    makeNumberCell(m_freqBox);
    m_freqBox->setText(kInitialFreqText);
    m_freqBox->setStyleSheets(kFreqBoxStyle, QString());
    connect(m_freqBox, &filterinput_lineedit::valuechanged_wheel, this, &mHlpf::slot_updatefreq);
    connect(m_freqBox, &QLineEdit::returnPressed, this, &mHlpf::slot_updatefreq);

    m_familyList = newList(this);
    for (const QString &name : kFamilyNames)
        m_familyList->addItem(name);
    m_slopeList = newList(this);
    m_slopeList->addItem(QStringLiteral("OFF"));
    for (int n = 1; n <= kXoverSlopes; ++n)
        m_slopeList->addItem(QString::number(kDbPerSlopeStep * n) + QStringLiteral(" db"));
    // Connected after filling, so that building the lists edits nothing.
    connect(m_familyList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &mHlpf::slot_typeChanged);
    connect(m_slopeList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &mHlpf::slot_slopeChanged);
}

QLabel *mHlpf::captionLabel(int row) const
{
    return row >= 0 && row < RowCount ? m_captions[row] : nullptr;
}

void mHlpf::setTitle(const QString &text)
{
    captionfit::setCaption(m_title, text);
}

void mHlpf::setChannelIndex(int ci)
{
    m_ci = ci;
}

void mHlpf::bindFilter(int fi, paramfilter *filter)
{
    m_fi = fi;
    m_filter = filter;
    updateShow();
}

void mHlpf::setRecord(paramfilter *filter)
{
    m_filter = filter;
    updateShow();
}

void mHlpf::retranslate()
{
    for (int row = 0; row < RowCount; ++row)
        captionfit::setCaption(m_captions[row], getLangText(kCaptionKeys[row]));
}

bool mHlpf::isLinked() const
{
    return m_ci >= 0 && m_ci < kChannelCount && (linkX[m_ci] != 0 || linkBTL[m_ci] != 0);
}

void mHlpf::updateShow()
{
    if (!m_filter)
        return;
    const int slopeItem = slopeItemOf(m_filter->enable);
    const int familyItem = familyItemOf(m_filter->q);
    const float freq = m_filter->freq;
    // Re-filling tells the linked channels again (the main window copies this record's slope and
    // frequency to them), but only a record we can show as it is: a word the lists have no item for, or
    // a frequency that is no number, must not spread to other channels unless the user edits it.
    m_fillLinks = slopeItem >= 0 && familyItem >= 0 && std::isfinite(freq);

    m_updating = true;
    m_slopeList->setCurrentIndex(slopeItem);
    qDebug("mHlpf::updateShow()->filter->enable=%f", double(m_filter->enable));
    // An infinity shows as the nearest crossover limit, NaN as the lowest.
    m_freqBox->setValue(std::isfinite(freq) ? double(freq)
                        : freq > 0.0f       ? double(kFreqMax)
                                            : double(kFreqMin));
    m_familyList->setCurrentIndex(familyItem);
    m_updating = false;
}

bool mHlpf::announcesLinks() const
{
    return isLinked() && (!m_updating || m_fillLinks);
}

void mHlpf::slot_updatefreq()
{
    if (!m_filter)
        return;
    // The box commits numbers only, held to the range and written whole; the clamp stays for a text
    // an owner wrote.
    const double typed = std::clamp(m_freqBox->value(), double(kFreqMin), double(kFreqMax));
    const int value = int(std::lround(typed));
    if (m_freqBox->text() != QString::number(value))
        m_freqBox->setValue(value);
    const float old = m_filter->freq;
    m_filter->freq = float(value);
    if (announcesLinks())
        emit linkx_freqslope(m_ci, m_fi, m_filter->freq - old, 0.0f, 0.0f);
    if (!m_updating)
        emit filterChanged(m_fi, m_filter);
    qDebug("slot_updatefreq-> freq=%d", value);
}

void mHlpf::slot_typeChanged(int index)
{
    // -1: the list was cleared for a record it has no item for; that is no choice of the user's.
    if (!m_filter || index < 0 || index >= kXoverFamilies)
        return;
    // A fill only shows the record: q keeps its exact bytes even when they are not the canonical code of
    // the family shown, so filling never changes what the amplifier holds.
    const float old = m_filter->q;
    if (!m_updating)
        m_filter->q = familyCode(index);
    if (announcesLinks())
        emit linkx_freqslope(m_ci, m_fi, 0.0f, m_filter->q - old, 0.0f);
    if (!m_updating)
        emit filterChanged(m_fi, m_filter);
}

void mHlpf::slot_slopeChanged(int index)
{
    if (!m_filter || index < 0 || index >= kSlopeItems)
        return;
    const float old = m_filter->enable;
    if (!m_updating)
        m_filter->enable = float(index);
    if (announcesLinks())
        emit linkx_freqslope(m_ci, m_fi, 0.0f, 0.0f, m_filter->enable - old);
    if (!m_updating)
        emit filterChanged(m_fi, m_filter);
    qDebug("slot_slopeChanged: di=%d", index);
}

void mHlpf::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_title->setGeometry(layoutRect(0, kTitleY, int(designX(width())), kRowHeight));
    captionfit::setDesignFont(m_title, scaledFont(kTitleFontDesign, true));

    const QFont captionFont = scaledFont(kCaptionFontDesign, true);
    QWidget *controls[RowCount] = {m_freqBox, m_familyList, m_slopeList};
    for (int row = 0; row < RowCount; ++row) {
        m_captions[row]->setGeometry(layoutRect(kCaptionX, kRowY[row], kCaptionWidth, kRowHeight));
        captionfit::setDesignFont(m_captions[row], captionFont);
        controls[row]->setGeometry(layoutRect(kControlX, kRowY[row], kControlWidth, kRowHeight));
    }

    QStringList items;
    for (QComboBox *list : {m_familyList, m_slopeList})
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
    const int points = fittingListPoints(m_familyList->width(), items);
    if (points != m_listPoints) {
        m_listPoints = points;
        setStyleSheet(panelStyle(points));
    }
}

void mHlpf::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(kFrameColour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
