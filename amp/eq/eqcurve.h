#pragma once

// One channel's curve on the EQ graph: its 33 filter views, their handles and the summed response.

#include "dspmath/filtermath.h"

#include <QColor>
#include <QRect>
#include <QVector>

#include <array>
#include <functional>
#include <memory>

class eqCurve {
public:
    static constexpr int kBandHandle = 13;
    static constexpr int kXoverHandle = 9;

    eqCurve(const eqAxis *axis, int channel, const QColor &colour);

    // Binds the 33 views to the channel's records, in filter index order.
    void bind(tvam_outchn *channel);
    bool isBound() const { return m_first != nullptr; }

    // Every view refreshed, handles re-centred, and the sum recomputed.
    void refresh();
    // After a plot resize: handles take their sizes, then everything is refreshed.
    void resize();
    // After one view changed: its handle follows and the sum is recomputed.
    void viewChanged(int fi);
    void resum();

    filterView &view(int fi) { return *m_views[size_t(fi)]; }
    const filterView &view(int fi) const { return *m_views[size_t(fi)]; }
    const QRect &handle(int fi) const { return m_handles[size_t(fi)]; }
    // The first handle (in filter index order) holding the plot point, or -1.
    int handleAt(int x, int y) const;
    const QVector<int> &points() const { return m_points; }
    // The same sums before truncation, in pixels per column.
    const QVector<float> &sumPx() const { return m_sumPx; }
    // Called after every new sum (the graph lets a measured channel's predicted curve follow).
    std::function<void(const eqCurve &)> summed;

    QColor colour;
    int highlighted = -1;
    int channel;
    bool bypass = false;
    bool geqMode = false;

private:
    void centreHandle(int fi);
    std::array<std::unique_ptr<filterView>, kFiltersPerChannel> m_views;
    std::array<const filterView *, kFiltersPerChannel> m_viewPtrs{};
    std::array<QRect, kFiltersPerChannel> m_handles;
    QVector<int> m_points;
    QVector<float> m_sumPx;
    paramfilter *m_first = nullptr;
    const eqAxis *m_axis;
    paramfilter m_unbound[kFiltersPerChannel]; // what the views point at until bound
};
