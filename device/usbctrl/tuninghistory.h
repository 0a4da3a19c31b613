#pragma once

// The undo history of a tuning: a list of steps, each holding the whole tuning before and after one
// user edit, and a position in it. What counts as one edit is decided here: the calls one user action
// makes (an edit and its repeats on tied channels, which arrive as several signals) form one batch,
// and a run of edits on one control (a drag, a wheel burst, a held key) with less than half a second
// between them extends the step it opened. Another control, or half a second of quiet, closes it.
//
// The history neither sends nor shows anything: the main window asks it for the tuning to go back or
// forward to, brings the amplifier and the screen there, and then tells it the move happened.

#include "usbctrl/tuningengine.h"

#include <QString>
#include <QtGlobal>

#include <deque>

class tuningHistory {
public:
    static constexpr int kMaxSteps = 200;
    static constexpr qint64 kJoinMs = 500;

    // Starts from the default image and record with no steps.
    tuningHistory();

    // Starts afresh from `current`: no steps, nothing open.
    void reset(const tuningState &current);
    // Keeps the steps but takes `current` as what the next edit starts from.
    void rebase(const tuningState &current);

    // An edit has brought the tuning to `now` (channels: the model's, for telling what changed). It
    // joins the open step within the same batch, or when it comes from the step's control (`key`)
    // less than 500 ms after the step's last edit; otherwise it closes that step and opens another,
    // dropping the steps undone before it and, past 200, the oldest. An edit that changed nothing a
    // command can set, nor how the bands are shown, is no edit. Returns whether it was recorded.
    bool noteEdit(const QString &key, const tuningState &now, int channels, qint64 nowMs);
    // The user action the batch stood for is over: the next edit starts a batch of its own.
    void endBatch() { m_batch = false; }
    // Closes the open step; a step that ended where it began is dropped.
    void closeStep();

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < int(m_steps.size()); }
    // The tuning an undo or a redo brings back; null when there is none. Close the open step first.
    const tuningState *undoTarget() const;
    const tuningState *redoTarget() const;
    // The target has been made live (as `current`): the position moves over the step.
    void steppedBack(const tuningState &current);
    void steppedForward(const tuningState &current);

    int stepCount() const { return int(m_steps.size()); }
    int doneCount() const { return m_done; }
    bool stepOpen() const { return m_open; }
    const tuningState &base() const { return m_base; }

private:
    struct step {
        tuningState before;
        tuningState after;
        QString key;
        qint64 lastMs;
        int channels;
    };

    std::deque<step> m_steps;
    int m_done = 0; // the steps before this index are done, the ones from it undone
    bool m_open = false;
    bool m_batch = false;
    tuningState m_base;
};
