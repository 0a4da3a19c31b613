/*
 * Runs preset recall, read, write and delete against the amplifier and keeps a parameter image to
 * compare the live scene with. Each operation gets its service from serviceForSlot(), which checks
 * the slot, refuses during a block transfer and waits for a connection. The operation then sends
 * its commands in a fixed order with settling pauses between them. Models with the
 * kPidChannelPairs product id move a scene pair by pair; others use a single scene or full-image
 * call. Scenes announced by the service also land in the buffer through a signal.
 */
#include "presets/mscenesmanager_com.h"

#include "usbctrl/commpacket.h"
#include "usbctrl/dspctrlservice.h"

#include <cstring>

namespace {

bool validSlot(int n)
{
    return n >= 0 && n < kPresetSlots;
}

} // namespace

mScenesManager_com::mScenesManager_com(QObject *parent) : QObject(parent)
{
    initDefaultParam(&m_buffer);
    followService(dspctrl());
}

void mScenesManager_com::followService(dspctrlservice *service)
{
    if (!service)
        return;
    // connectedService() comes through here on every operation; without the unique connection each
    // pass would add another, and one image would be copied many times over.
    connect(service, &dspctrlservice::updateSceneParams, this, &mScenesManager_com::slot_updateSceneParams,
            Qt::UniqueConnection);
}

void mScenesManager_com::slot_updateSceneParams(tvam_param *image)
{
    // Takes the scene alone; the system block in m_buffer changes only when an operation reads it
    // from the amplifier.
    if (image)
        std::memcpy(&m_buffer.scene, &image->scene, sizeof(tvam_scene));
}

dspctrlservice *mScenesManager_com::connectedService()
{
    dspctrlservice *svc = dspctrl();
    if (svc) {
        // A service created after this object still feeds the buffer from now on.
        followService(svc);
        // Thirty attempts with a 100 ms pause after each failure add up to 3 s of waiting, plus
        // whatever time the attempts themselves take.
        for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
            if (svc->ConnectUsb())
                return svc;
            dspctrlservice::WaitMs(kConnectPauseMs);
        }
    }
    qDebug("Usb Not Connected!!!");
    return nullptr;
}

bool mScenesManager_com::readPairs(dspctrlservice *svc, int n)
{
    RateOfProgress *rate = svc->rateOfProgress();
    rate->start(dspctrlservice::kSyncSysAndPairsBytes);
    // Into a copy: a read that stops half-way must not leave a scene made of two presets behind.
    tvam_param image = m_buffer;
    // Once ok turns false the loop condition ends the sequence, so no further pair is requested
    // after a failure.
    bool ok = svc->ReadSysParam(&image.sys);
    for (int pair = 0; ok && pair < kChannelPairs; ++pair)
        ok = svc->ReadChnPair(n, pair, &image.scene);
    if (!ok) {
        rate->clear();
        return false;
    }
    m_buffer = image;
    return true;
}

dspctrlservice *mScenesManager_com::serviceForSlot(int n)
{
    // Checked ahead of the connection wait, so a bad slot number returns at once.
    if (!validSlot(n))
        return nullptr;
    // A preset operation reached from a pause of a running block transfer would put its commands between
    // that transfer's chunks and restart the byte count its progress bar shows.
    if (dspctrlservice *svc = dspctrl(); svc && svc->blockTransferRunning()) {
        qDebug("preset operation on slot %d refused: a block transfer is running", n);
        return nullptr;
    }
    return connectedService();
}

namespace {

// Chooses the slot the next scene transfer reads or writes; without it the transfer would use whichever
// slot the amplifier chose last.
bool selectTransferSlot(dspctrlservice *svc, int n)
{
    if (svc->SetSceneTransIdx(n))
        return true;
    qDebug("SetSceneTransIdx Failed!!! idx=%d", n);
    return false;
}

} // namespace

bool mScenesManager_com::RecallPreset(int n, bool *recalled)
{
    // Cleared before anything can fail, so every early return reports that the recall did not
    // happen.
    if (recalled)
        *recalled = false;
    dspctrlservice *svc = serviceForSlot(n);
    if (!svc)
        return false;
    if (!svc->SetSceneIndex(n)) {
        qDebug("SetSceneIndex Failed!!! idx=%d", n);
        return false;
    }
    if (!svc->RecallSceneIdx(n)) {
        qDebug("SetSceneTransIdx Failed!!! idx=%d", n);
        return false;
    }
    // Set before the read-back, whose result is returned separately: true here with a false return
    // means the slot changed but m_buffer may not match it.
    if (recalled)
        *recalled = true;
    dspctrlservice::WaitMs(kPresetSettleMs);
    if (svc->UsbPid() == kPidChannelPairs)
        return readPairs(svc, n);
    return svc->RequestAllParam(&m_buffer);
}

bool mScenesManager_com::ReadPresetToBuffer(int n)
{
    dspctrlservice *svc = serviceForSlot(n);
    // The null test must come first, as selectTransferSlot() dereferences the service.
    if (!svc || !selectTransferSlot(svc, n))
        return false;
    dspctrlservice::WaitMs(kTransSettleMs);
    // readPairs() passes the slot with each pair and also refreshes the system block;
    // TransferReadScene() takes no slot and relies on the selection made above.
    if (svc->UsbPid() == kPidChannelPairs)
        return readPairs(svc, n);
    return svc->TransferReadScene(&m_buffer.scene);
}

bool mScenesManager_com::WritePreset(int n, tvam_scene *scene)
{
    if (!scene)
        return false;
    dspctrlservice *svc = serviceForSlot(n);
    if (!svc || !selectTransferSlot(svc, n))
        return false;
    if (svc->UsbPid() != kPidChannelPairs) {
        const bool ret = svc->WriteSceneCurr(scene);
        if (!ret)
            return false;
        dspctrlservice::WaitMs(kPresetSettleMs);
        qDebug("writeScene OK!!! idx=%d,ret=%d", n, int(ret));
        return true;
    }
    RateOfProgress *rate = svc->rateOfProgress();
    rate->start(dspctrlservice::kPairsBytes);
    for (int pair = 0; pair < kChannelPairs; ++pair) {
        if (!svc->WriteChnPair(n, pair, scene)) {
            rate->clear();
            return false;
        }
    }
    // Reached once all pairs are written. A failure part-way leaves the buffer alone, although the
    // earlier pairs have already been sent.
    m_buffer.scene = *scene;
    return true;
}

bool mScenesManager_com::DeletePreset(int n)
{
    dspctrlservice *svc = serviceForSlot(n);
    if (!svc)
        return false;
    if (!svc->DeleteSceneIdx(n)) {
        qDebug("SetSceneTransIdx Failed!!! idx=%d", n);
        return false;
    }
    dspctrlservice::WaitMs(kPresetSettleMs);
    qDebug("writeScene OK!!! idx=%d,ret=%d", n, 1);
    return true;
}

bool mScenesManager_com::SceneDiffers() const
{
    const auto *live = reinterpret_cast<const uint8_t *>(&liveParam()->scene);
    const auto *kept = reinterpret_cast<const uint8_t *>(&m_buffer.scene);
    // Compares raw bytes, so any padding counts too, and stops at the first difference. The log
    // shows both values and how many bytes follow: a mismatch in byte 0 prints kSceneBytes - 1.
    for (int i = 0; i < kSceneBytes; ++i) {
        if (live[i] != kept[i]) {
            qDebug("tttttt %d %d %d", live[i], kept[i], kSceneBytes - i - 1);
            return true;
        }
    }
    return false;
}
