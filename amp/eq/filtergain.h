#pragma once

// The vertical gain slider of one EQ band, in tenths of a dB, with the +12, 0 and -12 marks drawn
// across it.

#include <QWidget>

class QSlider;

class filterGain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliderMin = -120;
    static constexpr int kSliderMax = 120;
    // The +12 and -12 marks lie this share of the widget's height above and below its middle.
    static constexpr double kMarkShare = 0.465;

    explicit filterGain(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    // Parks the slider at 0 without announcing; slider moves are ignored while bypass is on.
    void setBypass(bool on);
    bool isBypass() const { return m_bypass; }
    // Silent fill from the record. A gain that is no number shows as the bottom of the range, an
    // infinite or oversized one at the nearer end.
    void setGain(float g, bool enabled);

    QSlider *slider() const { return m_slider; }

signals:
    void gainchanged(int idx, float g);

public slots:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QSlider *m_slider;
    int m_index = 0;
    bool m_updating = false;
    bool m_bypass = false;
};
