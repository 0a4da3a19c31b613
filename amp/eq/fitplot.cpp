/*
 * Keeps three curves over one shared list of frequencies and draws them on a grid of dB against
 * log frequency. setCurves() cuts the four vectors to the shortest, works out the dB edges and
 * asks for a repaint. paintEvent() only reads what that left, and relies on the equal lengths to
 * index each curve by frequency.
 */
#include "eq/fitplot.h"

#include "eq/eqmeasured.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMarginDb = 3.0;
constexpr double kMinSpanDb = 12.0;
constexpr double kGridStepDb = 6.0;
const QColor kBackground(0, 0, 0);
const QColor kGrid(0, 96, 128, 196);
const QColor kBefore(150, 156, 166, 160);

} // namespace

fitplot::fitplot(QWidget *parent) : QWidget(parent) {}

void fitplot::setCurves(std::vector<double> freqs, std::vector<double> before, std::vector<double> after,
                        std::vector<double> target)
{
    const size_t n = std::min({freqs.size(), before.size(), after.size(), target.size()});
    m_freqs.assign(freqs.begin(), freqs.begin() + long(n));
    m_before.assign(before.begin(), before.begin() + long(n));
    m_after.assign(after.begin(), after.begin() + long(n));
    m_target.assign(target.begin(), target.begin() + long(n));
    double lo = 1e300, hi = -1e300;
    for (const std::vector<double> *c : {&m_before, &m_after, &m_target})
        for (double v : *c)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    // With no finite value lo is still above hi; -6 and 6 dB stand in, which puts the edges at -9
    // and 9.
    if (!(hi >= lo)) {
        lo = -kMinSpanDb / 2;
        hi = kMinSpanDb / 2;
    }
    const double mid = (lo + hi) / 2;
    // A span under 12 dB counts as 12, and 3 dB is added at each end: values from -4 to 2 have
    // their middle at -1, a half of 9 and edges at 8 and -10.
    const double half = std::max(hi - lo, kMinSpanDb) / 2 + kMarginDb;
    m_top = mid + half;
    m_bottom = mid - half;
    update();
}

void fitplot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    if (m_freqs.size() < 2 || !(m_top > m_bottom))
        return;
    const double w = width(), h = height();
    const double l0 = std::log(m_freqs.front()), l1 = std::log(m_freqs.back());
    auto x = [&](double f) { return (std::log(f) - l0) / (l1 - l0) * (w - 1); };
    auto y = [&](double db) { return (m_top - db) / (m_top - m_bottom) * (h - 1); };
    p.setPen(kGrid);
    // Starts at the first multiple of 6 dB not below the lower edge: -10 gives -6, then 0 and 6
    // under an edge at 8.
    for (double db = std::ceil(m_bottom / kGridStepDb) * kGridStepDb; db <= m_top; db += kGridStepDb)
        p.drawLine(QPointF(0, y(db)), QPointF(w, y(db)));
    for (double decade = 10; decade <= 100000; decade *= 10)
        for (int k = 1; k < 10; ++k) {
            const double f = decade * k;
            if (f > m_freqs.front() && f < m_freqs.back())
                p.drawLine(QPointF(x(f), 0), QPointF(x(f), h));
        }
    p.setRenderHint(QPainter::Antialiasing);
    auto curve = [&](const std::vector<double> &v, const QColor &colour, qreal width, Qt::PenStyle style) {
        QPainterPath path;
        bool open = false;
        for (size_t i = 0; i < m_freqs.size(); ++i) {
            // A value that is not finite leaves a gap; the next finite one starts a new piece.
            if (!std::isfinite(v[i])) {
                open = false;
                continue;
            }
            // Held to 1000 dB past the edges, so an extreme value still runs off the plot without
            // a huge coordinate.
            const QPointF pt(x(m_freqs[i]), y(std::clamp(v[i], m_bottom - 1e3, m_top + 1e3)));
            if (open)
                path.lineTo(pt);
            else
                path.moveTo(pt);
            open = true;
        }
        p.setPen(QPen(colour, width, style));
        p.drawPath(path);
    };
    curve(m_target, eqMeasuredLayer::kTargetColour, 1.5, Qt::DashLine);
    curve(m_before, kBefore, 1.0, Qt::SolidLine);
    curve(m_after, eqMeasuredLayer::kPredictedColour, 1.5, Qt::SolidLine);
}
