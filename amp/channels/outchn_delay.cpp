#include "channels/outchn_delay.h"

#include "channels/outchn_delay_values.h"
#include "channels/speakernames.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "storage/linktables.h"
#include "usbctrl/deviceinfo.h"
#include "widgets/captionfit.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/mlabel.h"
#include "widgets/notchwheel.h"
#include "widgets/numbercell.h"
#include "widgets/windowchrome.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

namespace {

// Design units (1920 x 1080 canvas) of the window.
constexpr int kWindowWidth = 930;
constexpr int kWindowHeightPerRow = 65;
const QRect kTitleRect(9, 6, 160, 29);
constexpr int kTableLeft = 39;
constexpr int kTableSideSpace = 2 * kTableLeft;
constexpr int kHeaderTop = 53;
constexpr int kHeaderHeight = 29;
constexpr int kFirstRowTop = 88;
constexpr int kRowHeight = 46;
constexpr int kCellHeight = 43;
constexpr int kCellGap = 1;
// The header splits the group cell into its three columns.
constexpr std::array<int, outchn_delay_title::kCaptionCount> kCaptionWidths{139, 60, 360, 60, 79, 49, 49, 49};
constexpr std::array<int, outchn_delay_out::kCellCount> kCellWidths{139, 60, 360, 60, 79, 147};
// Inside the group cell: one square centred under each group column.
constexpr std::array<int, kDelayGroupCount> kSquareLeft{13, 62, 111};
constexpr int kSquareTop = 9;
constexpr int kSquareSide = 23;
constexpr double kSquareRadius = 2.0;

constexpr int kTitleFontSize = 16;
constexpr int kCellFontSize = 13;
constexpr int kPhaseFontSize = 16;

const char *const kCaptionStyle = "color:white;";
const char *const kCellStyle =
    "QLineEdit{\nbackground-color:black;\nborder:1px solid white;\ncolor:lightgray;\nborder-radius:3px;\n}";
// The slider and the spin box sit on black cells; they keep the cells' light grey so they read as
// part of the table.
const char *const kSliderStyle =
    "QSlider{background:transparent;}"
    "QSlider::groove:horizontal{height:4px;background:rgb(70,70,70);border-radius:2px;}"
    "QSlider::sub-page:horizontal{background:rgb(200,200,200);border-radius:2px;}"
    "QSlider::handle:horizontal{background:white;width:10px;margin:-7px 0;border-radius:3px;}";
// The spin box keeps the platform's own arrows (a style sheet would hide them) in the cells' colours.
const QColor kPhaseBase(Qt::black);
const QColor kPhaseText(Qt::lightGray);
const QColor kPhaseButton(60, 60, 60);
const char *const kTitleKey = "delay";
const std::array<const char *, outchn_delay_title::kCaptionCount> kCaptionKeys{
    "delay.ch.name", "delay.ms",  "delay.delay", "delay.cm",
    "delay.phase",   "delay.gp1", "delay.gp2",   "delay.gp3"};
// The controls over the slider and phase cells stay inside the cells' white borders.
constexpr int kControlInset = 2;

const QColor kSquarePen(Qt::white);
const std::array<QColor, kDelayGroupCount> kGroupFill{QColor(Qt::red), QColor(Qt::blue), QColor(Qt::white)};

int outputRows()
{
    return std::clamp(currentOutputChannelCount(), 0, kChannelCount);
}

} // namespace

// The other half of channel ci's bridged pair (2k and 2k + 1), or -1 when ci is not bridged.
int outchn_delay::bridgedPartner(int ci)
{
    const int partner = ci ^ 1;
    if (linkBTL[ci] <= 0 || partner >= outputRows() || linkBTL[partner] != linkBTL[ci])
        return -1;
    return partner;
}

// ---------------------------------------------------------------------------------------------------
// Column header

outchn_delay_title::outchn_delay_title(QWidget *parent) : QWidget(parent)
{
    for (QLabel *&caption : m_captions) {
        caption = new QLabel(this);
        caption->setAlignment(Qt::AlignCenter);
        caption->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    }
    retranslate();
}

void outchn_delay_title::retranslate()
{
    for (int i = 0; i < kCaptionCount; ++i)
        captionfit::setCaption(m_captions[size_t(i)], getLangText(QLatin1String(kCaptionKeys[size_t(i)])));
}

QLabel *outchn_delay_title::caption(int column) const
{
    return column >= 0 && column < kCaptionCount ? m_captions[size_t(column)] : nullptr;
}

void outchn_delay_title::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int h = qRound(designY(height()));
    const QFont font = scaledFont(kCellFontSize);
    int x = 0;
    for (int i = 0; i < kCaptionCount; ++i) {
        m_captions[size_t(i)]->setGeometry(layoutRect(x, 0, kCaptionWidths[size_t(i)], h));
        captionfit::setDesignFont(m_captions[size_t(i)], font);
        x += kCaptionWidths[size_t(i)] + kCellGap;
    }
}

// ---------------------------------------------------------------------------------------------------
// Group selector

outchn_delay_out_group::outchn_delay_out_group(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
}

QRect outchn_delay_out_group::square(int k) const
{
    return k >= 0 && k < kDelayGroupCount ? m_squares[size_t(k)] : QRect();
}

int outchn_delay_out_group::groupAt(const QPoint &pos) const
{
    for (int k = 0; k < kDelayGroupCount; ++k) {
        if (m_squares[size_t(k)].contains(pos))
            return k + 1;
    }
    return 0;
}

void outchn_delay_out_group::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (int k = 0; k < kDelayGroupCount; ++k)
        m_squares[size_t(k)] = layoutRect(kSquareLeft[size_t(k)], kSquareTop, kSquareSide, kSquareSide);
}

void outchn_delay_out_group::mousePressEvent(QMouseEvent *event)
{
    const int hit = groupAt(event->pos());
    if (hit == 0)
        return;
    m_group = hit == m_group ? 0 : hit;
    qDebug("gpidx = %d", m_group);
    update();
    emit chngroupchanged(m_group);
}

void outchn_delay_out_group::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(groupAt(event->pos()) != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void outchn_delay_out_group::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kSquarePen, 1));
    const double radius = layoutX(kSquareRadius);
    for (int k = 0; k < kDelayGroupCount; ++k) {
        const bool selected = m_group == k + 1;
        painter.setBrush(selected ? QBrush(kGroupFill[size_t(k)]) : QBrush(Qt::NoBrush));
        // Half a pixel in, so the 1-pixel outline falls on whole pixels of the square.
        painter.drawRoundedRect(QRectF(m_squares[size_t(k)]).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

// ---------------------------------------------------------------------------------------------------
// Row

outchn_delay_out::outchn_delay_out(QWidget *parent)
    : QWidget(parent), m_slider(nullptr), m_phase(nullptr), m_groupSelector(nullptr)
{
    const QString cellStyle = QString::fromLatin1(kCellStyle);
    for (filterinput_lineedit *&cell : m_cells) {
        cell = new filterinput_lineedit(this, false);
        cell->setAlignment(Qt::AlignCenter);
        cell->setStyleSheets(cellStyle, cellStyle);
        cell->setWheelEnabled(false);
        cell->setKeysEnabled(false);
        // Nothing in the read-only cells can be edited, so they take no focus either.
        cell->setFocusPolicy(Qt::NoFocus);
    }
    filterinput_lineedit *ms = m_cells[MsColumn];
    ms->setStep(kDelayStepMs);
    ms->setRange(kDelayMinMs, kDelayMaxMs);
    ms->setWheelEnabled(true);
    ms->setKeysEnabled(true);
    ms->setFocusPolicy(Qt::StrongFocus);
    // Typed text reaches the amplifier on Enter: only a number gets through.
    makeNumberCell(ms);
    filterinput_lineedit *cm = m_cells[CmColumn];
    cm->setStep(kDistanceStepCm);
    cm->setRange(0.0, kDistanceMaxCm);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, kDelaySliderMax);
    m_slider->setSingleStep(kDelaySliderStep);
    m_slider->setStyleSheet(QString::fromLatin1(kSliderStyle));
    m_slider->setCursor(Qt::PointingHandCursor);
    // Every step is sent: one wheel notch is one step, and a touchpad's small turn is none.
    notchwheel::install(m_slider);

    m_phase = new QSpinBox(this);
    m_phase->setRange(kPhaseMin, kPhaseMax);
    m_phase->setSingleStep(kPhaseMax);
    m_phase->setSuffix(QString::fromUtf8("°"));
    m_phase->setFocusPolicy(Qt::NoFocus);
    m_phase->setAlignment(Qt::AlignCenter);
    QPalette phasePalette = m_phase->palette();
    phasePalette.setColor(QPalette::Base, kPhaseBase);
    phasePalette.setColor(QPalette::Text, kPhaseText);
    phasePalette.setColor(QPalette::Button, kPhaseButton);
    phasePalette.setColor(QPalette::ButtonText, kPhaseText);
    phasePalette.setColor(QPalette::WindowText, kPhaseText);
    m_phase->setPalette(phasePalette);
    m_phase->setFrame(false);
    notchwheel::install(m_phase);

    m_groupSelector = new outchn_delay_out_group(this);

    rebuildNames();

    connect(ms, &filterinput_lineedit::valuechanged_wheel, this, &outchn_delay_out::slot_mschanged);
    connect(ms, &QLineEdit::returnPressed, this, &outchn_delay_out::slot_mschanged);
    connect(m_slider, &QSlider::valueChanged, this, &outchn_delay_out::slot_delaychanged);
    connect(m_phase, QOverload<int>::of(&QSpinBox::valueChanged), this, &outchn_delay_out::slot_phasechanged);
    connect(m_groupSelector, &outchn_delay_out_group::chngroupchanged, this,
            &outchn_delay_out::slot_chngroupchanged);
}

filterinput_lineedit *outchn_delay_out::cell(int column) const
{
    return column >= 0 && column < kCellCount ? m_cells[size_t(column)] : nullptr;
}

void outchn_delay_out::rebuildNames()
{
    m_names.clear();
    for (int id = 0; id < kSpeakerPositions; ++id)
        m_names.append(speakerName(id));
}

void outchn_delay_out::setChannelParam(tvam_outchn *chn, int index)
{
    m_chn = chn;
    m_index = index;
    m_cells[MsColumn]->setIndex(index);
    refresh();
}

void outchn_delay_out::refresh()
{
    if (!m_chn)
        return;
    m_updating = true;
    const int nameId = m_chn->channelNameId;
    captionfit::setCaption(m_cells[NameColumn], m_names.value(validSpeakerId(nameId) ? nameId : 0));
    const float delay = shownDelay(m_chn->delay);
    m_cells[MsColumn]->setValue(delay);
    m_cells[CmColumn]->setValue(delayDistanceCm(delay));
    m_slider->setValue(delaySliderPosition(delay));
    // Shown without the phase handler: it would store what the box shows (a phase the box cannot show
    // as it is, no number or a fraction, would be lost) and copy it to a bridged partner and send it,
    // while a refresh only shows.
    {
        const QSignalBlocker blocker(m_phase);
        m_phase->setValue(shownPhase(m_chn->phase));
    }
    m_updating = false;
}

void outchn_delay_out::retranslate()
{
    const QSignalBlocker blocker(this);
    rebuildNames();
    refresh();
}

void outchn_delay_out::commitDelay(float delayMs)
{
    // The delta is taken against the delay the row showed, so a record that held no number or more
    // than 10 ms moves its group by what the user saw change.
    const float before = shownDelay(m_chn->delay);
    m_chn->delay = shownDelay(delayMs);
    const float delta = m_chn->delay - before;
    refresh();
    emit delaychanged(m_index, delta);
}

void outchn_delay_out::slot_mschanged()
{
    if (m_updating || !m_chn)
        return;
    commitDelay(float(m_cells[MsColumn]->value()));
    qDebug("slot_mschanged-> delayms=%f", double(m_chn->delay));
}

void outchn_delay_out::slot_delaychanged(int pos)
{
    if (m_updating || !m_chn)
        return;
    commitDelay(sliderDelay(pos));
}

void outchn_delay_out::slot_phasechanged(int v)
{
    if (!m_chn)
        return;
    m_chn->phase = float(std::clamp(v, kPhaseMin, kPhaseMax));
    emit phasechanged(m_index);
}

void outchn_delay_out::slot_chngroupchanged(int gi)
{
    m_group = gi;
    emit groupchanged(m_index, gi);
}

void outchn_delay_out::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QFont font = scaledFont(kCellFontSize);
    std::array<QRect, kCellCount> cells{};
    int x = 0;
    for (int i = 0; i < kCellCount; ++i) {
        cells[size_t(i)] = layoutRect(x, 0, kCellWidths[size_t(i)], kCellHeight);
        m_cells[size_t(i)]->setGeometry(cells[size_t(i)]);
        if (i == NameColumn)
            captionfit::setDesignFont(m_cells[size_t(i)], font);
        else
            m_cells[size_t(i)]->setFont(font);
        x += kCellWidths[size_t(i)] + kCellGap;
    }
    const int inset = std::max(1, int(layoutX(kControlInset)));
    m_slider->setGeometry(cells[SliderColumn].adjusted(3 * inset, inset, -3 * inset, -inset));
    m_phase->setGeometry(cells[PhaseColumn].adjusted(inset, inset, -inset, -inset));
    m_phase->setFont(scaledFont(kPhaseFontSize));
    m_groupSelector->setGeometry(cells[GroupColumn]);
}

// ---------------------------------------------------------------------------------------------------
// Window

outchn_delay::outchn_delay()
    : MoveableWidget(kTitleRowHeight), m_title(new mLabel(this)), m_close(new mLabel(this)),
      m_titleBar(new QLabel(this)), m_frame(new QWidget(this)), m_header(nullptr)
{
    styleWindowChrome(this, {m_titleBar, m_frame, m_title, m_close});

    // The header and rows are the window's children, not the frame's: the frame's style sheet would
    // give every cell its border and background image.
    m_header = new outchn_delay_title(this);
    for (int i = 0; i < kChannelCount; ++i) {
        outchn_delay_out *row = new outchn_delay_out(this);
        m_rows[size_t(i)] = row;
        connect(row, &outchn_delay_out::delaychanged, this, &outchn_delay::slot_outdelaychanged);
        connect(row, &outchn_delay_out::phasechanged, this, &outchn_delay::slot_outphasechanged);
    }
    // The title bar is drawn first, the frame over its lower edge, the title and close button on top.
    m_titleBar->lower();
    m_title->raise();
    m_close->raise();
    connect(m_close, &mLabel::onclicked, this, &outchn_delay::slot_onclicked_close);

    retranslate();
    fitToShownSize();
}

outchn_delay_out *outchn_delay::row(int i) const
{
    return i >= 0 && i < kChannelCount ? m_rows[size_t(i)] : nullptr;
}

QSize outchn_delay::windowSize()
{
    return QSize(int(layoutX(kWindowWidth)), int(layoutY(kWindowHeightPerRow * outputRows())));
}

void outchn_delay::setChannelParams(tvam_outchn *chn)
{
    if (!chn) {
        qDebug("outchn_delay: no channel records");
        return;
    }
    m_chn = chn;
    for (int i = 0; i < kChannelCount; ++i)
        m_rows[size_t(i)]->setChannelParam(chn + i, i);
}

void outchn_delay::refresh()
{
    for (outchn_delay_out *row : m_rows)
        row->refresh();
    placeAsShown();
}

void outchn_delay::retranslate()
{
    captionfit::setCaption(m_title, getLangText(QLatin1String(kTitleKey)));
    m_header->retranslate();
    for (outchn_delay_out *row : m_rows)
        row->retranslate();
}

void outchn_delay::adaptToDevice(bool skipRelayout)
{
    const int n = outputRows();
    for (int i = 0; i < kChannelCount; ++i)
        m_rows[size_t(i)]->setVisible(i < n);
    if (skipRelayout)
        return;
    fitToShownSize();
}

void outchn_delay::slot_onclicked_close(int, QString)
{
    close();
}

void outchn_delay::slot_outdelaychanged(int ci, float delta)
{
    if (ci < 0 || ci >= kChannelCount) {
        qDebug("slot_outdelaychanged-> ci=%d is no channel", ci);
        return;
    }
    std::array<bool, kChannelCount> moved{};
    announceDelay(ci, moved);
    const int group = m_rows[size_t(ci)]->group();
    // A delta that is no number would leave every member of the group at the clamp's edge.
    if (group != 0 && !std::isfinite(delta)) {
        qDebug("slot_outdelaychanged-> delta %f not passed on", double(delta));
    } else if (group != 0) {
        const int n = outputRows();
        for (int j = 0; j < n; ++j) {
            outchn_delay_out *member = m_rows[size_t(j)];
            tvam_outchn *chn = member->channelParam();
            // A member that already took its bridged partner's delay has moved with it.
            if (moved[size_t(j)] || member->group() != group || member->isHidden() || !chn)
                continue;
            chn->delay = shownDelay(shownDelay(chn->delay) + delta);
            member->refresh();
            announceDelay(j, moved);
        }
    }
    qDebug("slot_outdelaychanged-> ci=%d", ci);
}

void outchn_delay::announceDelay(int ci, std::array<bool, kChannelCount> &moved)
{
    moved[size_t(ci)] = true;
    // The two halves of a bridged output drive one speaker: they keep one delay, as the strip keeps them.
    const int partner = bridgedPartner(ci);
    tvam_outchn *chn = m_rows[size_t(ci)]->channelParam();
    tvam_outchn *partnerChn = partner >= 0 ? m_rows[size_t(partner)]->channelParam() : nullptr;
    const bool copy = partnerChn && chn && !moved[size_t(partner)];
    if (copy) {
        partnerChn->delay = chn->delay;
        m_rows[size_t(partner)]->refresh();
        moved[size_t(partner)] = true;
    }
    emit outdelaychanged(ci);
    if (copy)
        emit outdelaychanged(partner);
}

void outchn_delay::slot_outphasechanged(int ci)
{
    if (ci < 0 || ci >= kChannelCount) {
        qDebug("slot_outphasechanged-> ci=%d is no channel", ci);
        return;
    }
    const int partner = bridgedPartner(ci);
    tvam_outchn *chn = m_rows[size_t(ci)]->channelParam();
    tvam_outchn *partnerChn = partner >= 0 ? m_rows[size_t(partner)]->channelParam() : nullptr;
    const bool copy = partnerChn && chn;
    if (copy) {
        partnerChn->phase = chn->phase;
        // The partner's spin box follows without announcing: its change is announced once, below.
        const QSignalBlocker blocker(m_rows[size_t(partner)]);
        m_rows[size_t(partner)]->refresh();
    }
    emit outphasechanged(ci);
    if (copy)
        emit outphasechanged(partner);
}

QSize outchn_delay::shownSize() const
{
    return windowSize();
}

void outchn_delay::layoutContent()
{
    const int w = qRound(designX(width()));
    const int h = qRound(designY(height()));
    layoutWindowChrome({m_titleBar, m_frame, m_title, m_close}, w, h, kTitleRect, kTitleFontSize);
    m_header->setGeometry(
        layoutRect(kTableLeft, kHeaderTop, std::max(0, w - kTableSideSpace), kHeaderHeight));
    for (int i = 0; i < kChannelCount; ++i) {
        m_rows[size_t(i)]->setGeometry(layoutRect(kTableLeft, kFirstRowTop + kRowHeight * i,
                                                  std::max(0, w - kTableSideSpace), kRowHeight));
    }
}
