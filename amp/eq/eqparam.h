#pragma once

// The band editors below the EQ graph: one column per EQ band with its number, frequency, Q and gain
// boxes, a vertical gain slider and an on/off toggle. Every edit goes straight into the channel's band
// record and is announced; channels tied by Link EQ or a bridge also hear the change as a difference.

#include "usbctrl/tvamparam.h"

#include <QColor>
#include <QWidget>

#include <array>

class QLabel;
class QSlider;
class filterinput_lineedit;

// Number, frequency, Q and gain of one band. The boxes write the record; the owner fills them.
class filterInput : public QWidget {
    Q_OBJECT
public:
    enum BoxIndex { FreqBox = 0, QBox = 1, GainBox = 2, BoxCount = 3 };
    static const QColor kGeqFreqColour;

    explicit filterInput(QWidget *parent = nullptr);

    // Band b with the fixed defaults shown, before any record is bound.
    void initBand(int b);
    // Binds the record; it is shown only when fi is this band.
    void setFilter(int fi, paramfilter *pf);
    void showRecord();
    // In bypass the gain box shows 0 and takes no edits, so a stepped or committed 0 can never
    // overwrite the gain the band keeps for when bypass ends. The owner reloads afterwards.
    void setBypassShown(bool on);
    // The graphic mode's fixed frequencies: the frequency box shows them in their own colour and no
    // key or wheel changes it; Left, Right and Return still move the focus.
    void setGeqLook(bool on);

    int bandIndex() const { return m_band; }
    paramfilter *record() const { return m_record; }
    bool isBypassShown() const { return m_bypass; }
    bool isGeqLook() const { return m_geq; }
    // 0 frequency, 1 Q, 2 gain; nullptr for any other index.
    filterinput_lineedit *box(int idx) const;
    QLabel *numberLabel() const { return m_number; }

signals:
    void paramsChanged(int fi, paramfilter *pf, float delta_gain, float delta_freq, float delta_q);
    void keyPress_left(int arg, int idx);
    void keyPress_right(int arg, int idx);
    void keyPress_return(int arg);

public slots:
    void slot_updatefreq();
    void slot_updateqs();
    void slot_updategain();
    void slot_keyPress_left(int idx);
    void slot_keyPress_right(int idx);
    void slot_keyPress_return(int idx);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reads box idx into the record field and announces the difference in that field's position.
    void commitBox(int idx);
    bool isLocked(int idx) const;
    void applyLocks();
    void applyFreqStyle();

    int m_band = 0;
    paramfilter *m_record = nullptr;
    bool m_updating = false;
    bool m_bypass = false;
    bool m_geq = false;
    QLabel *m_number;
    std::array<filterinput_lineedit *, BoxCount> m_boxes{};
};

// The vertical gain slider of one band, in tenths of a dB.
class filterGain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliderMin = -120;
    static constexpr int kSliderMax = 120;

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

// The round on/off toggle under a band's slider.
class filterEnable : public QWidget {
    Q_OBJECT
public:
    static const QColor kRingOff;
    static const QColor kRingOn;
    static const QColor kFillOff;
    static const QColor kFillOn;

    explicit filterEnable(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    // Shows the state; announces nothing.
    void setOn(bool on);
    bool isOn() const { return m_on; }

signals:
    void enableChanged(int fi, bool en);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_index = 0;
    bool m_on = false;
};

class eqParam : public QWidget {
    Q_OBJECT
public:
    enum CaptionRow {
        IdCaption = 0,
        FreqCaption,
        QCaption,
        DbCaption,
        PlusCaption,
        ZeroCaption,
        MinusCaption,
        WorkCaption,
        CaptionCount
    };
    static constexpr int kColumns = kPeqBands + 1; // the caption column, then one per band

    explicit eqParam(QWidget *parent = nullptr);

    // The channel whose link groups decide whether edits are repeated; outside 0..11 is refused
    // (logged) and the old index kept.
    void setChannelIndex(int ci);
    // Band 0 of the channel's 31 consecutive band records; null unbinds.
    void setBandRecords(paramfilter *bands);
    void loadBands();
    void setBypassShown(bool on);
    void setGeqMode(bool on);
    void retranslate();

    int channelIndex() const { return m_channel; }
    paramfilter *bandRecords() const { return m_bands; }
    bool isBypassShown() const { return m_bypass; }
    bool isGeqMode() const { return m_geq; }
    // Band b's parts, b in 0..30; nullptr outside.
    filterInput *input(int b) const;
    filterGain *gainSlider(int b) const;
    filterEnable *enableToggle(int b) const;
    QLabel *caption(int row) const;

signals:
    void paramsChanged(int fi, paramfilter *pf);
    void gainChanged(int fi, float g);
    void enableChanged(int fi, bool en);
    void linkeq_filter(int ci, int fi, float delta_gain, float delta_freq, float delta_q, int delta_enable);

public slots:
    void slot_gainChanged(int fi, float g);
    void slot_enableChanged(int fi, bool en);
    void slot_paramsChanged_input(int fi, paramfilter *pf, float delta_gain, float delta_freq, float delta_q);
    void slot_keyPress_left(int arg, int idx);
    void slot_keyPress_right(int arg, int idx);
    void slot_focusNextGroup(int arg);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isLinked() const;
    paramfilter *bandRecord(int fi) const;
    void focusBox(int band, int idx);
    void fitCaptionFonts();

    std::array<filterInput *, kPeqBands> m_inputs{};
    std::array<filterGain *, kPeqBands> m_gains{};
    std::array<filterEnable *, kPeqBands> m_enables{};
    std::array<QLabel *, CaptionCount> m_captions{};
    int m_channel = 0;
    paramfilter *m_bands = nullptr;
    bool m_bypass = false;
    bool m_geq = false;
};
