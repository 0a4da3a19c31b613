/*
 * Turns complex spectra held elsewhere into polylines in widget pixels and paints them over a
 * cached grid. fitAxis() sets the scale and the x of each grid point, the rebuild methods pass
 * spectra through lineOf() into stored polygons, and paintEvent() draws those polygons without
 * reading the sum again. Whether a curve shows is settled while rebuilding, so a hidden curve is
 * simply an empty polygon. The sum and the pair are borrowed pointers, read again on every full
 * rebuild, a resize included, so both must stay alive until they are replaced.
 */
#include "sum/sumgraph.h"

#include "dspmath/chainsum.h"
#include "dspmath/pairalignment.h"
#include "eq/eqwin.h"
#include "layoutscale.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

// The EQ graph's colours and ruling, so the two graphs read alike.
const QColor kBackground(Qt::black);
const QColor kZeroLine(0, 64, 128, 196);
const QColor kGridLine(0, 96, 128, 196);
const QColor kGridText(233, 233, 255, 196);
const QColor kSumColour(Qt::white);
const QColor kBeforeColour(255, 170, 60);
const QColor kAfterColour(60, 230, 120);
constexpr int kFaintAlpha = 110;
// Hairlines: the raster engine draws them on a fast path. A wide pen goes through its stroker, which
// costs most of a frame for a sum of 2000 points with a comb in it.
constexpr double kHairline = 0;

// The EQ graph's 35 dB: +15 at the top of the plot, -20 at its foot, a line every 5 dB.
constexpr int kTopDb = 15;
// Seven steps of 5 dB make the 35 dB; paintGrid() draws eight lines for them, since both ends
// count.
constexpr int kDbLines = 7;
constexpr int kDbStep = 5;
constexpr int kTicksPerStep = 5;

// Room around the plot in pixels at the design scale: the dB labels on the left, the frequency labels
// below, the half of the last label on the right.
constexpr double kLeftRoom = 44;
constexpr double kRightRoom = 16;
constexpr double kLabelHeight = 14;
constexpr int kLabelFont = 10;
constexpr int kLegendFont = 11;
constexpr double kLegendSwatch = 24;
constexpr double kLegendGap = 6;
// The bold lines (the sum, the pair's) are two hairlines a pixel apart.
constexpr double kBoldOffset = 1;
// A line leaving the plot is held a little beyond it, so a sum of silence (-1000 dB) never hands the
// painter a coordinate far outside the widget.
constexpr double kBeyondPlot = 4;

constexpr float kGridFreqs[] = {20,   30,   40,   50,   60,   70,   80,    90,   100,  200,
                                300,  400,  500,  600,  700,  800,  900,   1000, 2000, 3000,
                                4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000};
// Each of these frequencies is also in kGridFreqs, so a label has a grid line above it.
const struct {
    float freq;
    const char *text;
} kFreqLabels[] = {{20, "20"}, {100, "100"}, {1000, "1K"}, {10000, "10K"}, {20000, "20K"}};

// The painter is shifted for the second stroke and shifted back, so the caller's coordinates are
// unchanged afterwards; the pen is left changed.
void drawBold(QPainter &p, const QPolygonF &line, const QColor &colour, Qt::PenStyle style = Qt::SolidLine)
{
    if (line.isEmpty())
        return;
    p.setPen(QPen(colour, kHairline, style));
    p.drawPolyline(line);
    p.translate(0, kBoldOffset);
    p.drawPolyline(line);
    p.translate(0, -kBoldOffset);
}

} // namespace

sumgraph::sumgraph(QWidget *parent) : QWidget(parent)
{
    // Qt then leaves the background uncleared, which works only while each paint covers the whole
    // widget; the grid pixmap, filled edge to edge, does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Null is allowed: fitAxis() then leaves m_x empty, and without x positions lineOf() returns empty
// lines, for a pair too.
void sumgraph::setSum(const chainSum *sum)
{
    m_sum = sum;
    m_x.clear();
    fitAxis();
    allChanged();
}

void sumgraph::setChannelCount(int count)
{
    count = std::clamp(count, 0, kChannelCount);
    if (count == m_count)
        return;
    // Lines of channels past a smaller count have to be emptied, which the full rebuild does
    // through drawn().
    m_count = count;
    allChanged();
}

const QPolygonF &sumgraph::channelLine(int ci) const
{
    static const QPolygonF kNone;
    return ci >= 0 && ci < kChannelCount ? m_channelLines[size_t(ci)] : kNone;
}

bool sumgraph::drawn(int ci) const
{
    if (!m_sum || ci < 0 || ci >= m_count)
        return false;
    // A pair's view shows the two channels of the pair behind their sums.
    return showsPair() ? ci == m_pairA || ci == m_pairB : m_sum->checked(ci);
}

// The pair's lines are not rebuilt here. When a record of the pair changes, the caller has to
// replace or drop the pair through setPair().
void sumgraph::channelsChanged(const QVector<int> &channels)
{
    for (int ci : channels)
        rebuildChannel(ci);
    rebuildSum();
    ++m_version;
    update();
}

void sumgraph::allChanged()
{
    for (int ci = 0; ci < kChannelCount; ++ci)
        rebuildChannel(ci);
    rebuildSum();
    rebuildPair();
    ++m_version;
    update();
}

void sumgraph::setPair(const pairAlignment *pair, int channelA, int channelB)
{
    m_pair = pair;
    // Without a pair both numbers go to -1, whatever was passed, because showsPair() tests the
    // number and not the pointer.
    m_pairA = pair ? channelA : -1;
    m_pairB = pair ? channelB : -1;
    allChanged();
}

void sumgraph::setLegend(const QString &sum, const QString &before, const QString &after)
{
    m_sumText = sum;
    m_beforeText = before;
    m_afterText = after;
    update();
}

double sumgraph::dbAtY(double y) const
{
    return m_axis.yToDb(float(m_axis.yZero - y));
}

QRectF sumgraph::plotRect() const
{
    // kTopDb / kDbStep is a whole-number division, 15 / 5 = 3: the top lies three steps above the
    // zero line and the foot 7 - 3 = 4 steps below it, at -20 dB. freqToX() does not include
    // xLeft, so its value at the top frequency serves as the width.
    const double px = m_axis.pxPer5dB;
    return QRectF(m_axis.xLeft, m_axis.yZero - (kTopDb / kDbStep) * px, m_axis.freqToX(kChainHighHz),
                  kDbLines * px);
}

void sumgraph::fitAxis()
{
    m_axis.resize(width(), height());
    const double scale = layoutX(1.0);
    const double room = std::max(1.0, width() - (kLeftRoom + kRightRoom) * scale);
    // freqToX(20 kHz) = x0 + (plotWidth - x0) * share: the plotWidth that puts it on the room's edge.
    m_axis.xLeft = float(kLeftRoom * scale);
    // For 20 kHz this is (4.301 - 1 - 0.301) * 9 / 28 = 27 / 28. With x0 = 0, a room of 540 pixels
    // gives a plotWidth of 560, and 20 kHz falls at 540.
    const double share = (std::log10(kChainHighHz) - 1 - std::log10(2.0)) * 9 / 28;
    m_axis.plotWidth = float(m_axis.x0 + (room - m_axis.x0) / share);
    m_x.clear();
    if (!m_sum)
        return;
    const chainGrid &grid = m_sum->grid();
    m_x.reserve(grid.size());
    for (double hz : grid.hz())
        m_x.push_back(double(m_axis.xLeft) + double(m_axis.freqToX(float(hz))));
}

QPolygonF sumgraph::lineOf(const std::vector<std::complex<double>> &values, std::size_t first,
                           std::size_t last) const
{
    QPolygonF line;
    // Cut to the shorter of the spectrum and m_x, so neither is indexed past its end; an empty
    // range gives an empty line.
    last = std::min({last, values.size(), m_x.size()});
    if (first >= last)
        return line;
    const QRectF plot = plotRect();
    const double top = plot.top() - kBeyondPlot, bottom = plot.bottom() + kBeyondPlot;
    line.reserve(int(last - first));
    for (std::size_t i = first; i < last; ++i) {
        // dbToY() counts upwards from the zero line while widget y grows downwards, hence the
        // subtraction. std::clamp would let a NaN through, as every comparison with it is false,
        // so finiteness is tested first.
        const double y = double(m_axis.yZero) - double(m_axis.dbToY(float(magnitudeDb(values[i]))));
        // A value that is no number (a damaged record the chain could not read) lies at the foot.
        line.append(QPointF(m_x[i], std::isfinite(y) ? std::clamp(y, top, bottom) : bottom));
    }
    return line;
}

void sumgraph::rebuildChannel(int ci)
{
    if (ci < 0 || ci >= kChannelCount)
        return;
    QPolygonF &line = m_channelLines[size_t(ci)];
    line.clear();
    if (drawn(ci))
        line = lineOf(m_sum->channel(ci), m_sum->channelFirst(ci), m_sum->channelLast(ci));
}

void sumgraph::rebuildSum()
{
    m_sumLine.clear();
    // With no channel checked the line stays empty instead of running along the foot, and
    // paintLegend() drops its entry with it.
    bool any = false;
    for (int ci = 0; ci < m_count; ++ci)
        any |= m_sum && m_sum->checked(ci);
    if (any && !showsPair())
        m_sumLine = lineOf(m_sum->sum(), m_sum->first(), m_sum->last());
}

void sumgraph::rebuildPair()
{
    m_beforeLine.clear();
    m_afterLine.clear();
    if (!m_pair)
        return;
    m_beforeLine = lineOf(m_pair->before, m_pair->first, m_pair->last);
    m_afterLine = lineOf(m_pair->after, m_pair->first, m_pair->last);
}

void sumgraph::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_grid = QPixmap();
    // The axis has to be fitted before the lines are rebuilt, since they take their x from m_x and
    // their y from m_axis.
    fitAxis();
    allChanged();
}

void sumgraph::paintGrid(QPainter &p) const
{
    p.fillRect(rect(), kBackground);
    const QRectF plot = plotRect();
    const double px = m_axis.pxPer5dB;
    p.setFont(scaledFont(kLabelFont));
    for (int i = 0; i <= kDbLines; ++i) {
        const double y = plot.top() + i * px;
        const int db = kTopDb - kDbStep * i;
        p.setPen(db == 0 ? kZeroLine : kGridLine);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(kGridText);
        p.drawLine(QPointF(plot.left() - 3, y), QPointF(plot.left() - 13, y));
        // Ticks fall every 1 dB between two lines; the last line has no step below it and so gets
        // none.
        if (i < kDbLines)
            for (int t = 1; t < kTicksPerStep; ++t)
                p.drawLine(QPointF(plot.left() - 3, y + t * px / kTicksPerStep),
                           QPointF(plot.left() - 7, y + t * px / kTicksPerStep));
        p.drawText(QRectF(0, y - px / 2, plot.left() - 15, px), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(db));
    }
    p.setPen(kGridLine);
    for (float f : kGridFreqs) {
        const double x = m_axis.xLeft + m_axis.freqToX(f);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    p.setPen(kGridText);
    const double labelHeight = layoutY(kLabelHeight);
    for (const auto &label : kFreqLabels) {
        const double x = m_axis.xLeft + m_axis.freqToX(label.freq);
        p.drawText(QRectF(x - 60, plot.bottom() + 2, 120, labelHeight), Qt::AlignCenter,
                   QString::fromLatin1(label.text));
    }
}

void sumgraph::paintLegend(QPainter &p) const
{
    struct entry {
        const QString *text;
        QColor colour;
        Qt::PenStyle style;
    };
    // In pair mode both entries are listed; the sum's entry appears only when its line was built.
    QVector<entry> entries;
    if (showsPair())
        entries = {{&m_beforeText, kBeforeColour, Qt::DashLine}, {&m_afterText, kAfterColour, Qt::SolidLine}};
    else if (!m_sumLine.isEmpty())
        entries = {{&m_sumText, kSumColour, Qt::SolidLine}};
    p.setFont(scaledFont(kLegendFont));
    const QRectF plot = plotRect();
    const double line = p.fontMetrics().height();
    const double swatch = layoutX(kLegendSwatch), gap = layoutX(kLegendGap);
    double y = plot.top() + gap;
    for (const entry &e : entries) {
        const double x = plot.left() + gap;
        drawBold(p, QPolygonF(QVector<QPointF>{QPointF(x, y + line / 2), QPointF(x + swatch, y + line / 2)}),
                 e.colour, e.style);
        p.setPen(kGridText);
        p.drawText(QRectF(x + swatch + gap, y, plot.width() / 2, line), Qt::AlignLeft | Qt::AlignVCenter,
                   *e.text);
        y += line;
    }
}

void sumgraph::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    // The pixmap is sized in device pixels, so a change of screen scale redraws it as a resize
    // does: 800 x 400 at 1.5 needs 1200 x 600. Setting its ratio lets paintGrid() work in widget
    // coordinates.
    if (m_grid.size() != pixels) {
        m_grid = QPixmap(pixels);
        m_grid.setDevicePixelRatio(dpr);
        QPainter g(&m_grid);
        paintGrid(g);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_grid);
    p.save();
    // One pixel of slack above and below keeps a curve lying right on +15 or -20 dB visible, while
    // points that lineOf() held 4 pixels outside stay hidden.
    p.setClipRect(plotRect().adjusted(0, -1, 0, 1));
    p.setRenderHint(QPainter::Antialiasing);
    for (int ci = 0; ci < kChannelCount; ++ci) {
        const QPolygonF &line = m_channelLines[size_t(ci)];
        if (line.isEmpty())
            continue;
        QColor c = eqwin::kChannelColours[ci];
        c.setAlpha(kFaintAlpha);
        p.setPen(QPen(c, kHairline));
        p.drawPolyline(line);
    }
    drawBold(p, m_sumLine, kSumColour);
    drawBold(p, m_beforeLine, kBeforeColour, Qt::DashLine);
    drawBold(p, m_afterLine, kAfterColour);
    p.restore();
    paintLegend(p);
}
