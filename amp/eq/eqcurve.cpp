/*
 * Keeps one channel's filter views, their square handles and the summed curve in step. The views
 * start on zeroed records held by the curve itself, and resum() does nothing until bind() has
 * moved them to a channel. Since bind() recomputes nothing, refresh() or resize() has to follow
 * it. Both update every view and handle first and sum once at the end, while viewChanged()
 * re-centres a single handle before summing.
 */
#include "eq/eqcurve.h"

#include <cstring>

eqCurve::eqCurve(const eqAxis *axis, int channelIndex, const QColor &c)
    : colour(c), channel(channelIndex), m_axis(axis)
{
    std::memset(m_unbound, 0, sizeof(m_unbound));
    for (int fi = 0; fi < kFiltersPerChannel; ++fi) {
        m_views[size_t(fi)] = std::make_unique<filterView>(axis, fi, &m_unbound[fi]);
        m_viewPtrs[size_t(fi)] = m_views[size_t(fi)].get();
        m_handles[size_t(fi)] = QRect(0, 0, 0, 0); // empty until the first resize gives it a size
    }
}

void eqCurve::bind(tvam_outchn *chn)
{
    for (int fi = 0; fi < kFiltersPerChannel; ++fi) {
        paramfilter *rec = fi < kPeqBands ? &chn->peq[fi] : fi == kFilterHpf ? &chn->hpf : &chn->lpf;
        m_views[size_t(fi)]->filter = rec;
    }
    m_first = &chn->peq[0];
}

void eqCurve::centreHandle(int fi)
{
    const filterView &v = *m_views[size_t(fi)];
    QRect &r = m_handles[size_t(fi)];
    // A 13-pixel handle gives half = 6, so a view at x = 100 covers 94 to 106.
    const int half = r.width() / 2;
    r.moveTopLeft(QPoint(int(v.x) - half, int(v.y) - half));
}

void eqCurve::resum()
{
    if (!m_first)
        return;
    sumChannel(m_viewPtrs.data(), bypass, &m_points, &m_sumPx);
    if (summed)
        summed(*this);
}

void eqCurve::refresh()
{
    for (int fi = 0; fi < kFiltersPerChannel; ++fi) {
        m_views[size_t(fi)]->refresh();
        centreHandle(fi);
    }
    resum();
}

void eqCurve::resize()
{
    for (int fi = 0; fi < kFiltersPerChannel; ++fi) {
        const int side = fi < kPeqBands ? kBandHandle : kXoverHandle;
        m_handles[size_t(fi)].setSize(QSize(side, side));
    }
    m_points.fill(0, m_axis->columns());
    refresh();
}

void eqCurve::viewChanged(int fi)
{
    centreHandle(fi);
    resum();
}

int eqCurve::handleAt(int x, int y) const
{
    for (int fi = 0; fi < kFiltersPerChannel; ++fi)
        if (m_handles[size_t(fi)].contains(x, y))
            return fi;
    return -1;
}
