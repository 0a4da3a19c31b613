#include "eq/eqmeasured.h"

#include "dspmath/freqgrid.h"
#include "dspmath/magnitudegrid.h"
#include "dspmath/measurementplot.h"
#include "eq/eqcurve.h"
#include "languagetables.h"
#include "tuning/channelmeasurements.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSettings>

#include <cmath>

// Drawn on the black graph beside the channels' own colours: neutral grey for what was measured, white
// for what will be heard (the curve to watch), the console's gold for the aim.
const QColor eqMeasuredLayer::kMeasuredColour(150, 156, 166);
const QColor eqMeasuredLayer::kPredictedColour(255, 255, 255);
const QColor eqMeasuredLayer::kTargetColour(234, 204, 74);

namespace {

const QString kSmoothingKey = QStringLiteral("Measurement/Smoothing");
const QString kOffsetKey = QStringLiteral("Measurement/Offset%1");
const QString kShowTargetKey = QStringLiteral("Measurement/ShowTarget");
const QString kTargetKindKey = QStringLiteral("Measurement/Target");
const QString kCarBassKey = QStringLiteral("Measurement/CarBassDb");
const QString kCarTrebleKey = QStringLiteral("Measurement/CarTrebleDbPerDecade");
const char *const kTargetCar = "car";
const char *const kTargetFlat = "flat";

// Far off any screen; keeps a damaged value from reaching the painter as an absurd coordinate.
constexpr float kPixelLimit = 1.0e5f;
constexpr int kLegendLine = 18; // pixels of sample line before each name
constexpr int kLegendGap = 14;
constexpr int kLegendMargin = 6;

} // namespace

eqMeasuredLayer::eqMeasuredLayer(const eqAxis *axis) : m_axis(axis)
{
    loadSettings();
}

double eqMeasuredLayer::octavesOf(smoothingChoice s)
{
    switch (s) {
    case SmoothTwelfth:
        return smoothingWidth::kTwelfth;
    case SmoothSixth:
        return smoothingWidth::kSixth;
    case SmoothThird:
        return smoothingWidth::kThird;
    default:
        return smoothingWidth::kNone;
    }
}

void eqMeasuredLayer::loadSettings()
{
    QSettings s;
    const int smoothing = s.value(kSmoothingKey, int(kDefaultSmoothing)).toInt();
    // A damaged setting falls back to the default rather than to some width nobody chose.
    m_smoothing = smoothing >= 0 && smoothing < kSmoothings ? smoothingChoice(smoothing) : kDefaultSmoothing;
    for (int ci = 0; ci < kChannelCount; ++ci) {
        const double v = s.value(kOffsetKey.arg(ci + 1), 0.0).toDouble();
        m_offsets[size_t(ci)] =
            std::isfinite(v) ? std::clamp(v, -measurementplot::kMaxOffsetDb, measurementplot::kMaxOffsetDb)
                             : 0.0;
    }
    m_showTarget = s.value(kShowTargetKey, true).toBool();
    if (s.value(kTargetKindKey).toString() == QLatin1String(kTargetCar))
        m_target = targetCurve::car(s.value(kCarBassKey, kCarBassRiseDb).toDouble(),
                                    s.value(kCarTrebleKey, kCarTrebleSlopeDbPerDecade).toDouble());
}

void eqMeasuredLayer::saveSettings() const
{
    QSettings s;
    s.setValue(kSmoothingKey, int(m_smoothing));
    for (int ci = 0; ci < kChannelCount; ++ci) {
        if (m_offsets[size_t(ci)] != 0.0)
            s.setValue(kOffsetKey.arg(ci + 1), m_offsets[size_t(ci)]);
        else
            s.remove(kOffsetKey.arg(ci + 1));
    }
    s.setValue(kShowTargetKey, m_showTarget);
    // A target read from a file lasts for the session: the file may be gone at the next start.
    const bool car = m_target.type == targetCurve::kind::Car;
    s.setValue(kTargetKindKey, QLatin1String(car ? kTargetCar : kTargetFlat));
    if (car) {
        s.setValue(kCarBassKey, m_target.bassRiseDb);
        s.setValue(kCarTrebleKey, m_target.trebleSlopeDbPerDecade);
    }
}

void eqMeasuredLayer::setChannel(int ci)
{
    if (ci < 0 || ci >= kChannelCount)
        return;
    m_channel = ci;
    rebuild();
}

void eqMeasuredLayer::rebuild()
{
    m_measured.clear();
    m_predicted.clear();
    m_targetDb.clear();
    ++m_version;
    const measurement::response *m = m_store ? m_store->response(m_channel) : nullptr;
    const int n = m_axis->columns();
    if (!m || n <= 0)
        return;
    std::vector<double> columns(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        columns[size_t(i)] = double(m_axis->xToFreq(float(i)));
    m_measured = measurementplot::measuredColumns(
        m->freqs, m->db, columns, smoothingWidth{octavesOf(m_smoothing)}, m_offsets[size_t(m_channel)]);
    if (m_showTarget)
        m_targetDb = measurementplot::targetColumns(m_target, columns);
}

bool eqMeasuredLayer::levelMoved(const tvam_outchn &channel) const
{
    return active() && float(magnitudeGrid::levelDb(channel)) != m_levelDb;
}

bool eqMeasuredLayer::follow(const eqCurve &curve, const tvam_outchn &channel)
{
    if (!active())
        return false;
    const QVector<float> &sum = curve.sumPx();
    m_levelDb = float(magnitudeGrid::levelDb(channel));
    const float toDb = m_axis->pxPer5dB > 0 ? 5.0f / m_axis->pxPer5dB : 0.0f;
    measurementplot::predictedColumns(m_measured, sum.constData(), sum.size(), toDb, double(m_levelDb),
                                      &m_predicted);
    return true;
}

void eqMeasuredLayer::setSmoothing(smoothingChoice s)
{
    if (s < 0 || s >= kSmoothings)
        return;
    m_smoothing = s;
    saveSettings();
    rebuild();
}

double eqMeasuredLayer::offsetDb(int ci) const
{
    return ci >= 0 && ci < kChannelCount ? m_offsets[size_t(ci)] : 0.0;
}

void eqMeasuredLayer::setOffsetDb(int ci, double db)
{
    if (ci < 0 || ci >= kChannelCount || !std::isfinite(db))
        return;
    m_offsets[size_t(ci)] = std::clamp(db, -measurementplot::kMaxOffsetDb, measurementplot::kMaxOffsetDb);
    saveSettings();
    rebuild();
}

void eqMeasuredLayer::setShowTarget(bool on)
{
    m_showTarget = on;
    saveSettings();
    rebuild();
}

void eqMeasuredLayer::setTarget(const targetCurve &t)
{
    m_target = t;
    saveSettings();
    rebuild();
}

// ---- painting: plot coordinates (x right from the plot's left, y up from 0 dB) --------------------------

void eqMeasuredLayer::paintColumns(QPainter &p, const std::vector<float> &db, const QColor &colour,
                                   qreal width, Qt::PenStyle style) const
{
    const float scale = m_axis->pxPer5dB / 5.0f;
    const int n = std::min(int(db.size()), m_axis->columns());
    QVector<QPointF> run;
    run.reserve(n);
    p.setPen(QPen(colour, width, style, Qt::SquareCap, Qt::BevelJoin));
    auto flush = [&p, &run] {
        if (run.size() > 1)
            p.drawPolyline(run.constData(), run.size());
        run.clear();
    };
    for (int i = 0; i < n; ++i) {
        const float v = db[size_t(i)];
        if (!std::isfinite(v)) {
            flush();
            continue;
        }
        run.append(QPointF(i, double(std::clamp(v * scale, -kPixelLimit, kPixelLimit))));
    }
    flush();
}

// The plot's own rectangle (+15 dB .. -20 dB), in plot coordinates: a measurement far above or below
// stops at the grid's edge instead of running over the legend and the axis labels.
QRectF eqMeasuredLayer::plotArea() const
{
    const double px = m_axis->pxPer5dB;
    return QRectF(0, -4 * px, m_axis->plotWidth, 7 * px);
}

// Plot coordinates (dB up from the 0 dB line), clipped to the plot; the caller restores the painter.
void eqMeasuredLayer::beginPlot(QPainter &p) const
{
    p.save();
    p.translate(m_axis->xLeft, m_axis->yZero);
    p.scale(1, -1);
    p.setClipRect(plotArea());
    p.setRenderHint(QPainter::Antialiasing);
}

void eqMeasuredLayer::paintStatic(QPainter &p) const
{
    if (!active())
        return;
    beginPlot(p);
    if (m_showTarget)
        paintColumns(p, m_targetDb, kTargetColour, 1.5, Qt::DashLine);
    paintColumns(p, m_measured, kMeasuredColour, 1.0, Qt::SolidLine);
    p.restore();
    paintLegend(p);
}

void eqMeasuredLayer::paintPredicted(QPainter &p) const
{
    if (!active())
        return;
    beginPlot(p);
    paintColumns(p, m_predicted, kPredictedColour, 2.0, Qt::SolidLine);
    p.restore();
}

void eqMeasuredLayer::paintLegend(QPainter &p) const
{
    struct item {
        const char *key;
        QColor colour;
        Qt::PenStyle style;
    };
    std::vector<item> items = {{"measure.legendMeasured", kMeasuredColour, Qt::SolidLine},
                               {"measure.legendPredicted", kPredictedColour, Qt::SolidLine}};
    if (m_showTarget)
        items.push_back({"measure.legendTarget", kTargetColour, Qt::DashLine});
    const QFontMetrics fm(p.font());
    // Top left of the plot, above the +15 dB line's labels, where no curve is drawn in a normal tuning.
    double x = double(m_axis->xLeft) + kLegendMargin;
    const double y =
        std::max(double(fm.height()), double(m_axis->yZero) - 3.0 * m_axis->pxPer5dB - kLegendMargin);
    p.save();
    for (const item &it : items) {
        QString name = getLangText(QString::fromLatin1(it.key));
        if (it.key == items.front().key)
            name += QStringLiteral(" (%1)").arg(
                getLangText(QStringLiteral("measure.smoothing%1").arg(int(m_smoothing))));
        p.setPen(QPen(it.colour, 2, it.style));
        p.drawLine(QPointF(x, y - fm.ascent() / 3.0), QPointF(x + kLegendLine, y - fm.ascent() / 3.0));
        x += kLegendLine + 4;
        p.setPen(it.colour);
        p.drawText(QPointF(x, y), name);
        x += fm.horizontalAdvance(name) + kLegendGap;
    }
    p.restore();
}
