#pragma once

// "Fit EQ to target…": the fit's settings for one channel with a measurement (target, range, largest
// boost, smoothing, which bands), the curves before and after with their deviations from the target,
// and "Apply". Every change of a setting fits again at once (a fit takes tens of milliseconds), so what
// the window shows is always what Apply sends. The fit itself is the device library's; the main window
// sends the bands.

#include "dspmath/eqfit.h"
#include "tuning/measurement.h"
#include "widgets/moveablewidget.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class fitplot;
class mLabel;

class eqfitdialog : public MoveableWidget {
    Q_OBJECT
public:
    enum targetChoice { TargetFlat = 0, TargetCar = 1, TargetFile = 2 };
    // The smoothings offered, item index = choice; 1/6 octave is the default.
    static constexpr int kSmoothingItems = 3;
    static constexpr int kDefaultSmoothingItem = 1;

    eqfitdialog();

    // What to fit: channel ci as it is now, its measurement and whether the graph shows it in the
    // graphic mode. The range goes back to the channel's default when the channel is another one than
    // before. Fits at once.
    void setSubject(int ci, const tvam_outchn &channel, const measurement::response &measured,
                    bool graphicMode);
    // Whether Apply can send (the amplifier is there and read).
    void setApplyEnabled(bool on);
    // The target shown when the window opens (the graph's).
    void setTarget(const targetCurve &target);

    int channel() const { return m_channel; }
    eqfit::request request() const;
    const eqfit::result &result() const { return m_result; }
    targetCurve target() const;
    void retranslate();
    // Fits with the settings as they stand.
    void refit();

    // ---- for tests ----
    QComboBox *targetBox() const { return m_targetBox; }
    QDoubleSpinBox *bassBox() const { return m_bass; }
    QDoubleSpinBox *trebleBox() const { return m_treble; }
    QPushButton *fileButton() const { return m_fileButton; }
    QSpinBox *lowBox() const { return m_low; }
    QSpinBox *highBox() const { return m_high; }
    QDoubleSpinBox *boostBox() const { return m_boost; }
    QComboBox *smoothingBox() const { return m_smoothing; }
    QCheckBox *widerBox() const { return m_wider; }
    QLabel *figuresLabel() const { return m_figures; }
    QPushButton *applyButton() const { return m_apply; }
    fitplot *plot() const { return m_plot; }
    mLabel *closeButton() const { return m_close; }

signals:
    // Apply was pressed on a fit that went well.
    void applyRequested();
    // The user chose another target (the graph shows it too).
    void targetChanged();

public slots:
    void slot_onclose(int i, QString title);

protected:
    QSize shownSize() const override;
    void layoutContent() override;

private:
    void chooseTargetFile();
    void showTargetControls();
    void showResult();
    QString channelLine() const;

    QLabel *m_titleBar;
    QWidget *m_frame;
    mLabel *m_title;
    mLabel *m_close;
    QLabel *m_channelLine;
    QLabel *m_targetCaption, *m_bassCaption, *m_trebleCaption, *m_rangeCaption, *m_rangeTo, *m_boostCaption,
        *m_smoothingCaption, *m_bandsCaption, *m_bandsText, *m_fileName;
    QComboBox *m_targetBox;
    QDoubleSpinBox *m_bass, *m_treble;
    QPushButton *m_fileButton;
    QSpinBox *m_low, *m_high;
    QDoubleSpinBox *m_boost;
    QComboBox *m_smoothing;
    QCheckBox *m_wider;
    fitplot *m_plot;
    QLabel *m_figures;
    QPushButton *m_apply;

    int m_channel = -1;
    tvam_outchn m_record{};
    measurement::response m_measured;
    bool m_graphic = false;
    targetCurve m_fileTarget; // the points of the last target file read
    QString m_fileTargetName;
    QString m_fileProblem;
    eqfit::result m_result;
    bool m_applyEnabled = false;
    bool m_quiet = false; // while the window sets its own controls
};
