// The main window's keys, window commands and top-bar commands: debug mode, minimise, maximise and
// close, the options menu's windows, factory restore and a change of language.

#include "ampform.h"

#include "aboutform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_main.h"
#include "channels/outchn_router.h"
#include "dialogs.h"
#include "eq/eqparam.h"
#include "eq/eqset.h"
#include "eq/eqwin.h"
#include "eq/mhlpf.h"
#include "eqfitdialog.h"
#include "firmware/upgrade_firmware.h"
#include "languagetables.h"
#include "menuindex.h"
#include "presets/mscenesmanager_com.h"
#include "scenes/mscenesmanager.h"
#include "sum/summedview.h"
#include "tuningcheck.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/captionfit.h"

#include <QCloseEvent>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>

void ampform::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        m_typed.append(QChar('a' + (key - Qt::Key_A)));
    if (m_typed.contains(QLatin1String(kDebugWord))) {
        m_debugMode = true;
        m_topBar->setDebugMarker(true);
        deviceCheck();
        m_typed.clear();
    } else if (m_debugMode && m_typed.contains(QLatin1Char(kDebugExitLetter))) {
        // Only in debug mode: outside it there is nothing to turn off, and a stray letter in a word must
        // not put the notice about a model this console does not serve up again.
        m_debugMode = false;
        m_topBar->setDebugMarker(false);
        deviceCheck();
        m_typed.clear();
    } else if (m_typed.size() > 127) {
        m_typed.clear();
    }
    QMainWindow::keyPressEvent(event);
}

void ampform::slot_moveWin(QPoint pos)
{
    move(pos);
}

void ampform::slot_syswinop(int status)
{
    switch (status) {
    case 0:
        showMinimized();
        break;
    case 1:
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        break;
    case 2:
        closeConsole();
        break;
    default:
        break;
    }
}

bool ampform::closeConsole(bool ask)
{
    if (ask && service()->UsbPid() == kPidChannelPairs && m_sceneBuffer->SceneDiffers()) {
        const auto answer =
            dialogs::message(nullptr, dialogs::Kind::Question, getLangText(QStringLiteral("Warning")),
                             getLangText(QStringLiteral("exit.warn")), QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::NoButton);
        if (answer != QMessageBox::Yes)
            return false;
    }
    service()->CloseUsb();
    // Leaving: until the event loop has ended, the top bar must not open the amplifier again.
    service()->pollEnabled = false;
    SaveImageFile();
    m_exit(0);
    return true;
}

void ampform::slot_terminationRequested(int signalNumber)
{
    qDebug("closing on signal %d", signalNumber);
    closeConsole(false);
}

void ampform::closeEvent(QCloseEvent *event)
{
    // Alt+F4 or the taskbar takes the close button's road: the question about an unsaved scene, the
    // amplifier released, the last image kept.
    event->setAccepted(closeConsole());
}

void ampform::slot_indexSelected(int index, QString)
{
    auto openModal = [](QWidget *w) {
        w->setWindowModality(Qt::ApplicationModal);
        w->show();
    };
    switch (index) {
    case 1:
        openModal(sceneManager());
        m_scenes->refresh();
        break;
    case 2: {
        // A router built by this click shows the tuning already, and showing it placed it: only one built
        // before may show an older tuning.
        const bool builtBefore = m_router != nullptr;
        openModal(routerWindow());
        if (builtBefore)
            m_router->refresh();
        break;
    }
    case 3:
        openModal(delayWindow());
        m_delay->refresh();
        break;
    case 11:
    case 14:
        firmwareWindow()->setMode(index == 14 ? 1 : 0);
        m_firmware->setParent(this, Qt::Dialog | Qt::FramelessWindowHint);
        openModal(m_firmware);
        break;
    case 12:
        factoryRestore();
        break;
    case 13:
        aboutDialog()->setParent(this);
        m_about->show();
        m_about->raise();
        break;
    case 20:
    case 21:
    case 22:
        m_lang->setLangMap(index == 20 ? 0 : index == 22 ? 1 : 2);
        retranslate();
        break;
    case menuindex::CmdUndo:
        slot_undo();
        break;
    case menuindex::CmdRedo:
        slot_redo();
        break;
    case menuindex::CmdKeepA:
        slot_keepA();
        break;
    case menuindex::CmdCompareAB:
        slot_compareAB();
        break;
    case menuindex::CmdCheck:
        slot_checkAmplifier();
        break;
    case menuindex::CmdImportEq:
        slot_importEq();
        break;
    case menuindex::CmdLoadMeasurement:
        slot_loadMeasurement();
        break;
    case menuindex::CmdClearMeasurement:
        slot_clearMeasurement();
        break;
    case menuindex::CmdFitEq:
        slot_fitEq();
        break;
    case menuindex::CmdSummed:
        slot_summedResponse();
        break;
    default:
        break;
    }
}

void ampform::factoryRestore()
{
    const auto answer = dialogs::message(this, dialogs::Kind::Warning, getLangText(QStringLiteral("Warning")),
                                         getLangText(QStringLiteral("main.restore")),
                                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (answer != QMessageBox::Ok)
        return;
    if (!service()->FactoryRestore())
        return;
    dialogs::message(this, dialogs::Kind::Information, getLangText(QStringLiteral("Tips")),
                     getLangText(QStringLiteral("main.restoreOK")), QMessageBox::Ok);
    qDebug("restore");
    // The restored first preset becomes the live scene, as the scene window's own read would announce
    // it; the window need not exist for that. A failed read must not pass off the old buffer as the
    // slot's scene.
    const bool read = m_sceneBuffer->ReadPresetToBuffer(0);
    if (read)
        slot_sceneChanged(&m_sceneBuffer->buffer()->scene);
    else
        qDebug("readScene Failed! SceneIndex(idx) = 0");
    m_topBar->setInputSource(0);
    service()->RestoreFinish();
    // The source set above is part of the restore, not an edit to undo.
    startHistory();
    // Restored but not read back: the screen still shows the tuning from before the restore.
    if (!read)
        amplifierUnsure("sync.readBackFailed");
}

void ampform::retranslate()
{
    m_eqSet->retranslate();
    m_topBar->updateLang();
    m_eqParam->retranslate();
    captionfit::setCaption(m_masterCaption, getLangText(QStringLiteral("mainvol")));
    m_hpf->setTitle(getLangText(QStringLiteral("hpf")));
    m_lpf->setTitle(getLangText(QStringLiteral("lpf")));
    m_hpf->retranslate();
    m_lpf->retranslate();
    for (int ci = 0; ci < outputCount(); ++ci)
        m_strips[size_t(ci)]->refresh();
    // A window not built yet takes the language when it is.
    if (m_about)
        m_about->retranslate();
    if (m_delay)
        m_delay->retranslate();
    if (m_router)
        m_router->retranslate();
    if (m_firmware)
        m_firmware->retranslate();
    if (m_check)
        m_check->retranslate();
    if (m_fit)
        m_fit->retranslate();
    m_eqwin->retranslate();
    if (m_sum)
        m_sum->retranslate();
    fullRefresh();
}
