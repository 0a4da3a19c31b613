// The main window's secondary windows, each built the first time it is needed and kept from then on.
// Building one is the only road to it, so it always starts from what the console shows now: the
// current channel, the model's channel counts, the language and the lock.

#include "ampform.h"

#include "aboutform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_router.h"
#include "eqfitdialog.h"
#include "firmware/upgrade_firmware.h"
#include "layoutscale.h"
#include "scenes/mscenesmanager.h"
#include "sum/summedview.h"
#include "tuningcheck.h"

// Returns the same window on every call after the first. The channel data is filled in before the
// signals are connected, so nothing emitted while filling can reach the main window's slots.
outchn_router *ampform::routerWindow()
{
    if (m_router)
        return m_router;
    m_router = new outchn_router;
    m_router->hide();
    m_router->setChannelParams(liveParam()->scene.outchn);
    m_router->setCurrentChannel(m_current);
    m_router->refresh();
    connect(m_router, &outchn_router::channelchanged, this, &ampform::slot_channelchanged_router);
    connect(m_router, &outchn_router::inLevelChanged_chn, this, &ampform::slot_inLevelChanged_router);
    connect(m_router, &outchn_router::channelNameIdChanged, this, &ampform::slot_channelNameIdChanged);
    m_router->setEnabled(!m_locked);
    // A shortcut works by default only while its own window is active, so the main window's undo
    // keys would not act here.
    addHistoryShortcuts(m_router);
    placeWindows();
    return m_router;
}

outchn_delay *ampform::delayWindow()
{
    if (m_delay)
        return m_delay;
    m_delay = new outchn_delay;
    m_delay->hide();
    m_delay->adaptToDevice(false);
    // Showing a tuning only shows it: filling the rows announces nothing, so nothing is sent.
    m_delay->setChannelParams(liveParam()->scene.outchn);
    connect(m_delay, &outchn_delay::outdelaychanged, this, &ampform::slot_outdelaychanged);
    connect(m_delay, &outchn_delay::outphasechanged, this, &ampform::slot_phasechanged);
    m_delay->setEnabled(!m_locked);
    addHistoryShortcuts(m_delay);
    // m_delay must be set by now, because placeWindows() skips windows whose pointer is null.
    placeWindows();
    return m_delay;
}

// Calling this builds the window, so code that only asks about its state, such as tuningBusy(),
// tests m_scenes instead.
mScenesManager *ampform::sceneManager()
{
    if (m_scenes)
        return m_scenes;
    m_scenes = new mScenesManager(m_sceneBuffer);
    m_scenes->hide();
    connect(m_scenes, &mScenesManager::sceneChanged, this, &ampform::slot_sceneChanged);
    connect(m_scenes, &mScenesManager::paramChanged, this, &ampform::slot_paramChanged);
    // A failed read leaves the amplifier's tuning unknown: amplifierUnsure() holds back undo, redo
    // and A/B and offers to read again.
    connect(m_scenes, &mScenesManager::amplifierNotRead, this,
            [this] { amplifierUnsure("sync.readBackFailed"); });
    m_scenes->setEnabled(!m_locked);
    placeWindows();
    return m_scenes;
}

upgrade_firmware *ampform::firmwareWindow()
{
    if (m_firmware)
        return m_firmware;
    m_firmware = new upgrade_firmware;
    m_firmware->hide();
    // The query reads m_debugMode each time it is called, so a change made after building is seen.
    m_firmware->setDebugModeQuery([this] { return m_debugMode; });
    placeWindows();
    return m_firmware;
}

AboutForm *ampform::aboutDialog()
{
    if (m_about)
        return m_about;
    m_about = new AboutForm;
    m_about->hide();
    m_about->setEnabled(!m_locked);
    placeWindows();
    return m_about;
}

// placeWindows() has no entry for this window, so it is not called here.
tuningcheck *ampform::checkWindow()
{
    if (m_check)
        return m_check;
    m_check = new tuningcheck;
    m_check->hide();
    connect(m_check, &tuningcheck::sendScreenRequested, this, &ampform::slot_checkSend);
    connect(m_check, &tuningcheck::takeAmplifierRequested, this, &ampform::slot_checkTake);
    return m_check;
}

// Lists the windows that exist without building any. The fit and sum windows are created in their
// own slots but belong here too; a new secondary window has to be added by hand.
QList<QWidget *> ampform::builtWindows() const
{
    QList<QWidget *> built;
    // The pointers have different classes, so the list needs its element type spelled out.
    for (QWidget *w : std::initializer_list<QWidget *>{m_router, m_delay, m_firmware, m_scenes, m_about,
                                                       m_check, m_fit, m_sum})
        if (w)
            built << w;
    return built;
}

// Runs after most windows are built and lays out all those it knows, not just the new one:
// building the delay window also puts an open router back at its set geometry. The firmware and
// scenes windows are only resized and keep their position.
void ampform::placeWindows()
{
    if (m_router)
        m_router->setGeometry(layoutRect(0, 0, 1299, 766));
    if (m_delay)
        m_delay->setGeometry(layoutRect(490, 292, 939, 496));
    if (m_about)
        m_about->setGeometry(layoutRect(490, 292, 739, 396));
    if (m_firmware)
        m_firmware->resize(int(layoutX(939)), int(layoutY(496)));
    if (m_scenes)
        m_scenes->resize(int(layoutX(945)), int(layoutY(480)));
}
