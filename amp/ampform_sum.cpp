// "Summed response…": the summed view, opened beside the main window and fed every change of the live
// image, and its "Apply": the proposed delays (and a pair's polarity) sent through the tuning engine as
// one step of the history, so one undo takes them all back.

#include "ampform.h"

#include "languagetables.h"
#include "menuindex.h"
#include "storage/linktables.h"
#include "sum/summedview.h"
#include "tuning/channelmeasurements.h"
#include "tuning/measuredcurve.h"

#include <QWindow>

namespace {

const QString kHistoryKey = QStringLiteral("sumtimings");

} // namespace

void ampform::slot_summedResponse()
{
    if (!m_sum) {
        m_sum = new summedview;
        connect(m_sum, &summedview::applyRequested, this, &ampform::applySumTimings);
        connect(m_sum, &summedview::undoRequested, this, &ampform::slot_undo);
        connect(m_sum, &summedview::redoRequested, this, &ampform::slot_redo);
        // The view sums the measurements the console keeps, the ones the EQ graph and the fit use, and
        // looks again whenever one is attached, replaced or cleared.
        m_sum->setMeasurementLookup([this](int ci) -> std::optional<measuredCurve> {
            const measurement::response *r = m_measurements ? m_measurements->response(ci) : nullptr;
            if (!r)
                return std::nullopt;
            return measuredCurveOf(*r);
        });
        if (m_measurements)
            connect(m_measurements, &channelMeasurements::changed, m_sum, &summedview::measurementChanged);
        m_sum->bindImage(liveParam());
    }
    // It stays above the main window while the user edits there, as a window manager keeps a window
    // above the one it belongs to.
    m_sum->winId();
    if (m_sum->windowHandle() && windowHandle())
        m_sum->windowHandle()->setTransientParent(windowHandle());
    updateTuningCommands();
    // Not modal: the user edits in the main window and watches the sum follow.
    m_sum->show();
    m_sum->raise();
    m_sum->activateWindow();
    followInSum();
}

void ampform::followInSum()
{
    if (m_sum)
        m_sum->follow();
}

void ampform::applySumTimings(const std::vector<sumTiming> &timings)
{
    if (tuningRefused(getLangText(QStringLiteral("summed"))))
        return;
    if (!m_topBar->isSynchronised()) {
        tellSendFailed();
        updateTuningCommands();
        return;
    }
    const int channels = outputCount();
    tuningState wanted = shownTuning();
    for (const sumTiming &t : timings) {
        if (t.channel < 0 || t.channel >= channels)
            continue;
        // The two halves of a bridged output drive one speaker: they keep one delay and one polarity, as
        // the delay window keeps them.
        QVector<int> targets{t.channel};
        const int partner = t.channel ^ 1;
        if (linkBTL[t.channel] > 0 && partner < channels && linkBTL[partner] == linkBTL[t.channel])
            targets.append(partner);
        for (int ci : targets) {
            tvam_outchn &c = wanted.param.scene.outchn[ci];
            c.delay = float(t.delayMs);
            if (t.phase >= 0)
                c.phase = float(t.phase);
        }
    }
    // The proposal is a step of its own, and one undo takes all of it back.
    if (applyAsStep(wanted, kHistoryKey, getLangText(QStringLiteral("summed"))))
        m_sum->showApplied();
}
