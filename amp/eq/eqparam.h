#pragma once

// The band editors below the EQ graph: one column per EQ band with its number, frequency, Q and gain
// boxes, a vertical gain slider and an on/off toggle. Every edit goes straight into the channel's band
// record and is announced; channels tied by Link EQ or a bridge also hear the change as a difference.

#include "eq/filterenable.h"
#include "eq/filtergain.h"
#include "eq/filterinput.h"
#include "usbctrl/tvamparam.h"

#include <QWidget>

#include <array>

class QLabel;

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
