// Whole tunings at once: a list of parameter commands sent in one go, and a read of the amplifier's
// tuning that nobody else sees.

#include "usbctrl/dspctrlservice.h"

#include <QDebug>

#include <cstring>

int dspctrlservice::sendCommands(const QVector<paramCommand> &commands, bool *unsure)
{
    if (unsure)
        *unsure = false;
    if (commands.isEmpty())
        return 0;
    if (liveParam()->sys.Version == 0 || blockRefused("sendCommands"))
        return 0;
    int sent = 0;
    for (const paramCommand &c : commands) {
        if (!sendParam(c.code, c.payload)) {
            qDebug("sendCommands: %x refused after %d of %d", c.code, sent, int(commands.size()));
            // A request the device received and then answered wrongly, or not at all, may have been
            // carried out: nobody can tell from here.
            // So may one the transport has queued to go later.
            if (unsure)
                *unsure = (m_usb.lastRequestWritten() && m_usb.IsConnected()) || m_usb.pendingCount() > 0;
            break;
        }
        ++sent;
    }
    return sent;
}

bool dspctrlservice::readTuning(tuningState *dst)
{
    if (!m_connected || blockRefused("readTuning"))
        return false;
    tuningState read{};
    if (UsbPid() == kPidWholeImage) {
        if (!RequestAllParam(&read.param))
            return false;
    } else {
        // The channel-pair transfer carries the system block and the channels, never the scene's
        // reserved word: what the console holds there stands, as a synchronisation keeps it.
        read.param.scene.sceneReserved = liveParam()->scene.sceneReserved;
        m_rate->start(kSyncSysAndPairsBytes);
        if (!ReadSysParam(&read.param.sys) || read.param.sys.modelId == 0) {
            m_rate->clear();
            return false;
        }
        for (int pair = 0; pair < kChannelPairs; ++pair) {
            if (!ReadChnPair(read.param.sys.sceneIndex, pair, &read.param.scene)) {
                m_rate->clear();
                return false;
            }
        }
    }
    // As in a synchronisation the record is optional: one that does not come stays empty.
    RequestW5Param(&read.w5);
    *dst = read;
    return true;
}
