// The main window's construction, layout, window commands and the arrival of an image.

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
#include "layoutscale.h"
#include "menuindex.h"
#include "presets/mscenesmanager_com.h"
#include "scenes/mscenesmanager.h"
#include "storage/linktables.h"
#include "sum/summedview.h"
#include "tuningcheck.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/captionfit.h"
#include "widgets/mbtl.h"
#include "widgets/mvolume.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cstring>

namespace {

constexpr int kInitialX = 90, kInitialY = 60, kInitialW = 1366, kInitialH = 768;
constexpr int kSettleMs = 100;
// The model id of an image no amplifier has filled in.
constexpr uint32_t kNoModel = 0;
const QColor kSeparator(0, 99, 255);
const char kMuteStyle[] = "QPushButton{border-image:url(:/res/imgs/volon.png);}"
                          "QPushButton:checked{border-image:url(:/res/imgs/volclose.png);"
                          "background-color:rgb(79,159,239);}";

// The close command leaves through the event loop rather than ending the process on the spot: the
// start-up code then deletes the main window, and with it every window and the transport, which
// closes the amplifier, before the application object goes.
void endEventLoop(int code)
{
    QCoreApplication::exit(code);
}

} // namespace

ampform *ampform::s_instance = nullptr;

ampform *ampform::instance()
{
    if (!s_instance)
        s_instance = new ampform;
    return s_instance;
}

ampform::ampform() : QMainWindow(nullptr), m_exit(endEventLoop)
{
    loadConfigFile();
    qDebug("amp started!");
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setWindowTitle(QStringLiteral("Sorvanti"));
    setMouseTracking(true);
    initDefaultParam(liveParam());

    auto *central = new QWidget(this);
    setCentralWidget(central);
    m_topBar = new menuindex(central);
    connect(m_topBar, &menuindex::syswin, this, &ampform::slot_syswinop);
    connect(m_topBar, &menuindex::moveWin, this, &ampform::slot_moveWin);
    connect(m_topBar, &menuindex::indexSelected, this, &ampform::slot_indexSelected);
    connect(m_topBar, &menuindex::inSourceChanged, this, &ampform::slot_inSourceChanged);
    connect(m_topBar, &menuindex::subOutputEdited, this, &ampform::slot_subOutputEdited);
    connect(m_topBar, &menuindex::synchronisedChanged, this, &ampform::updateTuningCommands);
    connect(m_topBar, &menuindex::abSwitchRequested, this, &ampform::slot_compareAB);

    createEditors();
    createStrips();
    // Made before this window listens to the service, so that an arriving image reaches the buffer
    // first, as the scene window's own buffer always did.
    m_sceneBuffer = new mScenesManager_com(this);
    connectEditors();
    createMeasurements();
    createShortcuts();
    startHistory();

    // The image is copied before it is checked, so the order of these two matters.
    connect(service(), &dspctrlservice::updateSceneParams, this, &ampform::slot_updateParamScene);
    connect(service(), &dspctrlservice::updateSceneParams, this, &ampform::slot_getVersion);
    // A synchronisation reads the sub-output record after the image: only then is the tuning whole
    // that the history starts from.
    connect(service(), &dspctrlservice::updateSubInfo, this, &ampform::startHistory);

    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, m_eqwin, &eqwin::refreshAll);
    setGeometry(kInitialX, kInitialY, kInitialW, kInitialH);
    m_lang = &LanguageTables::instance();
    selectChannelFromStrip(0);
}

ampform::~ampform()
{
    if (s_instance == this)
        s_instance = nullptr;
    m_settle.stop();
    // From here on nothing may call back into this window: the children go only once it is no longer
    // an ampform, and a signal one of them sends on its way out would land in a half-destroyed object.
    for (QObject *source : signalSources())
        disconnect(source, nullptr, this, nullptr);
    // The secondary windows have no parent (the firmware window and the about dialog only while shown).
    // They go first, while the service they talk to is still whole; the top bar takes the service and
    // its transport with it among this window's children.
    for (QWidget *w : std::initializer_list<QWidget *>{m_sum, m_fit, m_check, m_about, m_scenes, m_firmware,
                                                       m_delay, m_router})
        delete w;
    m_fit = nullptr;
    m_sum = nullptr;
    m_check = nullptr;
    m_about = nullptr;
    m_scenes = nullptr;
    m_firmware = nullptr;
    m_delay = nullptr;
    m_router = nullptr;
}

QList<QObject *> ampform::signalSources() const
{
    QList<QObject *> sources = findChildren<QObject *>();
    for (QWidget *w : builtWindows())
        sources << w;
    return sources;
}

dspctrlservice *ampform::service() const
{
    return m_topBar->service();
}

int ampform::outputCount() const
{
    return std::clamp(currentOutputChannelCount(), 0, kChannelCount);
}

paramfilter *ampform::filterOf(int ci, int fi) const
{
    tvam_outchn &c = liveParam()->scene.outchn[ci];
    return fi < kPeqBands ? &c.peq[fi] : fi == kFilterHpf ? &c.hpf : &c.lpf;
}

void ampform::createEditors()
{
    QWidget *central = centralWidget();
    m_eqwin = new eqwin(central);
    m_eqParam = new eqParam(central);
    m_eqSet = new eqSet(central);
    m_masterCaption = new QLabel(central);
    m_masterCaption->setAlignment(Qt::AlignCenter);
    m_masterCaption->setStyleSheet(QStringLiteral("color:white;"));
    m_masterVolume = new mVolume(kMasterLevelMin, kMasterLevelMax, central);
    m_mute = new QPushButton(central);
    m_hpf = new mHlpf(central);
    m_lpf = new mHlpf(central);
}

void ampform::createStrips()
{
    QWidget *central = centralWidget();
    for (int ci = 0; ci < kChannelCount; ++ci) {
        auto *s = new outchn_main(central);
        s->setIndex(ci);
        s->setChannelParam(&liveParam()->scene.outchn[ci]);
        connect(s, &outchn_main::channelChanged, this, &ampform::slot_channelchanged_outchn);
        connect(s, &outchn_main::InEnablesChanged, this, &ampform::slot_InEnablesChanged_outs);
        connect(s, &outchn_main::ChnVolChanged, this, &ampform::slot_ChnVolChanged_outchn);
        connect(s, &outchn_main::linkx_vol, this, &ampform::slot_linkx_vol);
        connect(s, &outchn_main::inLevelChanged, this, &ampform::slot_inLevelChanged_outs);
        connect(s, &outchn_main::linkeq_changed, this, &ampform::slot_linkeq_changed);
        connect(s, &outchn_main::linkx_changed, this, &ampform::slot_linkx_changed);
        m_strips[size_t(ci)] = s;
    }
    for (int k = 0; k < kBridgeToggles; ++k) {
        auto *b = new mBTL(central);
        b->setIndex(k);
        b->setAlignment(Qt::AlignCenter);
        connect(b, &mBTL::onclicked, this, &ampform::slot_btlChange);
        m_btl[size_t(k)] = b;
    }
    for (int ci = 0; ci < kChannelCount; ++ci)
        m_strips[size_t(ci)]->setVisible(ci < outputCount());
}

void ampform::connectEditors()
{
    m_eqwin->bindParams(liveParam(), kChannelCount);
    m_mute->setStyleSheet(QString::fromLatin1(kMuteStyle));
    m_mute->setCheckable(true);
    m_mute->setCursor(Qt::PointingHandCursor);
    connect(m_eqParam, &eqParam::paramsChanged, this, &ampform::slot_filterchanged_params);
    connect(m_eqParam, &eqParam::linkeq_filter, this, &ampform::slot_linkeq_filter);
    connect(m_eqSet, &eqSet::ResetEQ, this, &ampform::slot_eqset_reset);
    connect(m_eqSet, &eqSet::setPEQMode, this, &ampform::slot_eqset_peqmode);
    connect(m_eqSet, &eqSet::setBypassEQ, this, &ampform::slot_eqset_bypass);
    connect(m_eqwin, &eqwin::filterchanged, this, &ampform::slot_filterchanged_eqwin);
    connect(m_eqwin, &eqwin::linkeq_filter, this, &ampform::slot_linkeq_filter);
    connect(m_masterVolume, &mVolume::valueChanged_db, this, &ampform::slot_mainvol_level);
    connect(m_mute, &QPushButton::toggled, this, &ampform::slot_mute);
    for (mHlpf *x : {m_hpf, m_lpf}) {
        connect(x, &mHlpf::filterChanged, this, &ampform::slot_filterchanged_hlpf);
        connect(x, &mHlpf::linkx_freqslope, this, &ampform::slot_linkx_freqslope);
    }
}

// ---- channel selection -------------------------------------------------------------------------------

void ampform::selectChannelFromStrip(int ci)
{
    if (ci < 0 || ci >= kChannelCount)
        return;
    m_current = ci;
    m_eqwin->setChannel(ci);
    if (m_router) {
        m_router->setCurrentChannel(ci);
        m_router->refresh();
    }
    loadEditors(ci);
}

void ampform::selectChannelFromRouter(int ci)
{
    if (ci < 0 || ci >= kChannelCount)
        return;
    m_current = ci;
    m_eqwin->setChannel(ci);
    loadEditors(ci);
}

void ampform::loadEditors(int ci)
{
    for (int i = 0; i < outputCount(); ++i)
        m_strips[size_t(i)]->setCurrent(i == ci);
    m_hpf->setChannelIndex(ci);
    m_lpf->setChannelIndex(ci);
    m_eqParam->setChannelIndex(ci);
    reloadEditors(ci);
    updateMeasureCommands();
}

void ampform::reloadEditors(int ci)
{
    if (ci < 0 || ci >= kChannelCount)
        return;
    tvam_outchn &c = liveParam()->scene.outchn[ci];
    const bool bypass = c.eq_bypass > 0;
    m_eqParam->setBandRecords(c.peq);
    m_eqParam->setBypassShown(bypass);
    m_eqSet->setBypassShown(bypass);
    qDebug() << "eqset" << bypass;
    m_eqParam->loadBands();
    m_hpf->bindFilter(kFilterHpf, &c.hpf);
    m_lpf->bindFilter(kFilterLpf, &c.lpf);
}

void ampform::slot_channelchanged_outchn(int chn)
{
    qDebug("outchn change to chn[%d]", chn);
    if (chn != m_current)
        selectChannelFromStrip(chn);
}

void ampform::slot_channelchanged_router(int ci)
{
    qDebug("router change to chn[%d]", ci);
    if (ci != m_current)
        selectChannelFromRouter(ci);
}

// ---- image arrival and refresh -----------------------------------------------------------------------

void ampform::repairLevels(tvam_scene *scene)
{
    for (int ci : repairChannelLevels(scene))
        service()->SenOutChnVol(ci);
}

void ampform::imageArrived(const tvam_param *image)
{
    arrivalBegins();
    std::memcpy(liveParam(), image, sizeof(tvam_param));
    // What the amplifier gave is what the screen shows now.
    m_topBar->setAmplifierUnsure(false);
    repairLevels(&liveParam()->scene);
    qDebug("q7.Version=%2X", liveParam()->sys.Version);
    fullRefresh();
    startHistory();
}

void ampform::slot_updateParamScene(tvam_param *xx)
{
    imageArrived(xx);
}

void ampform::slot_paramChanged(tvam_param *param)
{
    imageArrived(param);
}

void ampform::slot_sceneChanged(tvam_scene *scene)
{
    arrivalBegins();
    std::memcpy(&liveParam()->scene, scene, sizeof(tvam_scene));
    m_topBar->setAmplifierUnsure(false);
    repairLevels(&liveParam()->scene);
    refreshViews();
    startHistory();
}

void ampform::refreshViews()
{
    const int c = std::max(m_current, 0);
    reloadEditors(c);
    m_eqwin->setChannel(c);
    // A new scene changes every channel's curve, and the graph may show others besides the current one.
    m_eqwin->refreshAll();
    for (outchn_main *s : m_strips)
        s->refresh();
    if (m_router) {
        m_router->setCurrentChannel(c);
        m_router->refresh();
    }
    if (m_delay)
        m_delay->refresh();
    followInSum();
}

void ampform::fullRefresh()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_router, m_delay})
        if (w)
            w->close();
    const tvam_sys &sys = liveParam()->sys;
    m_masterVolume->setValue(sys.vol_output);
    {
        const QSignalBlocker block(m_mute); // showing the state is not an edit
        m_mute->setChecked(sys.on_output == 0.0f);
    }
    m_topBar->refresh();
    refreshViews();
    if (m_scenes)
        m_scenes->refresh();
    applyModelChannelCounts(sys.modelId);
    relayoutChannels();
}

void ampform::relayoutChannels()
{
    const int n = outputCount();
    for (outchn_main *s : m_strips)
        s->adaptToDevice(false);
    for (int k = 0; k < kBridgeToggles; ++k)
        m_btl[size_t(k)]->setVisible(k < n / 2);
    for (int ci = 0; ci < kChannelCount; ++ci)
        m_strips[size_t(ci)]->setVisible(ci < n);
    m_eqwin->showChannels(false);
    if (m_router)
        m_router->adaptToDevice(false);
    if (m_delay)
        m_delay->adaptToDevice(false);
    layoutAll();
    followInSum();
}

void ampform::slot_getVersion(tvam_param *)
{
    deviceCheck();
}

void ampform::setLocked(bool locked)
{
    m_locked = locked;
    const bool on = !locked;
    m_topBar->enableControls(on);
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_eqwin, m_eqParam, m_eqSet, m_masterVolume, m_mute, m_hpf, m_lpf})
        w->setEnabled(on);
    for (outchn_main *s : m_strips)
        s->setEnabled(on);
    // The firmware window stays usable so an unknown model can still be upgraded, and the check window
    // is no editor; the others follow the lock (a window built later takes it when it is built).
    for (QWidget *w : std::initializer_list<QWidget *>{m_router, m_delay, m_scenes, m_about})
        if (w)
            w->setEnabled(on);
    updateTuningCommands();
}

void ampform::deviceCheck()
{
    // A model this console does not serve is shown but locked; firmware upgrades stay possible. Model 0
    // is no model at all: nothing has been read yet, so there is nothing to refuse.
    const uint32_t model = liveParam()->sys.modelId;
    if (m_debugMode || model == kNoModel || isServicedModel(model)) {
        setLocked(false);
        m_topBar->setMismatch(false);
        if (m_about)
            m_about->refreshText();
        return;
    }
    setLocked(true);
    dialogs::message(this, dialogs::Kind::Information, QStringLiteral("Tips"),
                     QStringLiteral("The Device is not matched"));
    m_topBar->setMismatch(true);
    if (m_about)
        m_about->refreshText();
}

// ---- layout and painting -----------------------------------------------------------------------------

void ampform::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    layoutAll();
    // Let the children take their new sizes before the graph recomputes its curves. A restartable
    // timer rather than a nested event loop: a drag of the window edge sends resizes faster than
    // 100 ms, and nested loops would pile up.
    m_settle.start(kSettleMs);
}

void ampform::layoutAll()
{
    setLayoutSize(float(width()), float(height()));
    qDebug("ampform resize %d x %d", width(), height());
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(resPixmap(QStringLiteral("Bg.png"), size())));
    setPalette(pal);

    m_topBar->setGeometry(layoutRect(0, 0, 1920, 39));
    m_eqwin->setGeometry(layoutRect(9, 45, 1700, 280));
    m_eqParam->setGeometry(layoutRect(9, 331, 1620, 300));
    m_eqSet->setGeometry(layoutRect(1635, 331, 80, 300));

    const int n = std::max(outputCount(), 1);
    const int pairs = std::max(n / 2, 1);
    for (int k = 0; k < kBridgeToggles; ++k) {
        m_btl[size_t(k)]->setVisible(k < n / 2);
        m_btl[size_t(k)]->setGeometry(layoutRect(k * 1920 / pairs + (1920 / pairs - 69) / 2, 634, 69, 23));
    }
    m_separatorY = int(layoutY(634));
    int b = 1, a = 2;
    if (n == 6) {
        b = 45;
        a = 90;
    } else if (n == 8) {
        b = 8;
        a = 16;
    } else if (n == 10) {
        b = 4;
        a = 8;
    }
    for (int ci = 0; ci < kChannelCount; ++ci) {
        outchn_main *s = m_strips[size_t(ci)];
        s->setGeometry(layoutRect(b + ci * 1920 / n, 663, 1920 / n - a, 411));
        s->setIndex(ci);
        s->showLinkStyles();
    }

    QFont captionFont(QStringLiteral("Arial"));
    captionFont.setBold(true);
    captionFont.setPointSize(std::max(1, layoutFontSize(16)));
    m_masterCaption->setGeometry(layoutRect(1738, 49, 153, 26));
    captionfit::setCaption(m_masterCaption, getLangText(QStringLiteral("mainvol")), captionFont);
    m_masterVolume->setGeometry(layoutRect(1738, 75, 153, 200));
    m_mute->setGeometry(layoutRect(1784, 284, 60, 30));
    m_hpf->setGeometry(layoutRect(1732, 343, 179, 130));
    m_hpf->setTitle(getLangText(QStringLiteral("hpf")));
    m_lpf->setGeometry(layoutRect(1732, 473, 179, 130));
    m_lpf->setTitle(getLangText(QStringLiteral("lpf")));

    placeWindows();
    update();
}

void ampform::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(m_eqwin->geometry().adjusted(-4, -4, 4, 4));
    p.setPen(kSeparator);
    p.drawLine(0, m_separatorY, width(), m_separatorY);
}
