// The tuning history of the main window: every edit recorded as its slot ends, undo and redo through
// the tuning engine, and the A/B comparison.
//
// A/B: "Keep as A" puts the current tuning aside as A and goes on editing it as B. "Compare A/B" sends
// what differs between the playing side and the one put aside, shows the other side, and puts the one
// it left aside as it stood at that moment. Each side carries its own history with it, so Ctrl+Z undoes
// the edits of the side that plays and never jumps to the other tuning. A whole image arriving starts
// both histories afresh; the side put aside stays for comparison while the model stays the same.

#include "ampform.h"

#include "channels/outchn_delay.h"
#include "channels/outchn_router.h"
#include "dialogs.h"
#include "eq/eqparam.h"
#include "eq/eqset.h"
#include "eq/eqwin.h"
#include "eq/mhlpf.h"
#include "languagetables.h"
#include "menuindex.h"
#include "scenes/mscenesmanager.h"
#include "soundtext.h"
#include "sum/summedview.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/mvolume.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>

#include <cstring>
#include <iterator>

namespace {

constexpr int kLevelWords = 5; // volOut, delay, phase, enable, eq_bypass

} // namespace

ampform::editScope::editScope(ampform *window, const QString &key) : m_window(window), m_key(key)
{
    ++m_window->m_editDepth;
}

ampform::editScope::~editScope()
{
    if (--m_window->m_editDepth == 0 && !m_window->m_showing) {
        m_window->noteEdit(m_key);
        m_window->followInSum();
    }
}

void ampform::createShortcuts()
{
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.elapsed(); };
    addHistoryShortcuts(this);
}

void ampform::addHistoryShortcuts(QWidget *window)
{
    const std::pair<QKeySequence, void (ampform::*)()> keys[] = {
        {menuindex::commandKeys(menuindex::CmdUndo), &ampform::slot_undo},
        {menuindex::commandKeys(menuindex::CmdRedo), &ampform::slot_redo},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), &ampform::slot_redo},
        {menuindex::commandKeys(menuindex::CmdCompareAB), &ampform::slot_compareAB}};
    for (const auto &k : keys)
        connect(new QShortcut(k.first, window), &QShortcut::activated, this, k.second);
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
    if (!m_history.noteEdit(key, shownTuning(), outputCount(), m_clock()))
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

tuningState ampform::shownTuning() const
{
    tuningState s = liveTuning();
    for (int ci = 0; ci < kChannelCount; ++ci)
        if (m_eqwin->curve(ci).geqMode)
            s.graphicEq |= 1u << ci;
    if (m_eqParam->isGeqMode())
        s.graphicEq |= kGraphicEqEditors;
    return s;
}

bool ampform::historyOff() const
{
    return m_topBar->isAmplifierUnsure();
}

void ampform::arrivalBegins()
{
    // While A plays, what arrives replaces A on screen; A itself is kept as A was, and the arrival is
    // the B the next switch leaves.
    if (m_abKept && m_onA) {
        m_otherSide = shownTuning();
        m_onA = false;
    }
}

void ampform::startHistory()
{
    const tuningState now = shownTuning();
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

bool ampform::tuningRefused(const QString &command, bool needsAmplifierKnown)
{
    // A model the console does not serve has the entries off already, and has been told so.
    if (m_locked)
        return true;
    const char *why = nullptr;
    if (service()->blockTransferRunning())
        why = "status.transfer";
    else if (m_scenes && m_scenes->isBusy())
        why = "status.scenes";
    else if (needsAmplifierKnown && historyOff())
        why = "status.unsynced";
    if (!why)
        return false;
    m_topBar->showStatus(getLangText(QString::fromLatin1(why)).arg(command));
    return true;
}

void ampform::updateTuningCommands()
{
    const bool on = !m_locked;
    // The history and the comparison send against the tuning the screen shows: while the amplifier may
    // hold something else, they wait for it to be read again.
    const bool history = on && !historyOff();
    m_topBar->setCommandEnabled(menuindex::CmdUndo, history && m_history.canUndo());
    m_topBar->setCommandEnabled(menuindex::CmdRedo, history && m_history.canRedo());
    m_topBar->setCommandEnabled(menuindex::CmdKeepA, history);
    m_topBar->setCommandEnabled(menuindex::CmdCompareAB, history && m_abKept);
    m_topBar->setCommandEnabled(menuindex::CmdCheck, on);
    // An import is sent at once: without the amplifier's image there is nothing to send it against.
    m_topBar->setCommandEnabled(menuindex::CmdImportEq, history && m_topBar->isSynchronised());
    m_topBar->setCommandChecked(menuindex::CmdCompareAB, m_abKept && m_onA);
    updateMeasureCommands();
    if (m_sum)
        m_sum->setApplyPossible(history && m_topBar->isSynchronised());
    m_topBar->showAbSide(m_abKept, m_onA);
}

void ampform::tellSendFailed()
{
    dialogs::message(this, dialogs::Kind::Warning, getLangText(QStringLiteral("Warning")),
                     getLangText(QStringLiteral("history.sendFailed")));
}

void ampform::amplifierUnsure(const char *textKey)
{
    m_history.closeStep();
    m_topBar->setAmplifierUnsure(true);
    updateTuningCommands();
    const auto answer = dialogs::message(
        this, dialogs::Kind::Question, getLangText(QStringLiteral("Warning")),
        getLangText(QString::fromLatin1(textKey)), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // A reading that succeeds arrives like any other and starts the history afresh.
    if (answer == QMessageBox::Yes)
        m_topBar->readAmplifierAgain();
    updateTuningCommands();
}

ampform::moveResult ampform::moveTo(const tuningState &target)
{
    const int channels = outputCount();
    tuningState shown = shownTuning();
    QVector<soundvalues::problem> unsound;
    const QVector<paramCommand> commands = tuningCommands(shown, target, channels, &unsound);
    if (!unsound.isEmpty()) {
        soundtext::tellRefused(this, "sound.sendRefused", unsound);
        return moveResult::Nothing;
    }
    bool unsure = false;
    const int taken = commands.isEmpty() ? 0 : service()->sendCommands(commands, &unsure);
    const bool whole = taken == commands.size();
    if (!whole && taken == 0 && !unsure) {
        // Nothing reached the amplifier: it and the screen stay as they were.
        tellSendFailed();
        return moveResult::Nothing;
    }
    // The screen shows what the amplifier took, which the engine can tell command by command; only what
    // the commands set changes, the preset bookkeeping and the rest stay as they are now. The way the
    // bands are shown goes with the tuning when all of it went.
    applyTuning(&shown, target, channels, whole ? -1 : taken);
    if (whole)
        shown.graphicEq = target.graphicEq;
    *liveParam() = shown.param;
    *liveW5Param() = shown.w5;
    showTuning(shown.graphicEq);
    if (whole)
        return moveResult::Reached;
    // The command the list stopped at may have been carried out all the same; then nobody knows what
    // the amplifier plays until it is read.
    if (unsure)
        amplifierUnsure("history.unsure");
    else
        dialogs::message(this, dialogs::Kind::Warning, getLangText(QStringLiteral("Warning")),
                         getLangText(QStringLiteral("history.partTaken")));
    return moveResult::Part;
}

void ampform::showEqModes(uint32_t graphicEq)
{
    for (int ci = 0; ci < kChannelCount; ++ci)
        m_eqwin->curve(ci).geqMode = (graphicEq & (1u << ci)) != 0;
    const bool editors = (graphicEq & kGraphicEqEditors) != 0;
    m_eqParam->setGeqMode(editors);
    m_eqSet->setModeShown(editors);
}

void ampform::showTuning(uint32_t graphicEq)
{
    const QScopedValueRollback<bool> quiet(m_showing, true);
    // Showing only shows: whatever an editor would announce while it is filled stays inside it.
    const QSignalBlocker blockHpf(m_hpf);
    const QSignalBlocker blockLpf(m_lpf);
    const tvam_sys &sys = liveParam()->sys;
    m_masterVolume->setValue(sys.vol_output);
    {
        const QSignalBlocker block(m_mute);
        m_mute->setChecked(sys.on_output == 0.0f);
    }
    showEqModes(graphicEq);
    m_topBar->refresh();
    refreshViews();
}

void ampform::slot_undo()
{
    if (tuningRefused(getLangText(QStringLiteral("undo"))))
        return;
    m_history.closeStep();
    const tuningState *target = m_history.undoTarget();
    const moveResult moved = target ? moveTo(*target) : moveResult::Nothing;
    // Taken only in part, the step stays where it was: the part is what the next edit starts from.
    if (moved == moveResult::Reached)
        m_history.steppedBack(shownTuning());
    else if (moved == moveResult::Part)
        m_history.rebase(shownTuning());
    updateTuningCommands();
}

void ampform::slot_redo()
{
    if (tuningRefused(getLangText(QStringLiteral("redo"))))
        return;
    m_history.closeStep();
    const tuningState *target = m_history.redoTarget();
    const moveResult moved = target ? moveTo(*target) : moveResult::Nothing;
    if (moved == moveResult::Reached)
        m_history.steppedForward(shownTuning());
    else if (moved == moveResult::Part)
        m_history.rebase(shownTuning());
    updateTuningCommands();
}

void ampform::slot_keepA()
{
    if (tuningRefused(getLangText(QStringLiteral("keepA"))))
        return;
    m_history.closeStep();
    // With A playing, the tuning on screen is A already and B stays put aside.
    if (!(m_abKept && m_onA)) {
        m_otherSide = shownTuning();
        m_otherHistory.reset(m_otherSide);
        m_abKept = true;
        m_onA = false;
    }
    updateTuningCommands();
}

void ampform::slot_compareAB()
{
    if (!m_abKept || tuningRefused(getLangText(QStringLiteral("compareAB")))) {
        updateTuningCommands();
        return;
    }
    m_history.closeStep();
    const tuningState leaving = shownTuning();
    const moveResult moved = moveTo(m_otherSide);
    if (moved == moveResult::Reached) {
        m_otherSide = leaving;
        std::swap(m_history, m_otherHistory);
        m_history.rebase(shownTuning());
        m_onA = !m_onA;
    } else if (moved == moveResult::Part) {
        // The side stays the one that played; what the amplifier took is now part of it.
        m_history.rebase(shownTuning());
    }
    updateTuningCommands();
}

bool ampform::applyAsStep(const tuningState &wanted, const QString &key, const QString &command)
{
    if (tuningRefused(command)) {
        updateTuningCommands();
        return false;
    }
    m_history.closeStep();
    const moveResult moved = moveTo(wanted);
    if (moved != moveResult::Nothing) {
        noteEdit(key);
        // A step of its own: the next edit, whatever it is, starts another.
        m_history.closeStep();
    }
    updateTuningCommands();
    return moved == moveResult::Reached;
}

QString ampform::filterKey(const char *prefix, int ci, int fi, bool graph) const
{
    if (ci < 0 || ci >= kChannelCount || fi < 0 || fi > kFilterLpf)
        return QStringLiteral("%1%2:%3").arg(QLatin1String(prefix)).arg(ci).arg(fi);
    const paramfilter &now = *filterOf(ci, fi);
    const tvam_outchn &was = m_history.base().param.scene.outchn[ci];
    const paramfilter &before = fi < kPeqBands ? was.peq[fi] : fi == kFilterHpf ? was.hpf : was.lpf;
    const float paramfilter::*const words[] = {&paramfilter::enable, &paramfilter::freq, &paramfilter::gain,
                                               &paramfilter::q, &paramfilter::type};
    const char letters[] = {'e', 'f', 'g', 'q', 't'};
    QString fields;
    for (size_t w = 0; w < std::size(words); ++w)
        if (std::memcmp(&(now.*words[w]), &(before.*words[w]), sizeof(float)) != 0)
            fields += QLatin1Char(letters[w]);
    // A handle on the graph is dragged in frequency and gain at once, a move at a time in either.
    if (graph &&
        (fields == QLatin1String("f") || fields == QLatin1String("g") || fields == QLatin1String("fg")))
        fields = QStringLiteral("drag");
    return QStringLiteral("%1%2:%3:%4").arg(QLatin1String(prefix)).arg(ci).arg(fi).arg(fields);
}
