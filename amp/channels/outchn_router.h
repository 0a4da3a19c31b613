#pragma once

// The router window: the input-to-output mixing matrix. One column per output channel, one row per
// input of the device, a level cell where they meet, and a last row that assigns each channel its
// speaker position. Edits go straight into the channel records and are announced; the main window sends
// them to the amplifier.

#include "channels/outchn_router_inuse.h"
#include "usbctrl/tvamparam.h"
#include "widgets/moveablewidget.h"

#include <QString>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPaintEvent;
class QPushButton;
class QResizeEvent;
class QSlider;
class filterinput_lineedit;
class mLabel;

// One level cell: a numeric box and a slider in tenths of a dB. A drag is reported at most once per
// pending-value window, in whole dB, with the position reached when the window ends; the box shows that
// whole level all along, and the slider settles on it, so the cell shows what the amplifier is sent.
class outchn_router_out_inlevel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPendingWindowMs = 300;
    static constexpr int kSliderTicksPerDb = 10;

    explicit outchn_router_out_inlevel(int index = 0, QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    // Slider range min x 10 .. max x 10. A range that is not finite or inverted is refused (logged).
    void setRange(float minimum, float maximum);
    float minimum() const { return m_minimum; }
    float maximum() const { return m_maximum; }
    // The owner's fill: shows db clamped to the range (NaN shows the minimum) and announces nothing.
    void setValue(float db);
    float value() const { return m_value; }
    // Whether a pending-value window is open, i.e. a report is still to come.
    bool isPending() const { return m_window.isActive(); }

    filterinput_lineedit *edit() const { return m_edit; }
    QSlider *slider() const { return m_slider; }

signals:
    void valueChanged(int idx, float value);

public slots:
    void slot_valuechanged_slider(int value);
    void slot_valuechanged_wheel();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reportPending();
    // Puts the slider on the level last reported, once no drag or report is under way.
    void showReported();

    int m_index;
    float m_minimum;
    float m_maximum;
    float m_value;
    filterinput_lineedit *m_edit;
    QSlider *m_slider;
    bool m_updating = false;
    float m_pending = 0.0f;
    QTimer m_window;
};

// One output channel's column: channel button, the level cells of rows 0..11 and the speaker-position
// box on row 12.
class outchn_router_out : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLevelCells = 12;

    explicit outchn_router_out(QWidget *parent = nullptr);

    // Stores the index and names the channel button "CH " + (index + 1).
    void setIndex(int index);
    int index() const { return m_index; }
    void setChannelParam(tvam_outchn *record) { m_record = record; }
    tvam_outchn *channelParam() const { return m_record; }

    // Shows the record under the device's input source; writes nothing and announces no edit.
    void refill();
    // Speaker-position captions again in the current language; the choice stays.
    void retranslate();
    // Hides from the drop-down list every position another channel holds.
    void hideSpeakerPositionsInUse();
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isRefilling() const { return m_refilling; }

    // Places row `row` with its top at designTop (design pixels, window coordinates).
    void placeRow(int row, int designTop);
    void setRowVisible(int row, bool visible);

    QPushButton *channelButton() const { return m_button; }
    QComboBox *speakerBox() const { return m_speaker; }
    // nullptr outside 0..11.
    outchn_router_out_inlevel *cell(int row) const;

signals:
    void selectChannel(int idx);
    void inLevelChanged_chn(int chn, int inSrc);
    void channelNameIdChanged(int ci);
    void spekerTypeChanged();

public slots:
    void slot_onclicked_btn();
    void slot_inLevelChanged(int idx, float value);
    void slot_typechanged(int ti);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Puts the held position into the box without announcing it and keeps the in-use flags in step.
    void showSpeakerPosition(int channelNameId);

    QPushButton *m_button;
    QComboBox *m_speaker;
    outchn_router_out_inlevel *m_cells[kLevelCells];
    int m_index = 0;
    bool m_selected = false;
    tvam_outchn *m_record = nullptr;
    bool m_refilling = false;
    // The position this column has marked in use (0: none).
    int m_held = 0;
};

class outchn_router : public MoveableWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 13;
    static constexpr int kColumns = kChannelCount;

    outchn_router();

    // Column i shows channel record first + i.
    void setChannelParams(tvam_outchn *first);
    // Columns below the output-channel count refill, then the show handling runs again.
    void refresh();
    void retranslate();
    // Marks column chn as the current channel without announcing anything.
    void setCurrentChannel(int chn);
    void adaptToDevice(bool skipRelayout);

    // The window's size for the connected model and source, in design pixels.
    static QSize designSize();

    // nullptr outside the range.
    outchn_router_out *column(int ci) const;
    QLabel *rowHeader(int row) const;
    QLabel *rowStripe(int row) const;
    mLabel *titleLabel() const { return m_title; }
    mLabel *closeButton() const { return m_close; }

signals:
    void channelchanged(int ci);
    void inLevelChanged_chn(int ci, int inSrc);
    void channelNameIdChanged(int ci);

public slots:
    void slot_onclicked_close(int idx, QString text);
    void slot_selectChannel(int chn);
    void slot_channelNameIdChanged(int ci);
    void slot_inLevelChanged_chn(int ci, int inSrc);
    void slot_speakerTypeChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    QSize shownSize() const override;
    void layoutContent() override;
    // The row stripes follow the input source the window opens on.
    void prepareShown() override;

private:
    void applyRowVisibility();
    void applyRowStripes();
    void setInputHeaders();

    QLabel *m_titleBar;
    mLabel *m_title;
    mLabel *m_close;
    QLabel *m_headers[kRows];
    QLabel *m_stripes[kRows];
    outchn_router_out *m_columns[kColumns];
    tvam_outchn *m_first = nullptr;
};
