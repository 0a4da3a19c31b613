#pragma once

// The measurement drawn on the EQ graph for the current channel, under its filter curves: the measured
// response (smoothed, its 200 Hz .. 2 kHz mean on the 0 dB line, moved by the user's offset), the target,
// and the predicted response (the measurement plus the channel's level, bands and crossovers), with a
// legend naming them.
//
// Its columns are made when the measurement, the smoothing, the offset, the target or the plot's width
// change; an edit only adds the channel's sum to the measured columns (follow()). Painting only draws.
// The user picks the smoothing, moves the measurement and shows or hides the target from the graph's
// context menu; the choices are kept in the user's settings.

#include "dspmath/filtermath.h"
#include "dspmath/targetcurve.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

class QPainter;
class channelMeasurements;
class eqCurve;

class eqMeasuredLayer {
public:
    enum smoothingChoice { SmoothNone = 0, SmoothTwelfth = 1, SmoothSixth = 2, SmoothThird = 3, kSmoothings };
    static constexpr smoothingChoice kDefaultSmoothing = SmoothSixth;
    static constexpr double kOffsetStepDb = 1.0;
    static const QColor kMeasuredColour;
    static const QColor kPredictedColour;
    static const QColor kTargetColour;

    explicit eqMeasuredLayer(const eqAxis *axis);

    void setStore(const channelMeasurements *store) { m_store = store; }
    // The channel shown; rebuilds.
    void setChannel(int ci);
    // Measurement, settings or plot width changed: the static columns again.
    void rebuild();
    // The predicted curve from the channel's current sum and level; true when it changed.
    bool follow(const eqCurve &curve, const tvam_outchn &channel);
    // The level on the record differs from the one the predicted curve was made with.
    bool levelMoved(const tvam_outchn &channel) const;

    bool active() const { return !m_measured.empty(); }
    int channel() const { return m_channel; }
    // Bumps whenever the static columns change (a frame built on an older one is stale).
    quint64 version() const { return m_version; }

    smoothingChoice smoothing() const { return m_smoothing; }
    void setSmoothing(smoothingChoice s);
    static double octavesOf(smoothingChoice s);
    double offsetDb(int ci) const;
    void setOffsetDb(int ci, double db);
    bool showsTarget() const { return m_showTarget; }
    void setShowTarget(bool on);
    const targetCurve &target() const { return m_target; }
    void setTarget(const targetCurve &t);

    // Per plot column, in dB (NaN: nothing to draw there).
    const std::vector<float> &measuredDb() const { return m_measured; }
    const std::vector<float> &predictedDb() const { return m_predicted; }
    const std::vector<float> &targetDb() const { return m_targetDb; }

    // Measured, target and the legend: what changes only with version().
    void paintStatic(QPainter &p) const;
    void paintPredicted(QPainter &p) const;

private:
    void loadSettings();
    void saveSettings() const;
    void paintColumns(QPainter &p, const std::vector<float> &db, const QColor &colour, qreal width,
                      Qt::PenStyle style) const;
    void paintLegend(QPainter &p) const;
    QRectF plotArea() const;
    void beginPlot(QPainter &p) const;

    const eqAxis *m_axis;
    const channelMeasurements *m_store = nullptr;
    int m_channel = 0;
    smoothingChoice m_smoothing = kDefaultSmoothing;
    std::array<double, kChannelCount> m_offsets{};
    bool m_showTarget = true;
    targetCurve m_target;
    std::vector<float> m_measured, m_predicted, m_targetDb;
    float m_levelDb = 0.0f;
    quint64 m_version = 0;
};
