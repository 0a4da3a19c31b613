#include "channels/outchn_router.h"

#include "channels/outchn_router_look.h"
#include "channels/outchn_router_rows.h"
#include "channels/speakernames.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "widgets/captionfit.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/mlabel.h"
#include "widgets/notchwheel.h"
#include "widgets/numbercell.h"
#include "widgets/restyle.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>

using namespace routerlook;
using namespace routerrows;

namespace {

// The amplifier takes a mix level in whole dB (the cell cuts toward 0 dB before it reports), so the box
// steps whole dB and shows what goes out; it still writes one decimal, as a level that came from a file
// or the amplifier may hold a fraction and is shown as it is.
constexpr double kEditStep = 1.0;
constexpr double kEditTextStep = 0.1;

QStringList speakerNames()
{
    QStringList names;
    for (int id = 0; id < kSpeakerPositions; ++id)
        names << speakerName(id);
    return names;
}

} // namespace

// ---- level cell ----

outchn_router_out_inlevel::outchn_router_out_inlevel(int index, QWidget *parent)
    : QWidget(parent), m_index(index), m_minimum(kLevelMin), m_maximum(kLevelMax), m_value(kLevelMin),
      m_edit(new filterinput_lineedit(this)), m_slider(new QSlider(Qt::Horizontal, this))
{
    m_edit->setIndex(index);
    m_edit->setStep(kEditStep);
    m_edit->setTextStep(kEditTextStep);
    m_edit->setRange(kLevelMin, kLevelMax);
    // Without it a decimal comma or a typo would read as 0 dB, the loudest mix, and switch the input on.
    makeNumberCell(m_edit);
    m_edit->setAlignment(Qt::AlignCenter);
    // Its look comes from the router window's one sheet: no sheet of its own, focused or not.
    m_edit->setStyleSheets(QString(), QString());
    m_slider->setRange(int(kLevelMin) * kSliderTicksPerDb, int(kLevelMax) * kSliderTicksPerDb);
    // The amplifier takes a mix level in whole dB: a key or a wheel notch on the slider moves one of
    // them, never a tenth that the report would round away.
    m_slider->setSingleStep(kSliderTicksPerDb);
    notchwheel::install(m_slider);
    m_window.setSingleShot(true);
    m_window.setInterval(kPendingWindowMs);

    connect(&m_window, &QTimer::timeout, this, &outchn_router_out_inlevel::reportPending);
    connect(m_slider, &QSlider::valueChanged, this, &outchn_router_out_inlevel::slot_valuechanged_slider);
    connect(m_slider, &QSlider::sliderReleased, this, &outchn_router_out_inlevel::showReported);
    connect(m_edit, &filterinput_lineedit::valuechanged_wheel, this,
            &outchn_router_out_inlevel::slot_valuechanged_wheel);
    setValue(m_minimum);
}

void outchn_router_out_inlevel::setRange(float minimum, float maximum)
{
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || minimum > maximum) {
        qDebug("outchn_router_out_inlevel[%d]: range %f..%f refused", m_index, double(minimum),
               double(maximum));
        return;
    }
    m_minimum = minimum;
    m_maximum = maximum;
    m_updating = true;
    m_slider->setRange(qRound(minimum * kSliderTicksPerDb), qRound(maximum * kSliderTicksPerDb));
    m_updating = false;
    m_edit->setRange(minimum, maximum);
    setValue(m_value);
}

void outchn_router_out_inlevel::setValue(float db)
{
    // A level from the amplifier or a file may be anything; the cell shows what the range allows and
    // leaves the record alone. NaN reads as the bottom of the range: not mixed in.
    const float shown = std::isnan(db) ? m_minimum : qBound(m_minimum, db, m_maximum);
    m_value = shown;
    m_updating = true;
    m_slider->setValue(qRound(shown * kSliderTicksPerDb));
    m_edit->setValue(shown);
    m_updating = false;
}

void outchn_router_out_inlevel::slot_valuechanged_slider(int value)
{
    if (m_updating)
        return;
    // Integer division truncates toward zero, so -0.x dB reports a plain 0, never -0. The box shows
    // that whole level, the one the report will carry, rather than the tenth the hand is at.
    m_pending = float(value / kSliderTicksPerDb);
    m_value = m_pending;
    m_edit->setValue(m_value);
    if (!m_window.isActive())
        m_window.start();
}

void outchn_router_out_inlevel::slot_valuechanged_wheel()
{
    const double typed = m_edit->value();
    if (std::isnan(typed))
        return;
    // Cut toward 0 dB as a report is: "-12,5" is -12 dB on the amplifier, so the box says -12.0.
    const float value = qBound(m_minimum, float(std::trunc(typed)) + 0.0f, m_maximum);
    m_value = value;
    m_edit->setValue(value);
    // The slider's own change runs the slider path, which opens the pending-value window.
    m_slider->setValue(qRound(value * kSliderTicksPerDb));
}

void outchn_router_out_inlevel::reportPending()
{
    emit valueChanged(m_index, m_pending);
    if (!m_slider->isSliderDown())
        showReported();
}

void outchn_router_out_inlevel::showReported()
{
    // The slider comes to rest on the whole level that went out, not on the tenth between two.
    if (m_window.isActive())
        return;
    m_updating = true;
    m_slider->setValue(qRound(m_pending * kSliderTicksPerDb));
    m_updating = false;
}

void outchn_router_out_inlevel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int editH = std::min(height(), scaledY(kEditH));
    m_edit->setGeometry(scaledX(kEditX), (height() - editH) / 2, scaledX(kEditW), editH);
    m_edit->setFont(layoutFont(kEditFont, kEditWeight));
    const int sliderX = scaledX(kSliderX);
    m_slider->setGeometry(sliderX, 0, std::max(0, width() - sliderX - scaledX(kSliderRightMargin)), height());
}

// ---- column ----

outchn_router_out::outchn_router_out(QWidget *parent)
    : QWidget(parent), m_button(new QPushButton(this)), m_speaker(new QComboBox(this))
{
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QPushButton::clicked, this, &outchn_router_out::slot_onclicked_btn);

    for (int row = 0; row < kLevelCells; ++row) {
        auto *cell = new outchn_router_out_inlevel(row, this);
        cell->setRange(kLevelMin, kLevelMax);
        connect(cell, &outchn_router_out_inlevel::valueChanged, this,
                &outchn_router_out::slot_inLevelChanged);
        m_cells[row] = cell;
    }

    m_speaker->setFont(speakerFont(kSpeakerFont));
    captionfit::setItems(m_speaker, speakerNames());
    m_speaker->view()->setMinimumHeight(kSpeakerListMinHeight);
    m_speaker->setCursor(Qt::PointingHandCursor);
    // A chosen position is sent with its crossover at once: a touchpad's small turn must not choose one.
    notchwheel::install(m_speaker);
    connect(m_speaker, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &outchn_router_out::slot_typechanged);
    setIndex(0);
}

void outchn_router_out::setIndex(int index)
{
    m_index = index;
    m_button->setText(QStringLiteral("CH ") + QString::number(index + 1));
}

outchn_router_out_inlevel *outchn_router_out::cell(int row) const
{
    return row >= 0 && row < kLevelCells ? m_cells[row] : nullptr;
}

void outchn_router_out::slot_onclicked_btn()
{
    emit selectChannel(m_index);
}

void outchn_router_out::slot_inLevelChanged(int idx, float value)
{
    const int s = liveParam()->sys.inSrc;
    float *level = rowLevel(m_record, idx, s);
    // A report that arrives after the source changed belongs to a row the source no longer offers:
    // writing it would put a level into the wrong block and sending it would address the wrong input.
    if (!level || !std::isfinite(value)) {
        qDebug("slot_inLevelChanged idx=%d dropped, inSrc=%d", idx, s);
        return;
    }
    *level = qBound(kLevelMin, value, kLevelMax);
    emit inLevelChanged_chn(m_index, idx);
}

void outchn_router_out::slot_typechanged(int ti)
{
    if (!validSpeakerId(ti) || !m_record)
        return;
    releaseSpeakerPosition(m_held);
    m_record->channelNameId = ti;
    markSpeakerPosition(ti);
    m_held = routerinuse::holdable(ti) ? ti : 0;
    qDebug("slot_typechanged idx=%d,ti=%d", m_index, ti);
    emit spekerTypeChanged();
    if (!m_refilling)
        emit channelNameIdChanged(m_index);
}

void outchn_router_out::showSpeakerPosition(int channelNameId)
{
    // An id outside the list reads as "not used", as everywhere else in the console; the record keeps
    // the id it has until the user picks a position.
    if (!validSpeakerId(channelNameId))
        qDebug("outchn_router_out[%d]: channelNameId %d outside the list", m_index, channelNameId);
    const int shown = validSpeakerId(channelNameId) ? channelNameId : 0;
    {
        const QSignalBlocker blocker(m_speaker);
        captionfit::setCurrentItem(m_speaker, shown);
    }
    const int held = routerinuse::holdable(shown) ? shown : 0;
    if (held == m_held)
        return;
    releaseSpeakerPosition(m_held);
    markSpeakerPosition(held);
    m_held = held;
    emit spekerTypeChanged();
}

void outchn_router_out::refill()
{
    if (!m_record)
        return;
    const int s = liveParam()->sys.inSrc;
    if (isSource(s)) {
        for (int row = 0; row < kLevelCells; ++row) {
            const float *level = rowLevel(static_cast<const tvam_outchn *>(m_record), row, s);
            m_cells[row]->setEnabled(level != nullptr);
            // Rows the source does not offer show the bottom of the range; that is never written.
            m_cells[row]->setValue(level ? *level : kLevelMin);
        }
    }
    m_refilling = true;
    showSpeakerPosition(m_record->channelNameId);
    m_refilling = false;
}

void outchn_router_out::retranslate()
{
    const QSignalBlocker blocker(m_speaker);
    captionfit::setItems(m_speaker, speakerNames());
}

void outchn_router_out::hideSpeakerPositionsInUse()
{
    auto *list = qobject_cast<QListView *>(m_speaker->view());
    auto *model = qobject_cast<QStandardItemModel *>(m_speaker->model());
    const int own = m_speaker->currentIndex();
    const QSignalBlocker blocker(m_speaker);
    for (int id = 1; id < kSpeakerPositions; ++id) {
        const bool taken = id != own && speakerPositionInUse(id);
        if (list)
            list->setRowHidden(id, taken);
        // Disabled as well as hidden: the wheel and the arrow keys step over disabled items only, and
        // must not hand a channel a position another channel holds.
        if (model && model->item(id))
            model->item(id)->setEnabled(!taken);
    }
}

void outchn_router_out::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void outchn_router_out::placeRow(int row, int designTop)
{
    const int top = scaledY(designTop);
    const int rowH = scaledY(kRowH);
    if (row >= 0 && row < kLevelCells) {
        m_cells[row]->setGeometry(0, top, width(), rowH);
        return;
    }
    if (row != kNameRow)
        return;
    // The box keeps its pixel size at every scale, so the position names stay legible on a laptop; it
    // only shrinks where a column or a row is smaller.
    const int w = std::min(kSpeakerW, std::max(0, width() - 2 * scaledX(kButtonX)));
    const int h = std::min(rowH, kSpeakerH);
    m_speaker->setGeometry((width() - w) / 2, top + (rowH - h) / 2, w, h);
    captionfit::setDesignFont(m_speaker, speakerFont(std::min(kSpeakerFont, h - kSpeakerTextMargin)));
}

void outchn_router_out::setRowVisible(int row, bool visible)
{
    if (row >= 0 && row < kLevelCells)
        m_cells[row]->setVisible(visible);
    else if (row == kNameRow)
        m_speaker->setVisible(visible);
}

void outchn_router_out::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int inset = scaledX(kButtonX);
    m_button->setGeometry(inset, scaledY(kButtonY), std::max(0, width() - 2 * inset), scaledY(kButtonH));
    m_button->setFont(layoutFont(kButtonFont, QFont::Bold));
}

void outchn_router_out::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int penWidth = m_selected ? kSelectedFramePen : kFramePen;
    p.setPen(QPen(m_selected ? kSelectedFrameColour : kFrameColour, penWidth));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen so the whole stroke stays inside the column.
    const double half = penWidth / 2.0;
    const double top = layoutY(kFrameTop);
    const QRectF frame(half, top + half, width() - penWidth, height() - top - penWidth);
    p.drawRoundedRect(frame, layoutX(kFrameRadius), layoutY(kFrameRadius));
}

// ---- window ----

outchn_router::outchn_router() : MoveableWidget(kTitleRowHeight)
{
    setWindowTitle(QStringLiteral("Router"));
    setAutoFillBackground(true);
    // The columns' controls, twelve cells and two controls in each of twelve columns, share one sheet.
    setStyleSheet(scopedSheet(QStringLiteral("outchn_router_out"),
                              {kEditStyle, kSliderStyle, kButtonStyle, kSpeakerBoxStyle}));

    m_titleBar = new QLabel(this);
    m_titleBar->setStyleSheet(kTitleBarStyle);
    m_title = new mLabel(this);
    m_title->setStyleSheet(kTitleStyle);
    // The title belongs to the drag strip: presses on it must reach the window.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_close = new mLabel(this);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &mLabel::onclicked, this, &outchn_router::slot_onclicked_close);

    // Stripes first so that headers and columns lie on top of them.
    for (int row = 0; row < kRows; ++row) {
        m_stripes[row] = new QLabel(this);
        m_stripes[row]->setStyleSheet(kStripeDark);
    }
    for (int row = 0; row < kRows; ++row) {
        m_headers[row] = new QLabel(this);
        m_headers[row]->setStyleSheet(kHeaderStyle);
        m_headers[row]->setAlignment(Qt::AlignCenter);
    }
    for (int ci = 0; ci < kColumns; ++ci) {
        auto *column = new outchn_router_out(this);
        column->setIndex(ci);
        connect(column, &outchn_router_out::selectChannel, this, &outchn_router::slot_selectChannel);
        connect(column, &outchn_router_out::inLevelChanged_chn, this,
                &outchn_router::slot_inLevelChanged_chn);
        connect(column, &outchn_router_out::channelNameIdChanged, this,
                &outchn_router::slot_channelNameIdChanged);
        connect(column, &outchn_router_out::spekerTypeChanged, this, &outchn_router::slot_speakerTypeChanged);
        m_columns[ci] = column;
    }
    retranslate();
    adaptToDevice(false);
}

outchn_router_out *outchn_router::column(int ci) const
{
    return ci >= 0 && ci < kColumns ? m_columns[ci] : nullptr;
}

QLabel *outchn_router::rowHeader(int row) const
{
    return row >= 0 && row < kRows ? m_headers[row] : nullptr;
}

QLabel *outchn_router::rowStripe(int row) const
{
    return row >= 0 && row < kRows ? m_stripes[row] : nullptr;
}

QSize outchn_router::designSize()
{
    return windowDesignSize();
}

void outchn_router::setChannelParams(tvam_outchn *first)
{
    m_first = first;
    for (int ci = 0; ci < kColumns; ++ci)
        m_columns[ci]->setChannelParam(first ? first + ci : nullptr);
}

void outchn_router::refresh()
{
    const int count = outputColumns();
    for (int ci = 0; ci < count; ++ci)
        m_columns[ci]->refill();
    slot_speakerTypeChanged();
    placeAsShown();
}

void outchn_router::retranslate()
{
    captionfit::setCaption(m_title, getLangText(QStringLiteral("router")));
    refresh();
    for (outchn_router_out *column : m_columns)
        column->retranslate();
    static const char *const kPairKeys[] = {"router.btleft", "router.btright", "router.opticleft",
                                            "router.opticright", "router.channelname"};
    for (QLabel *header : m_headers)
        header->blockSignals(true);
    setInputHeaders();
    for (int row = kBtLeftRow; row < kRows; ++row)
        captionfit::setCaption(m_headers[row], getLangText(QLatin1String(kPairKeys[row - kBtLeftRow])));
    for (QLabel *header : m_headers)
        header->blockSignals(false);
}

void outchn_router::setCurrentChannel(int chn)
{
    for (int ci = 0; ci < kColumns; ++ci)
        m_columns[ci]->setSelected(ci == chn);
}

void outchn_router::adaptToDevice(bool skipRelayout)
{
    applyRowVisibility();
    if (!skipRelayout)
        layoutContent();
}

void outchn_router::slot_onclicked_close(int idx, QString text)
{
    Q_UNUSED(idx)
    Q_UNUSED(text)
    close();
}

void outchn_router::slot_selectChannel(int chn)
{
    if (!column(chn))
        return;
    setCurrentChannel(chn);
    emit channelchanged(chn);
}

void outchn_router::slot_channelNameIdChanged(int ci)
{
    emit channelNameIdChanged(ci);
}

void outchn_router::slot_inLevelChanged_chn(int ci, int inSrc)
{
    emit inLevelChanged_chn(ci, inSrc);
    slot_selectChannel(ci);
}

void outchn_router::slot_speakerTypeChanged()
{
    // The records are the truth: two channels may hold the same position after an image from a file,
    // and releasing one of them must not free the position while the other still holds it.
    if (m_first)
        syncSpeakerPositionsInUse(m_first, outputColumns());
    for (outchn_router_out *column : m_columns)
        column->hideSpeakerPositionsInUse();
}

void outchn_router::resizeEvent(QResizeEvent *event)
{
    // The background image follows the window's size.
    QPalette pal = palette();
    const QPixmap background = resPixmap(kBackgroundImage, size());
    if (!background.isNull())
        pal.setBrush(QPalette::Window, QBrush(background));
    setPalette(pal);
    MoveableWidget::resizeEvent(event);
}

QSize outchn_router::shownSize() const
{
    const QSize design = windowDesignSize();
    return QSize(scaledX(design.width()), scaledY(design.height()));
}

void outchn_router::prepareShown()
{
    applyRowStripes();
}

void outchn_router::applyRowVisibility()
{
    const int count = outputColumns();
    for (int ci = 0; ci < kColumns; ++ci)
        m_columns[ci]->setVisible(ci < count);
    for (int row = 0; row < kRows; ++row) {
        const bool shown = rowShown(row);
        m_headers[row]->setVisible(shown);
        m_stripes[row]->setVisible(shown);
        for (outchn_router_out *column : m_columns)
            column->setRowVisible(row, shown);
    }
}

void outchn_router::layoutContent()
{
    const double dw = designX(width());
    const double dh = designY(height());
    // The source may have changed since the device was adapted to (aux or reduced low inputs).
    applyRowVisibility();

    m_titleBar->setGeometry(0, 0, width(), scaledY(kTitleBarHeight));
    m_title->setGeometry(layoutRect(kTitleX, kTitleY, kTitleW, kTitleH));
    captionfit::setDesignFont(m_title, layoutFont(kTitleFont, QFont::Bold));
    m_close->setGeometry(layoutRect(int(dw) - kCloseFromRight, kCloseY, kCloseW, kCloseH));
    m_close->setPixmap(resPixmap(kCloseImage, m_close->size()));

    const int count = outputColumns();
    const double columnW = (dw - kColumnsX - kColumnsRightMargin) / count;
    const int columnH = std::max(0, height() - scaledY(kColumnBottomMargin));
    for (int ci = 0; ci < count; ++ci) {
        const double left = kColumnsX + ci * columnW;
        const int x = scaledX(left);
        m_columns[ci]->setGeometry(x, 0, scaledX(left + columnW) - x, columnH);
    }
    // The columns reach up into the title row, and the last one lies over the close button: a press
    // there would go through the column to the window and start a drag instead of closing.
    m_close->raise();

    const double pitch = (dh - kRowMargin) / pitchDivisor();
    const QFont headerFont = layoutFont(kHeaderFont, kHeaderWeight);
    int k = 0;
    for (int row = 0; row < kRows; ++row) {
        if (!rowShown(row))
            continue;
        ++k;
        const int top = int(kHeaderTop + k * pitch);
        m_headers[row]->setGeometry(layoutRect(kHeaderX, top, kHeaderW, kHeaderH));
        captionfit::setDesignFont(m_headers[row], headerFont);
        m_stripes[row]->setGeometry(
            layoutRect(kStripeX, int(kStripeTop + k * pitch), int(dw) - kStripeRightMargin, kStripeH));
        for (int ci = 0; ci < count; ++ci)
            m_columns[ci]->placeRow(row, top);
    }
}

void outchn_router::applyRowStripes()
{
    const int s = liveParam()->sys.inSrc;
    for (int row = 0; row < kRows; ++row)
        restyle(m_stripes[row], rowLit(row, s) ? kStripeLight : kStripeDark);
    if (s == SrcHighLevel || s == SrcLowLevel)
        setInputHeaders();
}

void outchn_router::setInputHeaders()
{
    const QString prefix = getLangText(QLatin1String(inputPrefixKey()));
    for (int row = 0; row < kInputRows; ++row)
        captionfit::setCaption(m_headers[row], prefix + QLatin1Char(' ') + QString::number(row + 1));
}
