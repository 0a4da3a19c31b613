#pragma once

// "Summed response…": what the checked channels add up to at the listening position, and delays that
// line their speakers up. A check box per output channel, named by its speaker position; the predicted
// sum of the checked ones with each one's own curve faint behind it; and three ways to propose timings,
// shown beside the current delays: from the distances the user types, from the arrival times the
// channels' measurements show, and for a crossover pair, the delay and polarity that make its sum
// flattest around the crossover. "Apply" hands the proposal to the main window, which sends it as one
// step of the history.
//
// The window follows the live image: the main window calls follow() after every edit and every tuning
// it shows, and only the channels whose records changed are computed again. It reads the image and
// never writes it. A channel's measurement comes from the lookup given (the main window
// gives one into the console's measurement store), and is taken again when the main window says it changed.

#include "dspmath/chainsum.h"
#include "dspmath/delayproposal.h"
#include "dspmath/pairalignment.h"
#include "sum/summeasurements.h"
#include "usbctrl/tvamparam.h"
#include "widgets/moveablewidget.h"

#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class mLabel;
class sumgraph;

// One channel's proposed timing. phase: 0 or 180 degrees, or -1 where the proposal leaves it.
struct sumTiming {
    int channel = -1;
    double delayMs = 0;
    int phase = -1;
};

class summedview : public MoveableWidget {
    Q_OBJECT
public:
    // Header captions of the channel table, left to right.
    enum Column { ColChannel, ColDistance, ColDelay, ColProposed, kColumns };

    summedview();
    ~summedview() override;

    // The image shown; the window keeps the pointer and reads it in follow().
    void bindImage(const tvam_param *image);
    // The image may have changed: every channel whose record differs from what the window last took is
    // computed again, names and delays are shown afresh, and the graph redraws. Cheap when nothing
    // changed. Hidden, the window does nothing until it is shown again.
    void follow();
    void setMeasurementLookup(measurementLookup lookup);
    const measurementLookup &measurementLookupInUse() const { return m_lookup; }
    // Whether "Apply" can send: the main window says so (connected, read, not locked).
    void setApplyPossible(bool possible);
    // After the main window sent a proposal as one step.
    void showApplied();
    void retranslate();

    const std::vector<sumTiming> &proposal() const { return m_proposal; }
    // ---- for tests ----
    const chainSum &sum() const { return *m_sum; }
    sumgraph *graph() const { return m_graph; }
    QCheckBox *channelBox(int ci) const { return m_rows[size_t(ci)].box; }
    QLineEdit *distanceEdit(int ci) const { return m_rows[size_t(ci)].distance; }
    QLabel *delayLabel(int ci) const { return m_rows[size_t(ci)].delay; }
    QLabel *proposedLabel(int ci) const { return m_rows[size_t(ci)].proposed; }
    QLabel *header(int column) const { return m_headers[size_t(column)]; }
    QPushButton *fromDistancesButton() const { return m_fromDistances; }
    QPushButton *fromMeasurementsButton() const { return m_fromMeasurements; }
    QComboBox *pairBox(int k) const { return m_pairBoxes[size_t(k)]; }
    QLineEdit *crossoverEdit() const { return m_crossover; }
    QPushButton *alignButton() const { return m_align; }
    QPushButton *applyButton() const { return m_apply; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *modelNote() const { return m_modelNote; }
    QLabel *phaseNote() const { return m_phaseNote; }
    mLabel *closeButton() const { return m_close; }

signals:
    void applyRequested(const std::vector<sumTiming> &timings);
    // Ctrl+Z and its kin pressed while this window has the focus: the main window's history answers.
    void undoRequested();
    void redoRequested();

public slots:
    // Channel ci's measurement came, went or changed: it is looked up again.
    void measurementChanged(int ci);
    void proposeFromDistances();
    void proposeFromMeasurements();
    void proposeForPair();
    void apply();
    void slot_onclose(int i, QString title);

protected:
    QSize shownSize() const override;
    void layoutContent() override;
    void prepareShown() override;

private:
    struct row {
        QCheckBox *box = nullptr;
        QLineEdit *distance = nullptr;
        QLabel *delay = nullptr;
        QLabel *proposed = nullptr;
    };

    void buildRows();
    void buildPairControls();
    void connectControls();
    int channelCount() const;
    // The channels checked and shown, in order.
    QVector<int> checkedChannels() const;
    void channelToggled(int ci, bool on);
    void syncChecks();
    void pairChosen();
    // Takes every channel's measurement again (on show: the store may have changed while hidden).
    void takeMeasurements();
    void takeMeasurement(int ci);
    void showNames();
    void showDelay(int ci);
    void showProposal();
    void showPhaseNote();
    void setProposal(std::vector<sumTiming> proposal, bool fromPair);
    void dropPair();
    void tell(std::function<QString()> text);
    void showDelayProposal(const delayProposal &p, std::function<QString()> done);
    void updateApply();
    // "CH 3 FL MR"
    QString channelTitle(int ci) const;
    QString channelShort(int ci) const;

    const tvam_param *m_image = nullptr;
    std::unique_ptr<chainSum> m_sum;
    // What the window last took of each channel, to see which ones an edit changed.
    std::array<tvam_outchn, kChannelCount> m_taken{};
    std::array<bool, kChannelCount> m_takenValid{};
    std::array<std::optional<measuredCurve>, kChannelCount> m_measurements;
    std::array<bool, kChannelCount> m_unusable{}; // a measurement came that the chain could not take
    measurementLookup m_lookup;
    int m_shownCount = -1;

    std::vector<sumTiming> m_proposal;
    std::unique_ptr<pairAlignment> m_pair;
    int m_pairA = -1;
    int m_pairB = -1;
    bool m_proposalFromPair = false;
    bool m_applyPossible = false;
    // What the status line says, worded again on a change of language.
    std::function<QString()> m_statusText;
    bool m_saidSent = false;

    QLabel *m_titleBar;
    QWidget *m_frame;
    mLabel *m_title;
    mLabel *m_close;
    std::array<QLabel *, kColumns> m_headers{};
    std::array<row, kChannelCount> m_rows{};
    QPushButton *m_fromDistances;
    QPushButton *m_fromMeasurements;
    QLabel *m_pairCaption;
    std::array<QComboBox *, 2> m_pairBoxes{};
    QLabel *m_crossoverCaption;
    QLineEdit *m_crossover;
    QPushButton *m_align;
    QPushButton *m_apply;
    QLabel *m_status;
    sumgraph *m_graph;
    QLabel *m_modelNote;
    QLabel *m_phaseNote;
};
