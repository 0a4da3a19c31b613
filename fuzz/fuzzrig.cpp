#include "fuzzrig.h"

#include "fuzzapp.h"

#include "demotuning.h"
#include "dialogs.h"
#include "eq/eqset.h"
#include "firmware/upgrade_firmware.h"
#include "presets/mscenesmanager_com.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

namespace fuzz {

ampRig &ampRig::instance()
{
    static ampRig *rig = new ampRig;
    return *rig;
}

ampRig::ampRig()
{
    app();
    silenceStdout();
    setHidSeam(sim::VirtualHidBus::seam());
    dspctrlservice::setPauseScale(0.01);
    m_service = std::make_unique<dspctrlservice>();
    m_service->usbApi()->setReplyLimits(kReplyLimitMs, kReplyLimitMs);
    m_presets = std::make_unique<mScenesManager_com>();
    m_firmware = std::make_unique<upgrade_firmware>();
    // Laid out and painted once before the first input, so its fonts load here.
    m_firmware->grab();
}

sim::VirtualAmp &ampRig::freshAmp(uint16_t productId)
{
    m_service->CloseUsb();
    m_amp.reset();
    initDefaultParam(liveParam());
    initDefaultW5Param(liveW5Param());
    // Garbage replies may lead the console to ask the amplifier for anything: what it asks is not judged
    // here, and the last input's violations go with its amplifier.
    sim::VirtualHidBus::instance().takeViolations();
    sim::VirtualHidBus::instance().allowViolations();
    m_amp = std::make_unique<sim::VirtualAmp>(productId, 0x6A00A331, 0x00010203, true);
    sim::seedDemoTuning(*m_amp);
    m_amp->setLatencyMs(0);
    m_amp->setRestartDelayMs(0);
    return *m_amp;
}

void ampRig::removeAmp()
{
    m_service->CloseUsb();
    m_amp.reset();
    // As closing the firmware window does: an upgrade that failed with the last amplifier holds nothing
    // over the next input, which starts with a fresh one.
    m_firmware->procedure()->releasePolling();
}

bool ampRig::choose(const QString &path)
{
    m_firmware->pathEdit()->clear();
    dialogs::queueFileName(path);
    m_firmware->slot_onBroswer();
    dialogs::clearQueues();
    return m_firmware->pathEdit()->text() == path;
}

bool ampRig::upgrade()
{
    int announced = -1;
    const QMetaObject::Connection c = QObject::connect(m_firmware.get(), &upgrade_firmware::upgradeFinished,
                                                       [&announced](bool ok) { announced = ok ? 1 : 0; });
    m_firmware->slot_onUpgrae();
    QObject::disconnect(c);
    return announced == 1;
}

bool ampRig::firmwareWindowIdle() const
{
    return !m_firmware->isUpgrading() && m_firmware->browseButton()->isEnabled() &&
           m_firmware->upgradeButton()->isEnabled() && !m_service->usbApi()->IsConnected();
}

void settleEvents()
{
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

} // namespace fuzz
