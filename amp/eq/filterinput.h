#pragma once

// Number, frequency, Q and gain of one EQ band. The boxes write the band's record and announce the
// difference; the owner fills them.

#include "usbctrl/tvamparam.h"

#include <QColor>
#include <QWidget>

#include <array>

class QLabel;
class filterinput_lineedit;

class filterInput : public QWidget {
    Q_OBJECT
public:
    enum BoxIndex { FreqBox = 0, QBox = 1, GainBox = 2, BoxCount = 3 };
    // Rows of the widget, top to bottom: the band number, then the three boxes.
    static constexpr int kRows = 1 + BoxCount;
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
