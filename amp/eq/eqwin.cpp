/*
 * Draws the EQ graph with one curve per channel and lets the mouse drag the current channel's
 * filter handles and the wheel change their Q or slope. An edit goes through the curve's filter
 * view into the bound record, then the curve is summed again, contentChanged marks the picture as
 * stale and the signals tell the rest of the program. Painting works in cached layers: grid, then
 * measured curves, then the finished frame. frameKey gathers what the frame depends on, and both
 * the 10 ms tick and paintEvent compare it to avoid needless drawing. bindParams has to supply the
 * records before they can be edited.
 */
#include "eq/eqwin.h"

#include "languagetables.h"
#include "layoutscale.h"
#include "storage/linktables.h"
#include "tuning/channelmeasurements.h"
#include "usbctrl/consoletick.h"
#include "usbctrl/deviceinfo.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

// Indexed by channel; the channel's button and its curve take the same entry.
const QColor eqwin::kChannelColours[kChannelCount] = {
    {1, 143, 215},  {229, 0, 131},  {0, 155, 77},    {48, 49, 139},   {176, 75, 135}, {86, 169, 184},
    {240, 134, 25}, {95, 167, 119}, {132, 255, 255}, {185, 246, 202}, {203, 220, 57}, {231, 0, 249},
};

namespace {

const QColor kZeroLine(0, 64, 128, 196);
const QColor kGridLine(0, 96, 128, 196);
const QColor kGridText(233, 233, 255, 196);
constexpr int kHandleAlpha = 166;
constexpr int kRingGrow = 3;
constexpr double kButtonShare = 0.04;
// The stack of channel buttons takes this part of the height, shared evenly among the visible
// channels.
constexpr double kButtonStackShare = 0.9;
constexpr float kWheelQStep = 0.1f; // a band's Q per wheel notch
constexpr float kGridFreqs[] = {20,   30,   40,   50,   60,   70,   80,    90,    100,  200,
                                300,  400,  500,  600,  700,  800,  900,   1000,  2000, 3000,
                                4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000, 24000};
const struct {
    float freq;
    const char *text;
} kFreqLabels[] = {{20, "20"}, {100, "100"}, {1000, "1K"}, {10000, "10K"}, {20000, "20K"}, {24000, "24K"}};

// What each entry of the graph's context menu carries; the smoothings carry their choice (0 .. 3).
enum measureEntry { EntryRaise = 11, EntryLower = 12, EntryResetOffset = 13, EntryTarget = 20 };

} // namespace

eqwin::eqwin(QWidget *parent) : QWidget(parent), m_measured(&m_axis)
{
    // Without tracking, moves would arrive only while a button is held, and neither the hand
    // cursor over a handle nor the end of a drag in mouseMoveEvent would work.
    setMouseTracking(true);
    for (int ci = 0; ci < kChannelCount; ++ci) {
        m_buttons[size_t(ci)] = new eqwin_chn(ci, kChannelColours[ci], this);
        connect(m_buttons[size_t(ci)], &eqwin_chn::selected, this, &eqwin::slot_chn_selected);
    }
    m_axis.x0 = 9.0f;
    for (int ci = 0; ci < kChannelCount; ++ci) {
        // Curves exist for all channels from the start, also those the model does not show, so an
        // index below kChannelCount is enough to reach one. They share one axis, which resizeEvent
        // updates before they are resized.
        m_curves[size_t(ci)] = std::make_unique<eqCurve>(&m_axis, ci, kChannelColours[ci]);
        // Every new sum of the current channel moves its predicted curve: the edit pays for it, not
        // the paint.
        m_curves[size_t(ci)]->summed = [this](const eqCurve &c) {
            // Sums of other channels are ignored, and follow has to report a change before the
            // frame counts as stale.
            if (c.channel == m_current && m_image && m_measured.follow(c, m_image->scene.outchn[c.channel]))
                contentChanged();
        };
    }
    showChannels(false);
    connect(&consoletick::instance(), &consoletick::tick, this, &eqwin::Event10Ms);
}

eqwin::~eqwin() = default;

// Clamped because the result bounds loops over arrays of kChannelCount entries.
int eqwin::visibleCount() const
{
    return std::clamp(currentOutputChannelCount(), 0, kChannelCount);
}

// ---- operations --------------------------------------------------------------------------------------

void eqwin::bindParams(tvam_param *image, int count)
{
    // Binds each curve to its channel in the image, which must stay alive as long as the graph
    // uses it. A count above 0 needs a real image, as the loop writes into it. Channels from count
    // onwards are left as they were.
    m_image = image;
    for (int ci = 0; ci < std::min(count, kChannelCount); ++ci) {
        tvam_outchn &chn = image->scene.outchn[ci];
        // The type words are set by position, whatever the image held, and before bind hands the
        // channel to its curve.
        for (paramfilter &band : chn.peq)
            band.type = 0.0f;
        chn.hpf.type = kHpfType;
        chn.lpf.type = kLpfType;
        m_curves[size_t(ci)]->bind(&chn);
    }
    contentChanged();
}

// Shows the buttons of the channels the model has and lays out again when asked to or when the
// count differs from the last layout.
void eqwin::showChannels(bool relayout)
{
    const int n = visibleCount();
    for (int ci = 0; ci < kChannelCount; ++ci)
        m_buttons[size_t(ci)]->setVisible(ci < n);
    // A model with another channel count leaves the graph's own size as it was, so no resize would
    // ever space the buttons for the new count or size the curves that come into view.
    if (relayout || n != m_laidOutCount)
        layoutForCount();
    contentChanged();
}

// Makes ci the current channel. The order matters: m_current and the measured layer must already
// stand for ci when refresh runs, because the summed callback compares the curve's channel with
// m_current and then lets the measured layer follow it.
void eqwin::setChannel(int ci)
{
    if (ci < 0 || ci >= kChannelCount)
        return;
    // A picked handle is an index into the old channel's curve and would pick a filter of the new
    // one.
    m_dragIndex = -1;
    m_current = ci;
    for (int i = 0; i < visibleCount(); ++i) {
        eqCurve &c = *m_curves[size_t(i)];
        c.highlighted = -1;
        // The bypass flag of each visible curve is read again from the image, so a change made
        // there is taken over on a channel switch.
        c.bypass = m_image && m_image->scene.outchn[i].eq_bypass > 0;
    }
    m_buttons[size_t(ci)]->setOn(true);
    m_measured.setChannel(ci);
    m_curves[size_t(ci)]->refresh();
    contentChanged();
    update();
}

void eqwin::refreshAll()
{
    for (int ci = 0; ci < visibleCount(); ++ci)
        m_curves[size_t(ci)]->refresh();
    contentChanged();
}

// Takes a whole record from outside, crossovers included, since fi runs to kFiltersPerChannel. It
// emits nothing, so a caller reacting to a change is not called back. record must not be null.
void eqwin::setFilter(int ci, int fi, const paramfilter *record)
{
    if (ci < 0 || ci >= kChannelCount || fi < 0 || fi >= kFiltersPerChannel)
        return;
    eqCurve &c = *m_curves[size_t(ci)];
    *c.view(fi).filter = *record;
    c.refresh();
    contentChanged();
}

// Puts the equalizer bands back to their standard frequencies, zero gain and default Q. The
// crossover filters stay as they are.
void eqwin::resetEq(int ci)
{
    if (ci < 0 || ci >= kChannelCount)
        return;
    eqCurve &c = *m_curves[size_t(ci)];
    // The braces fill paramfilter by position, so this line depends on the order of its fields.
    for (int b = 0; b < kPeqBands; ++b)
        *c.view(b).filter = paramfilter{1.0f, geqFreqs[b], 0.0f, kDefaultBandQ, 0.0f};
    c.refresh();
    contentChanged();
    // Announced in a second loop, so that a listener to the first band already finds all bands
    // reset.
    for (int b = 0; b < kPeqBands; ++b)
        emit filterchanged(ci, b, c.view(b).filter);
    qDebug("eqwin-> reset:chn=%d", ci);
}

// Sets the flag on the curve only. The image's eq_bypass word is not written here, and setChannel
// later takes the flag from that word, so the two have to agree for the state to last.
void eqwin::setBypass(int ci, bool on)
{
    if (ci < 0 || ci >= kChannelCount)
        return;
    eqCurve &c = *m_curves[size_t(ci)];
    c.bypass = on;
    c.highlighted = -1;
    c.refresh();
    contentChanged();
    emit bypass_filterpeak(ci);
}

// Bands go to the fixed frequencies and a Q of 2 both when the mode is entered and when it is
// left. Gains are not touched, and one bypass_filterpeak stands for the whole change instead of a
// filterchanged per band.
void eqwin::setGeqMode(int ci, bool on)
{
    if (ci < 0 || ci >= kChannelCount)
        return;
    eqCurve &c = *m_curves[size_t(ci)];
    c.geqMode = on;
    for (int b = 0; b < kPeqBands; ++b) {
        c.view(b).setFreq(geqFreqs[b]);
        c.view(b).setQ(2.0f);
    }
    c.refresh();
    contentChanged();
    emit bypass_filterpeak(ci);
}

// Decides whether a channel's curve is drawn. With channels 0 and 3 both in link group 2 and
// channel 0 current, curve 3 shows even if its button is off. Group 0 means unlinked and matches
// nobody. A channel with a nonzero linkBTL entry shows whichever channel is current.
bool eqwin::curveVisible(int ci) const
{
    if (linkEQ[ci] != 0 && linkEQ[ci] == linkEQ[m_current])
        return true;
    return linkBTL[ci] != 0 || m_buttons[size_t(ci)]->isOn();
}

// ---- slots -------------------------------------------------------------------------------------------

void eqwin::Event10Ms()
{
    // A level edit reaches no filter view: the predicted curve takes it here, before the frame check.
    if (m_image && m_measured.levelMoved(m_image->scene.outchn[m_current]))
        followMeasured();
    // The graph keeps its 10 ms schedule, but a tick whose frame would come out identical to the one
    // on screen repaints nothing: an idle console then costs almost no CPU.
    if (!m_frame.isNull() && frameKey() == m_frameKey && m_frame.size() == size() * devicePixelRatioF())
        return;
    // Also reached when the size in device pixels changes alone, as on a move to a screen with
    // another scale: the key holds only the logical size.
    update();
}

// A channel button changes which curves are drawn, through curveVisible, and leaves m_current
// alone.
void eqwin::slot_chn_selected(int ci)
{
    m_dragIndex = -1;
    if (ci >= 0 && ci < kChannelCount)
        m_curves[size_t(ci)]->refresh();
    // The current channel's curve is always shown: its button cannot be switched off.
    m_buttons[size_t(m_current)]->setOn(true);
    qDebug("slot_chn_selected chn=%d", ci);
    contentChanged();
    update();
}

// ---- geometry and mouse ------------------------------------------------------------------------------

void eqwin::layoutForCount()
{
    layoutButtons();
    // The measured columns first: the curves' new sums then move a predicted curve of the new width.
    m_measured.rebuild();
    for (int ci = 0; ci < visibleCount(); ++ci)
        m_curves[size_t(ci)]->resize();
    // Follows once more after the resizing, so the predicted curve fits the new width even if no
    // sum reported a change.
    followMeasured();
    m_laidOutCount = visibleCount();
}

void eqwin::layoutButtons()
{
    const int n = visibleCount();
    // Avoids the division by zero below when no channel is visible.
    if (n <= 0)
        return;
    const double w = width(), h = height();
    const double v = kButtonStackShare * h / n;
    // For a graph of 1000 by 800 with 8 channels, v is 0.9 * 800 / 8 = 90: the buttons are 40 wide
    // at x = 962, and their tops are at 45, 135 and so on. The 0.95 lets a twentieth of the width
    // run past the right edge.
    for (int ci = 0; ci < n; ++ci)
        m_buttons[size_t(ci)]->setGeometry(int(w - 0.95 * (kButtonShare * w)), int(ci * v + v / 2),
                                           int(kButtonShare * w), int(v));
}

void eqwin::resizeEvent(QResizeEvent *)
{
    // The axis comes first, because the layout that follows works with the new plot size.
    m_axis.resize(width(), height());
    layoutForCount();
    QFont f(QStringLiteral("Arial"));
    f.setWeight(60);
    f.setPointSize(std::max(1, layoutFontSize(11)));
    setFont(f);
    // An empty pixmap never matches the widget's size, so paintEvent draws the grid again with the
    // new font and discards the layers above it.
    m_grid = QPixmap();
    contentChanged();
}

// Picks the handle under the pointer for dragging and for the wheel. A negative index means none
// was hit; it also clears the highlight ring.
void eqwin::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    int x, y;
    m_axis.widgetToPlot(event->localPos().x(), event->localPos().y(), &x, &y);
    eqCurve &c = *m_curves[size_t(m_current)];
    m_dragIndex = c.handleAt(x, y);
    c.highlighted = m_dragIndex;
    // A turn begun on the handle picked before is not this one's.
    m_wheel.reset();
    contentChanged();
}

void eqwin::mouseMoveEvent(QMouseEvent *event)
{
    int x, y;
    m_axis.widgetToPlot(event->localPos().x(), event->localPos().y(), &x, &y);
    eqCurve &c = *m_curves[size_t(m_current)];
    setCursor(c.handleAt(x, y) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // There is no release handler: the first move without exactly the left button held ends the
    // drag. Until then the picked handle still answers the wheel, so a click without moving is
    // enough to turn its Q. Pressing a second button and moving ends the drag too, and a new press
    // is needed.
    if (event->buttons() != Qt::LeftButton) {
        m_dragIndex = -1;
        return;
    }
    if (m_dragIndex < 0)
        return;

    const int fi = m_dragIndex;
    filterView &v = c.view(fi);
    const float f = m_axis.xToFreq(float(x));
    const float d = m_axis.yToDb(float(y));
    c.highlighted = fi;
    float deltaFreq = 0;
    // In graphic mode the frequencies are fixed, so a drag changes only the gain.
    if (!c.geqMode) {
        deltaFreq = f - v.filter->freq;
        v.setFreq(f);
    }
    // Both differences are taken before their setter overwrites the record. From 1000 Hz and 2 dB
    // to 1100 Hz and 3 dB the linked channels get 100 and 1.
    const float deltaGain = d - v.filter->gain;
    v.setGain(d);
    c.viewChanged(fi);
    contentChanged();
    qDebug("updateFilterFromMouseMove-> chn[%d] freq:%f,gain:%f", m_current, double(v.filter->freq),
           double(v.filter->gain));
    // Sent on each drag move, while the linked channels hear only of a real difference.
    emit filterchanged(m_current, fi, v.filter);
    if (deltaGain != 0 || deltaFreq != 0)
        emit linkeq_filter(m_current, fi, deltaGain, deltaFreq, 0, 0);
}

void eqwin::wheelEvent(QWheelEvent *event)
{
    // The wheel acts only on a handle picked by a press.
    if (m_dragIndex < 0)
        return;
    const int fi = m_dragIndex;
    eqCurve &c = *m_curves[size_t(m_current)];
    filterView &v = c.view(fi);
    // Only whole notches step: a turn under one would read as a step of 0, which a crossover takes as
    // a step up whichever way the wheel went.
    const int notches = m_wheel.add(event);
    if (notches == 0)
        return;
    // Two notches up make a step of 0.2, two down make -0.2.
    const float step = float(notches) * kWheelQStep;
    float deltaQ = 0;
    int deltaSlope = 0;
    if (!c.geqMode) {
        // stepQ reports the change it made. For a crossover that is a change of slope and travels
        // as the whole number in the signal's last place; for a band it is a change of Q.
        const float reported = v.stepQ(step);
        if (v.isXover())
            deltaSlope = int(reported);
        else
            deltaQ = reported;
        c.resum();
        contentChanged();
    }
    emit filterchanged(m_current, fi, v.filter);
    if (deltaQ != 0 || deltaSlope != 0)
        emit linkeq_filter(m_current, fi, 0, 0, deltaQ, deltaSlope);
}

// ---- painting ----------------------------------------------------------------------------------------

QByteArray eqwin::frameKey() const
{
    // Everything a frame depends on besides the curves themselves, which bump the content version.
    QByteArray key;
    key.reserve(256);
    // Appends raw bytes. That is enough because the key is only compared for equality with one
    // made by the same process.
    auto put = [&key](const void *p, int n) { key.append(static_cast<const char *>(p), n); };
    put(&m_contentVersion, sizeof(m_contentVersion));
    const quint64 measured = m_measured.version();
    put(&measured, sizeof(measured));
    put(&m_current, sizeof(m_current));
    const QSize s = size();
    put(&s, sizeof(s));
    put(linkEQ, sizeof(linkEQ));
    put(linkBTL, sizeof(linkBTL));
    const int n = visibleCount();
    put(&n, sizeof(n));
    // The button states decide in curveVisible which curves are drawn, as the link tables above
    // do.
    for (int ci = 0; ci < kChannelCount; ++ci) {
        const bool on = m_buttons[size_t(ci)]->isOn();
        put(&on, sizeof(on));
    }
    if (m_image) {
        // Filter records can also be edited by other windows; their bytes are part of what is drawn.
        for (int ci = 0; ci < n; ++ci) {
            const tvam_outchn &chn = m_image->scene.outchn[ci];
            // One read covers three members, so hpf and lpf must follow peq in tvam_outchn
            // directly and without padding. A member put between them would push filter bytes out
            // of the key, and edits to them from other windows would no longer show.
            put(&chn.peq, int(sizeof(chn.peq) + sizeof(chn.hpf) + sizeof(chn.lpf)));
        }
    }
    return key;
}

// Draws the bottom layer. The background and the watermark use widget coordinates; after the
// translate the origin is the left end of the 0 dB line, with y growing downwards.
void eqwin::paintGrid(QPainter &p) const
{
    const double w = width(), h = height();
    const float W = m_axis.plotWidth, px = m_axis.pxPer5dB;
    p.fillRect(rect(), Qt::black);
    const QPixmap watermark = resPixmap(QStringLiteral("SorvantiEqWinBg.png"));
    if (!watermark.isNull())
        p.drawPixmap(QRectF(0.2 * w, 0.25 * h, 0.6 * w, 0.5 * h), watermark, watermark.rect());
    p.translate(m_axis.xLeft, m_axis.yZero);
    p.setPen(kZeroLine);
    p.drawLine(QPointF(0, 0), QPointF(W, 0));
    for (int i = 0; i <= 7; ++i) {
        // Each line is 5 dB apart. i = 0 gives y = -3 * px with the label 15, i = 3 is the zero
        // line, and i = 7 gives 4 * px with the label -20.
        const float y = float(i - 3) * px;
        p.setPen(kGridLine);
        p.drawLine(QPointF(0, y), QPointF(W, y));
        p.setPen(kGridText);
        p.drawLine(QPointF(-3, y), QPointF(-13, y));
        // Four short ticks divide each 5 dB step into single decibels; below the last line there
        // is nothing left to divide.
        if (i < 7)
            for (int t = 1; t <= 4; ++t)
                p.drawLine(QPointF(-3, y + t * px / 5), QPointF(-7, y + t * px / 5));
        p.drawText(QRectF(-40, y - px / 5, 25, 2 * px / 5), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(15 - 5 * i));
    }
    p.setPen(kGridLine);
    for (float f : kGridFreqs) {
        const float x = m_axis.freqToX(f);
        // Runs from the +15 dB line to the -20 dB line.
        p.drawLine(QPointF(x, -3 * px), QPointF(x, 4 * px));
    }
    p.setPen(kGridText);
    for (const auto &label : kFreqLabels) {
        const float x = m_axis.freqToX(label.freq);
        p.drawText(QRectF(x - 60, 4 * px + 2, 120, 10), Qt::AlignCenter, QString::fromLatin1(label.text));
    }
}

// Draws the visible curves, then the handles of the current channel. The painter keeps the changed
// transform, so anything drawn afterwards in widget coordinates would land elsewhere.
void eqwin::paintCurves(QPainter &p) const
{
    p.translate(m_axis.xLeft, m_axis.yZero);
    // Turns the y axis upwards, so that positive gains in the curve points lie above the zero
    // line.
    p.scale(1, -1);
    p.setRenderHint(QPainter::Antialiasing);
    QVector<QPoint> line;
    for (int ci = 0; ci < visibleCount(); ++ci) {
        if (!curveVisible(ci))
            continue;
        const eqCurve &c = *m_curves[size_t(ci)];
        const QVector<int> &pts = c.points();
        // An empty point list would give -1, which the lower bound turns into nothing to draw.
        const int n = std::max(0, int(pts.size()) - 1); // all columns but the last
        line.resize(n);
        for (int i = 0; i < n; ++i)
            line[i] = QPoint(i, pts[i]);
        QPen pen(c.colour, ci == m_current ? 2 : 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        p.setPen(pen);
        p.drawPolyline(line.constData(), n);
    }

    const eqCurve &cur = *m_curves[size_t(m_current)];
    QColor fill = cur.colour;
    fill.setAlpha(kHandleAlpha);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    for (int fi = 0; fi < kFiltersPerChannel; ++fi) {
        const paramfilter *rec = cur.view(fi).filter;
        // A filter that is off has no visible handle.
        if (rec->enable == 0.0f)
            continue;
        // Bands are round and vanish while the EQ is bypassed; crossovers are square and stay, as
        // the bypass is not asked for them.
        if (fi < kPeqBands) {
            if (!cur.bypass)
                p.drawEllipse(cur.handle(fi));
        } else {
            p.drawRect(cur.handle(fi));
        }
    }
    if (cur.highlighted >= 0 && cur.highlighted < kFiltersPerChannel) {
        p.setPen(QPen(cur.colour, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(cur.handle(cur.highlighted).adjusted(-kRingGrow, -kRingGrow, kRingGrow, kRingGrow));
    }
}

// Redraws only the layers that are stale and copies the finished frame to the widget. The order is
// fixed by what lies on what: a new grid invalidates the measured layer and the frame, and the key
// is compared after both lower layers are up to date.
void eqwin::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    // The layers are kept in device pixels: a widget of 400 by 300 at a ratio of 2 needs pixmaps
    // of 800 by 600.
    const QSize pixels = size() * dpr;
    if (m_grid.size() != pixels) {
        m_grid = QPixmap(pixels);
        m_grid.setDevicePixelRatio(dpr);
        QPainter g(&m_grid);
        g.setFont(font());
        paintGrid(g);
        // The key does not know that the grid was drawn again, so it is cleared to force a new
        // frame.
        m_frameKey.clear();
        m_under = QPixmap();
    }
    // The measured and target curves stay put while a band is dragged: drawn once onto the grid.
    const bool measured = m_measured.active();
    if (measured && (m_under.size() != pixels || m_underVersion != m_measured.version())) {
        // QPixmap shares its data until one copy is painted on, so drawing on this one leaves
        // m_grid untouched. The frame below relies on the same behaviour.
        m_under = m_grid;
        QPainter u(&m_under);
        u.setFont(font());
        m_measured.paintStatic(u);
        m_underVersion = m_measured.version();
    }
    const QByteArray key = frameKey();
    if (key != m_frameKey || m_frame.size() != pixels) {
        m_frame = measured ? m_under : m_grid;
        QPainter f(&m_frame);
        m_measured.paintPredicted(f);
        paintCurves(f);
        m_frameKey = key;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_frame);
}

// ---- the measurement -----------------------------------------------------------------------------------

void eqwin::setMeasurements(channelMeasurements *store)
{
    // A null store is passed on too; only the connection needs a real one.
    m_measured.setStore(store);
    if (store)
        connect(store, &channelMeasurements::changed, this, &eqwin::measurementChanged);
    measurementChanged(m_current);
}

// Data of another channel is not on screen, so it is skipped; setChannel tells the layer when that
// channel becomes current.
void eqwin::measurementChanged(int ci)
{
    if (ci != m_current)
        return;
    // Rebuilt first, because the predicted curve follows the measured columns.
    m_measured.rebuild();
    followMeasured();
    update();
}

// Brings the predicted curve up to date with the current channel. The frame is marked stale
// without asking follow, since callers also come here after changes to smoothing, offset or
// target.
void eqwin::followMeasured()
{
    if (m_image && m_current >= 0 && m_current < kChannelCount)
        m_measured.follow(*m_curves[size_t(m_current)], m_image->scene.outchn[m_current]);
    contentChanged();
}

// Builds the menu on first use and returns the same one afterwards. The entries start without
// text; each carries a number as data, by which updateMeasurementMenu finds its caption and state.
QMenu *eqwin::measurementMenu()
{
    if (m_measureMenu)
        return m_measureMenu;
    m_measureMenu = new QMenu(this);
    auto *smoothing = new QActionGroup(m_measureMenu);
    for (int s = 0; s < eqMeasuredLayer::kSmoothings; ++s) {
        QAction *a = m_measureMenu->addAction(QString());
        a->setCheckable(true);
        a->setData(s);
        smoothing->addAction(a);
        // Connected to triggered, which a setChecked from code does not emit, so updating the
        // check marks does not set the smoothing again.
        connect(a, &QAction::triggered, this, [this, s] {
            m_measured.setSmoothing(eqMeasuredLayer::smoothingChoice(s));
            followMeasured();
        });
    }
    m_measureMenu->addSeparator();
    const std::pair<int, double> moves[] = {{EntryRaise, eqMeasuredLayer::kOffsetStepDb},
                                            {EntryLower, -eqMeasuredLayer::kOffsetStepDb}};
    for (const auto &move : moves) {
        QAction *a = m_measureMenu->addAction(QString());
        a->setData(move.first);
        const double step = move.second;
        // The offset is read when the entry is chosen, so the step applies to the channel that is
        // current then.
        connect(a, &QAction::triggered, this, [this, step] {
            m_measured.setOffsetDb(m_current, m_measured.offsetDb(m_current) + step);
            followMeasured();
        });
    }
    QAction *reset = m_measureMenu->addAction(QString());
    reset->setData(EntryResetOffset);
    connect(reset, &QAction::triggered, this, [this] {
        m_measured.setOffsetDb(m_current, 0.0);
        followMeasured();
    });
    m_measureMenu->addSeparator();
    QAction *target = m_measureMenu->addAction(QString());
    target->setCheckable(true);
    target->setData(EntryTarget);
    // Uses toggled, which setChecked does emit; this is why updateMeasurementMenu blocks the
    // signal for this entry.
    connect(target, &QAction::toggled, this, [this](bool on) {
        m_measured.setShowTarget(on);
        followMeasured();
    });
    updateMeasurementMenu();
    return m_measureMenu;
}

// Fills in captions, check marks and the enabled state. The entries are usable only while the
// measured layer is active.
void eqwin::updateMeasurementMenu()
{
    if (!m_measureMenu)
        return;
    const bool on = m_measured.active();
    for (QAction *a : m_measureMenu->actions()) {
        if (a->isSeparator())
            continue;
        const int d = a->data().toInt();
        a->setEnabled(on);
        // The smoothing entries are told apart by being below kSmoothings, so the numbers in
        // measureEntry have to stay at or above it.
        if (d < eqMeasuredLayer::kSmoothings) {
            a->setText(getLangText(QStringLiteral("measure.smoothMenu%1").arg(d)));
            a->setChecked(d == int(m_measured.smoothing()));
        } else if (d == EntryRaise) {
            a->setText(getLangText(QStringLiteral("measure.raise")));
        } else if (d == EntryLower) {
            a->setText(getLangText(QStringLiteral("measure.lower")));
        } else if (d == EntryResetOffset) {
            // The translated text needs a place marker for the offset, which is shown without
            // decimals: 3.0 becomes 3.
            a->setText(getLangText(QStringLiteral("measure.resetOffset"))
                           .arg(m_measured.offsetDb(m_current), 0, 'f', 0));
        } else if (d == EntryTarget) {
            const QSignalBlocker quiet(a);
            a->setText(getLangText(QStringLiteral("measure.showTarget")));
            a->setChecked(m_measured.showsTarget());
        }
    }
}

void eqwin::retranslate()
{
    // The legend lies on the cached layer with the measured curve: a new version draws it again.
    m_measured.rebuild();
    followMeasured();
    updateMeasurementMenu();
    update();
}

// Updates the menu on each opening, because the current channel, its offset or the measurement may
// have changed since the last time. popup returns at once, and the choice arrives later through
// the connected actions.
void eqwin::contextMenuEvent(QContextMenuEvent *event)
{
    measurementMenu();
    updateMeasurementMenu();
    m_measureMenu->popup(event->globalPos());
}
