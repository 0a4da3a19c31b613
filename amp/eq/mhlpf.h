#pragma once

// The crossover panel beside the EQ graph: cut-off frequency, filter family and slope of one crossover
// record (the current channel's high-pass or low-pass). Edits go straight into the record and are
// announced; the main window sends them. When the main window re-fills the panel from a record, the
// fill is never taken for an edit.

#include "usbctrl/tvamparam.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class filterinput_lineedit;

class mHlpf : public QWidget {
    Q_OBJECT
public:
    // The captions of the three rows, in order.
    enum Row { FreqRow = 0, TypeRow = 1, SlopeRow = 2, RowCount = 3 };

    static constexpr int kFreqMin = 20;
    static constexpr int kFreqMax = 20000;

    explicit mHlpf(QWidget *parent = nullptr);

    void setTitle(const QString &text);
    void setChannelIndex(int ci);
    // Remembers the filter index (31 or 32) and the record, then shows it.
    void bindFilter(int fi, paramfilter *filter);
    // Shows another record under the same filter index (after a crossover drag in the graph).
    void setRecord(paramfilter *filter);
    // Fills the panel from the record without announcing an edit.
    void updateShow();
    // Captions again from the current language.
    void retranslate();

    int channelIndex() const { return m_ci; }
    int filterIndex() const { return m_fi; }
    paramfilter *record() const { return m_filter; }
    bool isUpdating() const { return m_updating; }

    QLabel *titleLabel() const { return m_title; }
    QLabel *captionLabel(int row) const;
    filterinput_lineedit *frequencyBox() const { return m_freqBox; }
    QComboBox *familyList() const { return m_familyList; }
    QComboBox *slopeList() const { return m_slopeList; }

signals:
    void filterChanged(int fi, paramfilter *filter);
    void linkx_freqslope(int ci, int fi, float delta_freq, float delta_type, float delta_slope);

public slots:
    void slot_updatefreq();
    void slot_typeChanged(int index);
    void slot_slopeChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The current channel's crossover is tied when it has a Link X group or a bridge partner.
    bool isLinked() const;
    // Whether a change now goes out to the tied channels as well.
    bool announcesLinks() const;

    QLabel *m_title;
    QLabel *m_captions[RowCount];
    filterinput_lineedit *m_freqBox;
    QComboBox *m_familyList;
    QComboBox *m_slopeList;

    paramfilter *m_filter = nullptr;
    int m_fi = kFilterHpf;
    int m_ci = 0;
    bool m_updating = false;
    // Whether the fill in progress may tell the tied channels (only for a record shown as it is).
    bool m_fillLinks = false;
    // The point size of the lists' text, smaller than usual only when a row is too narrow for it.
    int m_listPoints = 0; // the lists' text size in points; 0 until they first have a width
};
