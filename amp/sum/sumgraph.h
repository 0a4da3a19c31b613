#pragma once

// The summed view's graph: the predicted sum of the checked channels at the listening position, each
// checked channel's own curve faint behind it, or a crossover pair's sum before and after its alignment.
// 20 Hz .. 20 kHz on the EQ graph's scales (the same log-frequency mapping and the same 35 dB from +15
// to -20). The lines are built from the sum's numbers when they change; painting only draws them.

#include "dspmath/filtermath.h"

#include <QPixmap>
#include <QPolygonF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>
#include <complex>
#include <vector>

class chainSum;
struct pairAlignment;

class sumgraph : public QWidget {
    Q_OBJECT
public:
    explicit sumgraph(QWidget *parent = nullptr);

    // What the graph draws from. The sum belongs to the summed view and outlives the graph.
    void setSum(const chainSum *sum);
    // The channels the model has; the others are never drawn.
    void setChannelCount(int count);
    // The curves of these channels (and the sum) changed: their lines are rebuilt, the others kept.
    void channelsChanged(const QVector<int> &channels);
    // Every line again: a check box changed, or a measurement came or went.
    void allChanged();
    // A pair's sum before and after its alignment, drawn instead of the whole sum; null leaves pair mode.
    void setPair(const pairAlignment *pair, int channelA, int channelB);
    bool showsPair() const { return m_pairA >= 0; }
    // The legend's words: the sum, and the pair before and after.
    void setLegend(const QString &sum, const QString &before, const QString &after);

    // ---- for tests and benchmarks ----
    const eqAxis &axis() const { return m_axis; }
    // Bumped whenever a line changes: what a repaint would show is new.
    quint64 contentVersion() const { return m_version; }
    const QPolygonF &sumLine() const { return m_sumLine; }
    const QPolygonF &channelLine(int ci) const;
    const QPolygonF &afterLine() const { return m_afterLine; }
    // The level a line shows at widget pixel height y.
    double dbAtY(double y) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The plot's width for eqAxis such that 20 kHz falls on the right edge of the room left for it.
    void fitAxis();
    QPolygonF lineOf(const std::vector<std::complex<double>> &values, std::size_t first,
                     std::size_t last) const;
    void rebuildChannel(int ci);
    void rebuildSum();
    void rebuildPair();
    void paintGrid(QPainter &p) const;
    void paintLegend(QPainter &p) const;
    QRectF plotRect() const;
    bool drawn(int ci) const;

    const chainSum *m_sum = nullptr;
    const pairAlignment *m_pair = nullptr;
    int m_pairA = -1;
    int m_pairB = -1;
    int m_count = 0;
    eqAxis m_axis;
    std::vector<double> m_x; // per grid point: its x in widget pixels
    std::array<QPolygonF, kChannelCount> m_channelLines;
    QPolygonF m_sumLine, m_beforeLine, m_afterLine;
    QString m_sumText, m_beforeText, m_afterText;
    QPixmap m_grid; // background and grid: redrawn only on resize
    quint64 m_version = 0;
};
