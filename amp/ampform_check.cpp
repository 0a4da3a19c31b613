// "Check amplifier": the amplifier's tuning read back, compared field by field with the screen's, and
// the two ways to make them agree.

#include "ampform.h"

#include "dialogs.h"
#include "languagetables.h"
#include "menuindex.h"
#include "presets/mscenesmanager_com.h"
#include "scenes/mscenesmanager.h"
#include "soundtext.h"
#include "tuningcheck.h"
#include "usbctrl/dspctrlservice.h"

void ampform::slot_checkAmplifier()
{
    if (tuningRefused(getLangText(QStringLiteral("checkAmp")), false))
        return;
    m_history.closeStep();
    if (!readAmplifier())
        return;
    checkWindow()->setWindowModality(Qt::ApplicationModal);
    m_check->show();
    m_check->raise();
}

bool ampform::readAmplifier()
{
    tuningState read;
    if (!m_topBar->isSynchronised() || !service()->readTuning(&read)) {
        dialogs::message(this, dialogs::Kind::Warning, getLangText(QStringLiteral("Warning")),
                         getLangText(QStringLiteral("check.readFailed")));
        return false;
    }
    m_checkRead = read;
    // A channel-pair amplifier gave the channels of its current preset slot.
    const int slot = service()->UsbPid() == kPidChannelPairs ? read.param.sys.sceneIndex : -1;
    const QVector<checkRow> rows = checkRows(liveTuning(), read, outputCount());
    checkWindow()->showRows(rows, slot);
    // Nothing differs: whatever made the console unsure of the amplifier, the screen shows what it plays.
    if (rows.isEmpty() && historyOff()) {
        m_topBar->setAmplifierUnsure(false);
        startHistory();
    }
    return true;
}

void ampform::slot_checkSend()
{
    if (tuningRefused(getLangText(QStringLiteral("check.send")), false))
        return;
    QVector<soundvalues::problem> unsound;
    const QVector<paramCommand> commands = tuningCommands(m_checkRead, liveTuning(), outputCount(), &unsound);
    if (!unsound.isEmpty()) {
        // The amplifier keeps what it has; the window goes on showing the differences.
        soundtext::tellRefused(this, "sound.sendRefused", unsound);
        return;
    }
    if (service()->sendCommands(commands) != commands.size())
        tellSendFailed();
    // What the amplifier holds now, read again rather than assumed.
    readAmplifier();
}

void ampform::slot_checkTake()
{
    if (tuningRefused(getLangText(QStringLiteral("check.take")), false))
        return;
    tvam_param image = m_checkRead.param;
    // The record a synchronisation would have taken; an empty one (none was read) leaves ours.
    if (m_checkRead.w5.present != 0)
        *liveW5Param() = m_checkRead.w5;
    // The scene the amplifier was last known to hold is now this one.
    m_sceneBuffer->slot_updateSceneParams(&image);
    imageArrived(&image);
    m_topBar->slot_updateSubInfo();
    readAmplifier();
}
