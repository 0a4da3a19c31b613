/*
 * Keeps undo steps in a deque that m_done splits into done and undone ones. noteEdit compares each
 * incoming tuning with m_base, the state the next edit starts from, and either stretches the open
 * step or pushes a new one. An open step is the last in the deque with m_done equal to the size,
 * which holds because rebase, undo and redo close it first.
 */
#include "usbctrl/tuninghistory.h"

namespace {

// Whether anything a step keeps differs: what a command sets, or how the bands are shown.
bool differs(const tuningState &a, const tuningState &b, int channels)
{
    return a.graphicEq != b.graphicEq || !tuningDifferences(a, b, channels).isEmpty();
}

} // namespace

tuningHistory::tuningHistory()
{
    initDefaultParam(&m_base.param);
    initDefaultW5Param(&m_base.w5);
}

void tuningHistory::reset(const tuningState &current)
{
    m_steps.clear();
    m_done = 0;
    m_open = false;
    m_batch = false;
    m_base = current;
}

void tuningHistory::rebase(const tuningState &current)
{
    closeStep();
    m_base = current;
}

bool tuningHistory::noteEdit(const QString &key, const tuningState &now, int channels, qint64 nowMs)
{
    if (!differs(m_base, now, channels))
        return false;
    if (m_open) {
        step &last = m_steps.back();
        // With the batch ended in between, edits of one key at 0, 400 and 800 ms share a step,
        // since each join renews lastMs; one at 1300 ms, exactly 500 later, does not. A clock that
        // went backwards also ends the run.
        const bool sameRun = key == last.key && nowMs >= last.lastMs && nowMs - last.lastMs < kJoinMs;
        if (m_batch || sameRun) {
            last.after = now;
            last.lastMs = nowMs;
            m_base = now;
            m_batch = true;
            return true;
        }
        closeStep();
    }
    // Undone steps go before the limit is checked, so they cannot cost the oldest done step its
    // place.
    m_steps.erase(m_steps.begin() + m_done, m_steps.end());
    if (int(m_steps.size()) >= kMaxSteps)
        m_steps.pop_front();
    m_steps.push_back(step{m_base, now, key, nowMs, channels});
    m_done = int(m_steps.size());
    m_open = true;
    m_batch = true;
    m_base = now;
    return true;
}

void tuningHistory::closeStep()
{
    m_batch = false;
    if (!m_open)
        return;
    m_open = false;
    // A drag that came back to where it started leaves nothing to undo.
    const step &last = m_steps.back();
    if (!differs(last.before, last.after, last.channels)) {
        m_steps.pop_back();
        m_done = int(m_steps.size());
    }
}

const tuningState *tuningHistory::undoTarget() const
{
    return canUndo() ? &m_steps[size_t(m_done - 1)].before : nullptr;
}

const tuningState *tuningHistory::redoTarget() const
{
    return canRedo() ? &m_steps[size_t(m_done)].after : nullptr;
}

void tuningHistory::steppedBack(const tuningState &current)
{
    // Closing may drop a step and reset m_done, so it has to come before the index moves.
    closeStep();
    if (m_done > 0)
        --m_done;
    m_base = current;
}

void tuningHistory::steppedForward(const tuningState &current)
{
    closeStep();
    if (m_done < int(m_steps.size()))
        ++m_done;
    m_base = current;
}
