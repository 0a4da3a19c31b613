#pragma once

// The EQ graph in the middle of the main window: the summed response of every channel that is to be
// seen, the current channel's filters as handles to drag (frequency and gain) or wheel (Q, slope), and
// a column of channel buttons. Edits go straight into the image's records and are announced.

#include "eq/eqcurve.h"
#include "eq/eqmeasured.h"
#include "eq/eqwin_chn.h"
#include "widgets/wheelnotches.h"

#include <QPixmap>
#include <QWidget>

#include <array>
#include <memory>

class QMenu;
class channelMeasurements;

class eqwin : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRepaintMs = 10;
    static const QColor kChannelColours[kChannelCount];

    explicit eqwin(QWidget *parent = nullptr);
    ~eqwin() override;

    void bindParams(tvam_param *image, int count = kChannelCount);
    void showChannels(bool relayout = true);
    void setChannel(int ci);
    void refreshAll();
    void setFilter(int ci, int fi, const paramfilter *record);
    void resetEq(int ci);
    void setBypass(int ci, bool on);
    void setGeqMode(int ci, bool on);

    int currentChannel() const { return m_current; }
    int dragIndex() const { return m_dragIndex; }
    eqCurve &curve(int ci) { return *m_curves[size_t(ci)]; }
    eqwin_chn *channelButton(int ci) { return m_buttons[size_t(ci)]; }
    const eqAxis &axis() const { return m_axis; }
    // Whether channel ci's curve is drawn: its button is on, it shares the current channel's EQ link
    // group, or it is bridged.
    bool curveVisible(int ci) const;

    // The measurements to draw for the current channel (the main window's store); follows its changes.
    void setMeasurements(channelMeasurements *store);
    eqMeasuredLayer &measuredLayer() { return m_measured; }
    // The graph's context menu (smoothing, offset, target), built on first use.
    QMenu *measurementMenu();
    // The legend and the context menu in the current language.
    void retranslate();

signals:
    void filterchanged(int chnidx, int filteridx, paramfilter *filter);
    void linkeq_filter(int ci, int fi, float delta_gain, float delta_freq, float delta_q, int delta_en);
    void bypass_filterpeak(int ci);

public slots:
    void Event10Ms();
    void slot_chn_selected(int ci);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int visibleCount() const;
    // Everything that depends on the number of channels shown: the button column and the curves' sizes.
    void layoutForCount();
    void layoutButtons();
    void paintGrid(QPainter &p) const;
    void paintCurves(QPainter &p) const;
    // What a frame shows depends on these; an unchanged key means the cached frame is still right.
    QByteArray frameKey() const;
    void contentChanged() { ++m_contentVersion; }
    void measurementChanged(int ci);
    void followMeasured();
    void updateMeasurementMenu();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    std::array<std::unique_ptr<eqCurve>, kChannelCount> m_curves;
    std::array<eqwin_chn *, kChannelCount> m_buttons{};
    eqAxis m_axis;
    int m_current = 0;
    int m_dragIndex = -1;
    // The channel count the buttons and curves were last laid out for.
    int m_laidOutCount = -1;
    wheelnotches m_wheel;
    tvam_param *m_image = nullptr;
    quint64 m_contentVersion = 0;
    QPixmap m_grid;  // background, watermark and grid: redrawn only on resize
    QPixmap m_frame; // the last whole frame
    QPixmap m_under; // the grid with the measured and target curves: redrawn when they change
    quint64 m_underVersion = 0;
    eqMeasuredLayer m_measured;
    QMenu *m_measureMenu = nullptr;
    QByteArray m_frameKey;
};
