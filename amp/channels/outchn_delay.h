#pragma once

// The delay window: the time-alignment table, one row per output channel with its speaker position,
// its delay in milliseconds (typed or on a slider) and as a distance in centimetres, its phase, and
// one of three delay groups. A delay change in one row is added to every other row of its group, and
// the two halves of a bridged pair keep one delay and one phase.
// Rows edit the channel records in place and announce; the main window refreshes and sends.

#include "usbctrl/tvamparam.h"
#include "widgets/moveablewidget.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class QLabel;
class QSlider;
class QSpinBox;
class filterinput_lineedit;
class mLabel;

constexpr int kDelayGroupCount = 3; // groups 1..3; 0 = none

// The column header: eight centred captions over the row cells.
class outchn_delay_title : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionCount = 8;

    explicit outchn_delay_title(QWidget *parent = nullptr);

    void retranslate();
    QLabel *caption(int column) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::array<QLabel *, kCaptionCount> m_captions{};
};

// The group choice of a row: three squares, at most one selected; pressing the selected one clears it.
class outchn_delay_out_group : public QWidget {
    Q_OBJECT
public:
    explicit outchn_delay_out_group(QWidget *parent = nullptr);

    int selectedGroup() const { return m_group; }
    // The hit square of group k + 1, in widget pixels.
    QRect square(int k) const;

signals:
    void chngroupchanged(int gi);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // The group (1..3) whose square holds pos, or 0.
    int groupAt(const QPoint &pos) const;

    int m_group = 0;
    std::array<QRect, kDelayGroupCount> m_squares{};
};

// One channel's row.
class outchn_delay_out : public QWidget {
    Q_OBJECT
public:
    enum Column { NameColumn, MsColumn, SliderColumn, CmColumn, PhaseColumn, GroupColumn, kCellCount };

    explicit outchn_delay_out(QWidget *parent = nullptr);

    // Attaches the row to channel `index`'s record and fills it.
    void setChannelParam(tvam_outchn *chn, int index);
    // Fills every control from the record. Values the controls cannot hold are shown clamped (a delay
    // that is no number as 0, an unknown speaker position as the first name) and left in the record.
    void refresh();
    // New captions for the speaker positions; refills without announcing anything.
    void retranslate();

    int group() const { return m_group; }
    int channelIndex() const { return m_index; }
    tvam_outchn *channelParam() const { return m_chn; }
    bool isUpdating() const { return m_updating; }

    filterinput_lineedit *cell(int column) const;
    QSlider *delaySlider() const { return m_slider; }
    QSpinBox *phaseBox() const { return m_phase; }
    outchn_delay_out_group *groupSelector() const { return m_groupSelector; }

signals:
    void delaychanged(int ci, float delta);
    void phasechanged(int ci);
    void groupchanged(int ci, int gi);

public slots:
    void slot_mschanged();
    void slot_delaychanged(int pos);
    void slot_phasechanged(int v);
    void slot_chngroupchanged(int gi);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildNames();
    // Stores a new delay, refills and announces the change against what the row showed before.
    void commitDelay(float delayMs);

    int m_group = 0;
    tvam_outchn *m_chn = nullptr;
    QStringList m_names;
    std::array<filterinput_lineedit *, kCellCount> m_cells{};
    QSlider *m_slider;
    QSpinBox *m_phase;
    outchn_delay_out_group *m_groupSelector;
    int m_index = 0;
    bool m_updating = false;
};

class outchn_delay : public MoveableWidget {
    Q_OBJECT
public:
    outchn_delay();

    // Row i edits chn[i], for all twelve channels; chn points at the first of twelve records.
    void setChannelParams(tvam_outchn *chn);
    // Refills every row, then sizes, lays out and centres the window as on showing.
    void refresh();
    void retranslate();
    // Shows the rows of the connected model's output channels and hides the others.
    void adaptToDevice(bool skipRelayout);

    outchn_delay_out *row(int i) const;
    // The other half of channel ci's bridged pair, which keeps one delay and phase with it, or -1.
    static int bridgedPartner(int ci);
    outchn_delay_title *header() const { return m_header; }
    mLabel *titleLabel() const { return m_title; }
    mLabel *closeButton() const { return m_close; }
    QWidget *innerFrame() const { return m_frame; }
    // The window's size for the current output-channel count.
    static QSize windowSize();

signals:
    void outdelaychanged(int ci);
    void outphasechanged(int ci);

public slots:
    void slot_onclicked_close(int idx, QString text);
    void slot_outdelaychanged(int ci, float delta);
    void slot_outphasechanged(int ci);

protected:
    QSize shownSize() const override;
    void layoutContent() override;

private:
    // Announces the delay row ci now holds, after giving it to the other half of ci's bridged pair
    // unless that half has moved already; marks what moved.
    void announceDelay(int ci, std::array<bool, kChannelCount> &moved);

    mLabel *m_title;
    mLabel *m_close;
    QLabel *m_titleBar;
    QWidget *m_frame;
    outchn_delay_title *m_header;
    std::array<outchn_delay_out *, kChannelCount> m_rows{};
    tvam_outchn *m_chn = nullptr;
};
