// The tuning history of the main window: every edit recorded as its slot ends, undo and redo through
// the tuning engine, and the A/B comparison.
//
// A/B: "Keep as A" puts the current tuning aside as A and goes on editing it as B. "Compare A/B" sends
// what differs between the playing side and the one put aside, shows the other side, and puts the one
// it left aside as it stood at that moment. Each side carries its own history with it, so Ctrl+Z undoes
// the edits of the side that plays and never jumps to the other tuning. A whole image arriving starts
// both histories afresh; the side put aside stays for comparison while the model stays the same.

#include "ampform.h"

#include "dialogs.h"
#include "languagetables.h"
#include "menuindex.h"
#include "scenes/mscenesmanager.h"
#include "soundtext.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/mvolume.h"

#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>

#include <cstring>

namespace {

constexpr int kLevelWords = 5; // volOut, delay, phase, enable, eq_bypass

} // namespace

ampform::editScope::editScope(ampform *window, const QString &key) : m_window(window), m_key(key)
{
    ++m_window->m_editDepth;
}

ampform::editScope::~editScope()
{
    if (--m_window->m_editDepth == 0 && !m_window->m_showing)
        m_window->noteEdit(m_key);
}

void ampform::createShortcuts()
{
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.elapsed(); };
    const std::pair<QKeySequence, void (ampform::*)()> keys[] = {
        {menuindex::commandKeys(menuindex::CmdUndo), &ampform::slot_undo},
        {menuindex::commandKeys(menuindex::CmdRedo), &ampform::slot_redo},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), &ampform::slot_redo},
        {menuindex::commandKeys(menuindex::CmdCompareAB), &ampform::slot_compareAB}};
    for (const auto &k : keys)
        connect(new QShortcut(k.first, this), &QShortcut::activated, this, k.second);
}

void ampform::slot_subOutputEdited(int control)
{
    // A sub source that follows a change of the main source belongs to that change.
    const editScope edit(this, control == menuindex::SubFollowsSource ? QStringLiteral("source")
                                                                      : QStringLiteral("sub%1").arg(control));
}

int ampform::changedLevelWords(int ci) const
{
    if (ci < 0 || ci >= kChannelCount)
        return 0;
    const float *now = &liveParam()->scene.outchn[ci].volOut;
    const float *before = &m_history.base().param.scene.outchn[ci].volOut;
    int mask = 0;
    for (int w = 0; w < kLevelWords; ++w)
        if (std::memcmp(&now[w], &before[w], sizeof(float)) != 0)
            mask |= 1 << w;
    return mask;
}

void ampform::noteEdit(const QString &key)
{
    if (!m_history.noteEdit(key, liveTuning(), outputCount(), m_clock()))
        return;
    // The signals of one user action all arrive before the event loop turns again.
    if (!m_batchEndPosted) {
        m_batchEndPosted = true;
        QTimer::singleShot(0, this, [this] {
            m_batchEndPosted = false;
            m_history.endBatch();
        });
    }
    updateTuningCommands();
}

void ampform::startHistory()
{
    const tuningState now = liveTuning();
    m_history.reset(now);
    if (m_abKept && m_otherSide.param.sys.modelId == now.param.sys.modelId) {
        m_otherHistory.reset(m_otherSide);
    } else {
        // Another model's tuning cannot be sent to this one.
        m_abKept = false;
        m_onA = false;
        m_otherHistory.reset(now);
    }
    updateTuningCommands();
}

bool ampform::tuningBusy() const
{
    return m_locked || service()->blockTransferRunning() || (m_scenes && m_scenes->isBusy());
}

void ampform::updateTuningCommands()
{
    const bool on = !m_locked;
    m_topBar->setCommandEnabled(menuindex::CmdUndo, on && m_history.canUndo());
    m_topBar->setCommandEnabled(menuindex::CmdRedo, on && m_history.canRedo());
    m_topBar->setCommandEnabled(menuindex::CmdKeepA, on);
    m_topBar->setCommandEnabled(menuindex::CmdCompareAB, on && m_abKept);
    m_topBar->setCommandEnabled(menuindex::CmdCheck, on);
    // An import is sent at once: without the amplifier's image there is nothing to send it against.
    m_topBar->setCommandEnabled(menuindex::CmdImportEq, on && m_topBar->isSynchronised());
    m_topBar->setCommandChecked(menuindex::CmdCompareAB, m_abKept && m_onA);
}

void ampform::tellSendFailed()
{
    dialogs::message(this, dialogs::Kind::Warning, getLangText(QStringLiteral("Warning")),
                     getLangText(QStringLiteral("history.sendFailed")));
}

bool ampform::moveTo(const tuningState &target)
{
    const int channels = outputCount();
    tuningState shown = liveTuning();
    QVector<soundvalues::problem> unsound;
    const QVector<paramCommand> commands = tuningCommands(shown, target, channels, &unsound);
    if (!unsound.isEmpty()) {
        soundtext::tellRefused(this, "sound.sendRefused", unsound);
        return false;
    }
    if (!commands.isEmpty() && service()->sendCommands(commands) != commands.size()) {
        tellSendFailed();
        return false;
    }
    // Only what the commands set changes: the preset bookkeeping and the rest stay as they are now.
    applyTuning(&shown, target, channels);
    *liveParam() = shown.param;
    *liveW5Param() = shown.w5;
    showTuning();
    return true;
}

void ampform::showTuning()
{
    const QScopedValueRollback<bool> quiet(m_showing, true);
    const tvam_sys &sys = liveParam()->sys;
    m_masterVolume->setValue(sys.vol_output);
    {
        const QSignalBlocker block(m_mute);
        m_mute->setChecked(sys.on_output == 0.0f);
    }
    m_topBar->refresh();
    refreshViews();
}

void ampform::slot_undo()
{
    if (tuningBusy())
        return;
    m_history.closeStep();
    const tuningState *target = m_history.undoTarget();
    if (target && moveTo(*target))
        m_history.steppedBack(liveTuning());
    updateTuningCommands();
}

void ampform::slot_redo()
{
    if (tuningBusy())
        return;
    m_history.closeStep();
    const tuningState *target = m_history.redoTarget();
    if (target && moveTo(*target))
        m_history.steppedForward(liveTuning());
    updateTuningCommands();
}

void ampform::slot_keepA()
{
    if (tuningBusy())
        return;
    m_history.closeStep();
    // With A playing, the tuning on screen is A already and B stays put aside.
    if (!(m_abKept && m_onA)) {
        m_otherSide = liveTuning();
        m_otherHistory.reset(m_otherSide);
        m_abKept = true;
        m_onA = false;
    }
    updateTuningCommands();
}

void ampform::slot_compareAB()
{
    if (!m_abKept || tuningBusy()) {
        updateTuningCommands();
        return;
    }
    m_history.closeStep();
    const tuningState leaving = liveTuning();
    if (moveTo(m_otherSide)) {
        m_otherSide = leaving;
        std::swap(m_history, m_otherHistory);
        m_history.rebase(liveTuning());
        m_onA = !m_onA;
    }
    updateTuningCommands();
}
