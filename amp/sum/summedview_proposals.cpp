// The summed view's proposals: delays from the distances typed, from the measured arrival times, and the
// timing of a crossover pair; and "Apply", which hands the one shown to the main window. A proposal that
// cannot be made says why on the status line and leaves none to apply, so a stale one is never sent.

#include "sum/summedview.h"

#include "dspmath/crossoverband.h"
#include "languagetables.h"
#include "sum/sumgraph.h"
#include "sum/sumtexts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace {

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

// A number the user typed; the validators leave a point as the decimal mark. Not a number for anything
// else, which the proposal refuses as a value it cannot use.
double typedNumber(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? v : std::numeric_limits<double>::quiet_NaN();
}

int degreesOf(bool inverted)
{
    return inverted ? kPhaseMax : kPhaseMin;
}

} // namespace

void summedview::setProposal(std::vector<sumTiming> proposal, bool fromPair)
{
    m_proposal = std::move(proposal);
    m_proposalFromPair = fromPair && !m_proposal.empty();
    showProposal();
}

void summedview::dropPair()
{
    if (m_proposalFromPair)
        setProposal({}, false);
    if (!m_pair)
        return;
    m_pair.reset();
    m_pairA = m_pairB = -1;
    m_graph->setPair(nullptr, -1, -1);
}

void summedview::proposeFromDistances()
{
    dropPair();
    std::vector<channelDistance> distances;
    QStringList missing;
    for (int ci : checkedChannels()) {
        const QString typed = m_rows[size_t(ci)].distance->text().trimmed();
        if (typed.isEmpty()) {
            missing << channelShort(ci);
            continue;
        }
        const double cm = typedNumber(typed);
        if (std::isnan(cm)) {
            // Half-typed ("." or "1e"): said as typed, not as the number it is not.
            setProposal({}, false);
            const QString who = channelShort(ci);
            tell([who, typed] { return lang("sum.badDistance").arg(who, typed); });
            return;
        }
        distances.push_back({ci, cm});
    }
    if (!missing.isEmpty()) {
        setProposal({}, false);
        tell([missing] { return lang("sum.noDistance").arg(missing.join(QStringLiteral(", "))); });
        return;
    }
    showDelayProposal(delaysFromDistances(distances),
                      [] { return lang("sum.fromDistancesDone").arg(kSpeedOfSoundMps); });
}

// Delays proposed (the status then says `done`) or refused (it says why).
void summedview::showDelayProposal(const delayProposal &p, std::function<QString()> done)
{
    if (!p.ok()) {
        setProposal({}, false);
        const proposalRefusal refusal = p.refusal;
        tell([refusal] { return sumtexts::refusal(refusal); });
        return;
    }
    std::vector<sumTiming> proposal;
    for (const channelDelay &d : p.delays)
        proposal.push_back({d.channel, d.ms, -1});
    setProposal(std::move(proposal), false);
    tell(std::move(done));
}

void summedview::proposeFromMeasurements()
{
    dropPair();
    if (!m_image)
        return;
    std::vector<channelArrival> arrivals;
    // Each channel that cannot be timed, and why; none stands for a channel without a measurement.
    QVector<QPair<int, std::optional<measuredProblem>>> untimed;
    for (int ci : checkedChannels()) {
        const std::optional<measuredCurve> &m = m_measurements[size_t(ci)];
        if (!m) {
            untimed.append({ci, std::nullopt});
            continue;
        }
        // The speaker is timed over the band its crossovers give it, where its sound is its own.
        passBand band = passBandOf(m_image->scene.outchn[ci]);
        if (!(band.lowHz < band.highHz))
            band = passBand();
        const arrivalTime a = arrivalTimeOf(*m, band.lowHz, band.highHz);
        if (a.problem != measuredProblem::None)
            untimed.append({ci, a.problem});
        else
            arrivals.push_back({ci, a.ms});
    }
    if (!untimed.isEmpty()) {
        setProposal({}, false);
        tell([this, untimed] {
            QStringList lines;
            for (const auto &[ci, problem] : untimed)
                lines << (problem ? sumtexts::arrivalProblem(ci, *problem)
                                  : lang("sum.noMeasurement").arg(channelShort(ci)));
            return lines.join(QLatin1Char(' '));
        });
        return;
    }
    showDelayProposal(delaysFromArrivals(arrivals), [] { return lang("sum.fromMeasurementsDone"); });
}

void summedview::pairChosen()
{
    const int a = m_pairBoxes[0]->currentIndex(), b = m_pairBoxes[1]->currentIndex();
    if (m_pair && (a != m_pairA || b != m_pairB))
        dropPair();
    if (!m_image || a < 0 || b < 0 || a == b || a >= kChannelCount || b >= kChannelCount)
        return;
    // Where their crossovers hand over; nothing when they share none, and the user types it.
    const double hz = handOverHz(m_image->scene.outchn[a], m_image->scene.outchn[b]);
    m_crossover->setText(hz > 0 ? QString::number(std::lround(hz)) : QString());
}

void summedview::proposeForPair()
{
    dropPair();
    setProposal({}, false);
    const int a = m_pairBoxes[0]->currentIndex(), b = m_pairBoxes[1]->currentIndex();
    if (!m_image || a < 0 || b < 0 || a == b || a >= channelCount() || b >= channelCount()) {
        tell([] { return lang("sum.samePair"); });
        return;
    }
    const double hz = typedNumber(m_crossover->text());
    if (!(hz >= kChainLowHz && hz <= kChainHighHz)) {
        tell([] { return lang("sum.noCrossover").arg(kChainLowHz).arg(kChainHighHz); });
        return;
    }
    const chainGrid &grid = m_sum->grid();
    // A measured speaker is aligned as measured; its measurement is taken onto the grid for this once.
    std::array<std::optional<gridMeasurement>, 2> onGrid;
    const int pair[2] = {a, b};
    for (int k = 0; k < 2; ++k)
        if (const std::optional<measuredCurve> &m = m_measurements[size_t(pair[k])])
            onGrid[size_t(k)] = measuredOnGrid(*m, grid);
    const pairInput inA = pairInputOf(a, m_image->scene.outchn[a], grid, onGrid[0] ? &*onGrid[0] : nullptr);
    const pairInput inB = pairInputOf(b, m_image->scene.outchn[b], grid, onGrid[1] ? &*onGrid[1] : nullptr);
    auto aligned = std::make_unique<pairAlignment>(alignPair(inA, inB, grid, hz));
    if (!aligned->ok()) {
        const proposalRefusal refusal = aligned->refusal;
        tell([refusal] { return sumtexts::refusal(refusal); });
        return;
    }
    m_pair = std::move(aligned);
    m_pairA = a;
    m_pairB = b;
    m_graph->setPair(m_pair.get(), a, b);
    setProposal({{a, m_pair->a.delayMs, degreesOf(m_pair->a.inverted)},
                 {b, m_pair->b.delayMs, degreesOf(m_pair->b.inverted)}},
                true);
    const double before = m_pair->shortfallBeforeDb, after = m_pair->shortfallAfterDb;
    tell([hz, before, after] {
        return lang("sum.pairDone")
            .arg(QString::number(std::lround(hz)), QString::number(before, 'f', 1),
                 QString::number(after, 'f', 1));
    });
}

void summedview::apply()
{
    if (!m_proposal.empty() && m_applyPossible)
        emit applyRequested(m_proposal);
}

void summedview::showApplied()
{
    tell([] { return lang("sum.applied"); });
    m_saidSent = true;
}
