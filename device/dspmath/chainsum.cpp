/*
 * Keeps one curve per channel and the sum of the checked ones, all as long as the grid. A setter
 * changes one slot, rebuilds its curve where the chain or measurement changed, and then adds the
 * sum up again, so the readers only hand out stored results.
 */
#include "dspmath/chainsum.h"

#include <algorithm>

chainSum::chainSum(chainGrid grid) : m_grid(std::move(grid))
{
    m_silence.assign(m_grid.size(), cplx(0, 0));
    for (slot &s : m_slots) {
        // A channel nobody has described yet plays nothing.
        s.chain = m_silence;
        s.curve = m_silence;
    }
    resum();
}

void chainSum::setChannel(int ci, const tvam_outchn &c)
{
    if (!valid(ci))
        return;
    slot &s = m_slots[std::size_t(ci)];
    s.chain = channelResponse(c, m_grid);
    rebuildCurve(s);
    resum();
}

measuredProblem chainSum::setMeasurement(int ci, const measuredCurve &m)
{
    if (!valid(ci))
        return measuredProblem::None;
    gridMeasurement g = measuredOnGrid(m, m_grid);
    // Tested before the slot is touched, so a refused measurement changes neither the curve nor
    // the sum.
    if (g.problem != measuredProblem::None)
        return g.problem; // the channel keeps what it had
    slot &s = m_slots[std::size_t(ci)];
    s.measurement = std::move(g);
    s.hasMeasurement = true;
    rebuildCurve(s);
    resum();
    return measuredProblem::None;
}

void chainSum::clearMeasurement(int ci)
{
    if (!valid(ci))
        return;
    slot &s = m_slots[std::size_t(ci)];
    s.measurement = gridMeasurement();
    s.hasMeasurement = false;
    rebuildCurve(s);
    resum();
}

void chainSum::setChecked(int ci, bool checked)
{
    if (!valid(ci) || m_slots[std::size_t(ci)].checked == checked)
        return;
    m_slots[std::size_t(ci)].checked = checked;
    resum();
}

bool chainSum::checked(int ci) const
{
    return valid(ci) && m_slots[std::size_t(ci)].checked;
}

bool chainSum::measured(int ci) const
{
    return valid(ci) && m_slots[std::size_t(ci)].hasMeasurement;
}

bool chainSum::minimumPhase(int ci) const
{
    return measured(ci) && m_slots[std::size_t(ci)].measurement.minimumPhase;
}

const std::vector<cplx> &chainSum::channel(int ci) const
{
    return valid(ci) ? m_slots[std::size_t(ci)].curve : m_silence;
}

std::size_t chainSum::channelFirst(int ci) const
{
    return measured(ci) ? m_slots[std::size_t(ci)].measurement.first : 0;
}

std::size_t chainSum::channelLast(int ci) const
{
    return measured(ci) ? m_slots[std::size_t(ci)].measurement.last : m_grid.size();
}

void chainSum::rebuildCurve(slot &s)
{
    // Starts again from the chain, never from the old curve, or a measurement would be multiplied
    // in twice.
    s.curve = s.chain;
    if (!s.hasMeasurement)
        return;
    for (std::size_t i = 0; i < s.curve.size(); ++i)
        s.curve[i] *= s.measurement.values[i];
}

void chainSum::resum()
{
    // Adding up from zeros leaves no rounding residue from channels since unchecked.
    m_sum = m_silence;
    m_first = 0;
    m_last = m_grid.size();
    for (int ci = 0; ci < kChannelCount; ++ci) {
        const slot &s = m_slots[std::size_t(ci)];
        if (!s.checked)
            continue;
        // The known range is the overlap: [10, 200) and [50, 300) give [50, 200). A channel
        // without a measurement narrows nothing.
        m_first = std::max(m_first, channelFirst(ci));
        m_last = std::min(m_last, channelLast(ci));
        const cplx *v = s.curve.data();
        cplx *out = m_sum.data();
        for (std::size_t i = 0; i < m_sum.size(); ++i)
            out[i] += v[i];
    }
    // Ranges that do not meet, such as [0, 40) and [60, 100), become the empty [60, 60), so last -
    // first cannot wrap below zero.
    if (m_last < m_first)
        m_last = m_first;
}
