// The whole console end to end: the real main window on the virtual amplifier, offscreen. One
// amplifier stands on the bench for the whole run; tests re-plug and re-tune it rather than replace it,
// as an installer would.

#include "aboutform.h"
#include "ampform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_main.h"
#include "channels/outchn_router.h"
#include "dialogs.h"
#include "eq/eqparam.h"
#include "eq/eqset.h"
#include "eq/eqwin.h"
#include "eq/mhlpf.h"
#include "firmware/upgrade_firmware.h"
#include "languagetables.h"
#include "menuindex.h"
#include "presets/mscenesmanager_com.h"
#include "scenes/mscenesmanager.h"
#include "storage/linktables.h"
#include "storage/programfolder.h"
#include "tuningcheck.h"
#include "usbctrl/consoletick.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"
#include "virtualhidbus.h"
#include "widgets/mbtl.h"
#include "widgets/mlabel.h"
#include "widgets/mvolume.h"

#include "demotuning.h"

#include "testfixture.h"
#include "testimages.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWindow>

#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kSyncWaitMs = 20000;
constexpr double kPauseScale = 0.1;
constexpr uint32_t kBenchModel = 0x6A00A331;    // ten outputs, one this console serves
constexpr uint32_t kUnservedModel = 0x4800A431; // a model this console does not serve
int g_exitCode = 1000;

void recordExit(int code)
{
    g_exitCode = code;
}

QVector<CommPacket> requests(const sim::VirtualAmp &amp, uint32_t code)
{
    QVector<CommPacket> out;
    for (const sim::WireRecord &r : amp.wireLog()) {
        if (!r.fromConsole)
            continue;
        CommPacket p;
        std::memcpy(&p, r.bytes.constData(), kPacketBytes);
        if (p.CmdCode == code)
            out.append(p);
    }
    return out;
}

// How many requests with `code` the amplifier received for channel ci (the first data word).
int requestsFor(const sim::VirtualAmp &amp, uint32_t code, int ci)
{
    int n = 0;
    for (const CommPacket &p : requests(amp, code))
        n += p.Data[0] == uint32_t(ci) ? 1 : 0;
    return n;
}

// The tie rules of the main window, each done the way the user does it, and the ties they meet.
enum TieRule { EqBypass, EqReset, EqMode, SpeakerPosition, LinkEqChange, GraphEditElsewhere };
enum TieKind { NoTie, LinkXTie, LinkEqTie, BridgeTie };
// Channel 2 is edited; channel 3 is its partner (bridge toggle 1 joins them); a Link X or Link EQ
// group also holds channel 7; channel 5 looks on.
constexpr int kSource = 2, kPartner = 3, kThird = 7, kBystander = 5, kPairToggle = 1, kTieGroup = 4;
constexpr int kGraphBand = 4;

struct tieRuleFacts {
    const char *name;
    QVector<uint32_t> codes; // the commands the rule sends
    int perChannel;          // how many of each a channel it reaches gets
};

const tieRuleFacts &factsOf(int rule)
{
    static const tieRuleFacts facts[] = {
        {"EQ bypass", {CmdCode_OutChnVol}, 1},
        {"EQ reset", {CmdCode_PeqBand}, kPeqBands},
        {"EQ mode", {CmdCode_PeqBand}, kPeqBands},
        {"speaker position", {CmdCode_Hpf, CmdCode_Lpf}, 1},
        {"Link EQ change", {CmdCode_OutChnVol, CmdCode_PeqBand, CmdCode_Hpf, CmdCode_Lpf}, 0},
        {"graph edit of another channel", {CmdCode_PeqBand}, 1},
    };
    return facts[rule];
}

// The part of a channel record the rule carries over to a tied channel.
QByteArray carried(int rule, const tvam_outchn &c)
{
    switch (rule) {
    case EqBypass:
        return bytesOf(c.eq_bypass);
    case EqReset:
    case EqMode:
        return bytesOf(c.peq);
    case SpeakerPosition:
        return bytesOf(c.hpf) + bytesOf(c.lpf);
    default:
        return QByteArray();
    }
}

} // namespace

class tst_console : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;
    void cleanupTest() override;
    bool keepsSharedState() const override { return true; }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void startupSynchronises();
    void secondaryWindowsWaitForFirstUse();
    void unservicedModelLocks();
    void modelZeroNeverLocked_data();
    void modelZeroNeverLocked();
    void oneEditPerEditor();
    void linking();
    void tieRules_data();
    void tieRules();
    void models_data();
    void models();
    void languages();
    void factoryRestore();
    void closing_data();
    void closing();
    void replugResynchronises();
    void scenesAndFirmwareFromTheConsole();
    void newSceneRedrawsEveryShownCurve();
    void restingConsolePaintsNothing();
    void closeButtonsTakeTheClick();

private:
    // Re-plugs the amplifier so the console reads it afresh, and waits until it has.
    void resync();
    QString indicatorText() const;

    std::unique_ptr<sim::VirtualAmp> m_amp;
    QTemporaryDir m_dir;
    ampform *m_win = nullptr;
};

void tst_console::initTestCase()
{
    // The virtual amplifier needs no time to store, recall or restart: a tenth of each real pause, as in
    // the scene and firmware suites, still meets it in the state a real one would.
    dspctrlservice::setPauseScale(kPauseScale);
    QVERIFY(m_dir.isValid());
    LanguageTables::instance().setLangMap(0);
    setHidSeam(sim::VirtualHidBus::seam());
    m_amp = std::make_unique<sim::VirtualAmp>(kPidWholeImage, 0x6A00A331, 0x00010203, true);
    m_amp->setRestartDelayMs(0);
    sim::seedDemoTuning(*m_amp);
    m_win = ampform::instance();
    m_win->setExitHandler(recordExit);
    m_win->service()->usbApi()->setReplyLimits(2000, 2000);
    m_win->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_win));
    QTRY_VERIFY_WITH_TIMEOUT(m_win->topBar()->isSynchronised(), kSyncWaitMs);
}

void tst_console::initTest()
{
    m_amp->clearFaults();
}

void tst_console::cleanupTest()
{
    // One window serves every test: whatever a test changed goes back here, passed or failed, so a
    // failure never takes the next tests with it.
    m_amp->clearFaults();
    m_amp->setLatencyMs(0);
    // A close command this window survived (the exit handler keeps it) has stopped the connection checks.
    m_win->service()->pollEnabled = true;
    for (int k = 0; k < ampform::kBridgeToggles; ++k) {
        if (linkBTL[2 * k] != 0) {
            m_win->bridgeToggle(k)->setChecked(false);
            m_win->slot_btlChange(k, false);
        }
    }
    std::fill(std::begin(linkX), std::end(linkX), 0);
    std::fill(std::begin(linkEQ), std::end(linkEQ), 0);
    if (m_win->isDebugMode())
        QTest::keyClick(m_win, ampform::kDebugExitLetter);
    if (m_win->eqModeButtons()->modeState())
        m_win->eqModeButtons()->onclicked_slot(eqSet::ModeButton, QString());
    if (LanguageTables::instance().getLangMapType() != 0)
        m_win->slot_indexSelected(20, QString());
    // Only the windows a test has built: asking for one would build it.
    for (QWidget *w : m_win->builtWindows())
        if (w->isVisible())
            w->close();
    if (!m_win->isVisible()) {
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win));
    }

    // The amplifier back as it stood at the start, re-read when the console might not hold its image.
    const bool failed = QTest::currentTestFailed();
    const bool moved = m_amp->productId() != kPidWholeImage || m_amp->image().sys.modelId != kBenchModel ||
                       !m_amp->isPlugged();
    if (failed)
        sim::seedDemoTuning(*m_amp);
    m_amp->setProductId(kPidWholeImage);
    m_amp->setModelId(kBenchModel);
    if (!m_amp->isPlugged())
        m_amp->plug();
    if (failed || moved || m_win->isLocked() || !m_win->topBar()->isSynchronised() ||
        bytesOf(m_amp->image()) != bytesOf(*liveParam()))
        resync();
    m_win->slot_channelchanged_outchn(0);
}

void tst_console::cleanupTestCase()
{
    // The one window serves the whole run and lives to the end of the process; only the cable goes.
    m_amp->unplug();
}

QString tst_console::indicatorText() const
{
    return m_win->topBar()->connectionIndicator()->text();
}

void tst_console::resync()
{
    m_amp->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!m_win->topBar()->isSynchronised(), kSyncWaitMs);
    m_amp->clearWireLog();
    m_amp->plug();
    QTRY_VERIFY_WITH_TIMEOUT(m_win->topBar()->isSynchronised(), kSyncWaitMs);
}

void tst_console::startupSynchronises()
{
    QCOMPARE(indicatorText(), QStringLiteral("Connected"));
    QVERIFY(m_win->topBar()->connectionIndicator()->isChecked());
    // The console holds the amplifier's image; the views show it.
    QCOMPARE(bytesOf(*liveParam()), bytesOf(m_amp->image()));
    QCOMPARE(currentOutputChannelCount(), 10);
    QVERIFY(!m_win->strip(9)->isHidden());
    QVERIFY(m_win->strip(10)->isHidden());
    QVERIFY(!m_win->isLocked());
}

void tst_console::secondaryWindowsWaitForFirstUse()
{
    // Start-up and a synchronisation build none of them; the scene buffer follows the amplifier all the
    // same, so a channel-pair amplifier's unsaved scene is still noticed on closing.
    QVERIFY(m_win->builtWindows().isEmpty());
    QCOMPARE(bytesOf(m_win->sceneBuffer()->buffer()->scene), bytesOf(liveParam()->scene));

    // What happens before a window is first needed reaches it when it is built: another language, a
    // bridged pair, another current channel, the editors locked (by a model this console does not
    // serve).
    m_win->slot_indexSelected(21, QString());
    // Channels 8 and 9 bridged, their phases apart, as an image from a file may hold them.
    m_win->bridgeToggle(4)->setChecked(true);
    m_win->slot_btlChange(4, true);
    liveParam()->scene.outchn[8].phase = 0.0f;
    liveParam()->scene.outchn[9].phase = 180.0f;
    m_win->slot_channelchanged_outchn(4);
    tvam_sys &sys = liveParam()->sys;
    const uint32_t model = sys.modelId;
    sys.modelId = kUnservedModel;
    QTest::keyClicks(m_win, QStringLiteral("kwarp"));
    QTest::keyClick(m_win, ampform::kDebugExitLetter);
    sys.modelId = model;
    QVERIFY(m_win->isLocked());
    const QByteArray shown = bytesOf(*liveParam());
    m_amp->clearWireLog();

    outchn_router *router = m_win->routerWindow();
    outchn_delay *delay = m_win->delayWindow();
    QCOMPARE(m_win->builtWindows().size(), 2);
    QCOMPARE(router->titleLabel()->text(), getLangText(QStringLiteral("router")));
    QVERIFY(router->titleLabel()->text() != QStringLiteral("Router"));
    QVERIFY(router->column(4)->isSelected());
    QVERIFY(!router->column(0)->isSelected());
    QVERIFY(!router->column(9)->isHidden());
    QVERIFY(router->column(10)->isHidden());
    QVERIFY(delay->row(10)->isHidden());
    QCOMPARE(delay->row(9)->phaseBox()->value(), int(liveParam()->scene.outchn[9].phase));
    for (QWidget *w :
         std::initializer_list<QWidget *>{router, delay, m_win->sceneManager(), m_win->aboutDialog()})
        QVERIFY(!w->isEnabled());
    // The firmware window stays usable on a locked console, as it always was.
    QVERIFY(m_win->firmwareWindow()->isEnabled());
    // Filling a new window only shows the tuning: a 180 degree phase in the delay rows is neither sent
    // nor copied to the bridged partner.
    QVERIFY(requests(*m_amp, CmdCode_OutChnVol).isEmpty());
    QCOMPARE(bytesOf(*liveParam()), shown);

    // The served model is back: the next device check unlocks the console for the tests after this one.
    QTest::keyClicks(m_win, QStringLiteral("kwarp"));
    QTest::keyClick(m_win, ampform::kDebugExitLetter);
    QVERIFY(!m_win->isLocked());
}

void tst_console::unservicedModelLocks()
{
    m_amp->setModelId(kUnservedModel);
    resync();
    QVERIFY(m_win->isLocked());
    QTRY_VERIFY(!dialogs::shown().isEmpty());
    QCOMPARE(dialogs::shown().last().title, QStringLiteral("Tips"));
    QCOMPARE(dialogs::shown().last().text, QStringLiteral("The Device is not matched"));
    QVERIFY(!m_win->strip(0)->isEnabled());
    QVERIFY(m_win->firmwareWindow()->isEnabled());
    QVERIFY(!m_win->topBar()->connectionIndicator()->isChecked());

    // The debug word unlocks and shows the marker; the exit letter locks again.
    QTest::keyClicks(m_win, QStringLiteral("kwarp"));
    QVERIFY(m_win->isDebugMode());
    QVERIFY(!m_win->isLocked());
    QVERIFY(!m_win->topBar()->debugMarker()->text().isEmpty());
    QTest::keyClick(m_win, ampform::kDebugExitLetter);
    QVERIFY(!m_win->isDebugMode());
    QVERIFY(m_win->isLocked());
    QVERIFY(m_win->topBar()->debugMarker()->text().isEmpty());
}

void tst_console::modelZeroNeverLocked_data()
{
    QTest::addColumn<QString>("typed"); // on the main window, before the check
    QTest::addColumn<bool>("arrives");  // then an image holding model 0 is checked as one from a device
    // Outside debug mode the exit letter is ordinary typing.
    QTest::addRow("exit letter outside debug mode") << "quiq" << false;
    QTest::addRow("debug mode on and off again") << "kwarpq" << false;
    QTest::addRow("an image of model 0 arrives") << "" << true;
}

void tst_console::modelZeroNeverLocked()
{
    // A console that has read no amplifier holds model 0: nothing to serve or to refuse, so neither the
    // device check nor leaving debug mode may lock it or put up the notice.
    QFETCH(QString, typed);
    QFETCH(bool, arrives);
    tvam_sys &sys = liveParam()->sys;
    const uint32_t model = sys.modelId;
    sys.modelId = 0;
    QTest::keyClicks(m_win, typed);
    if (arrives)
        m_win->slot_getVersion(liveParam());
    const bool locked = m_win->isLocked();
    const bool told = !dialogs::shown().isEmpty();
    const bool mismatch = m_win->topBar()->isMismatch();
    sys.modelId = model;
    QVERIFY(!locked);
    QVERIFY(!told);
    QVERIFY(!mismatch);
    QVERIFY(!m_win->isDebugMode());
}

void tst_console::oneEditPerEditor()
{
    tvam_param &live = *liveParam();
    m_amp->clearWireLog();

    // A level drag on strip 2 reaches the amplifier as one channel-volume command.
    outchn_main *s2 = m_win->strip(2);
    s2->slot_level_db(-12.5f);
    const QVector<CommPacket> vol = requests(*m_amp, CmdCode_OutChnVol);
    QCOMPARE(vol.size(), 1);
    const ParamPayload expected = payloadOutChnVol(live, 2);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(vol[0].Data), 48),
             QByteArray(reinterpret_cast<const char *>(expected.words), 48));
    QCOMPARE(live.scene.outchn[2].volOut, -12.5f);

    // One edit of every other kind.
    s2->slot_mute(true);
    s2->slot_phase(true);
    live.scene.outchn[3].delay = 2.75f;
    emit m_win->delayWindow()->outdelaychanged(3);
    s2->slot_cbs_EnableChanged(4, QString(), true);
    *inLevelOf(&live.scene.outchn[1], live.sys.inSrc, 2) = -7.0f;
    m_win->slot_inLevelChanged_router(1, 2);
    live.scene.outchn[5].channelNameId = 17;
    m_win->slot_channelNameIdChanged(5);
    m_win->bandEditors()->slot_gainChanged(6, 4.5f);
    m_win->highPassEditor()->slot_slopeChanged(6);
    m_win->masterVolume()->slot_valueChanged_db_knob(-20.0f);
    m_win->muteButton()->setChecked(true);
    m_win->muteButton()->setChecked(false);
    m_win->topBar()->sourceSelector()->setCurrentIndex(1);
    m_win->topBar()->subGainSelector()->setCurrentIndex(3);
    m_win->topBar()->subSourceSelector()->setCurrentIndex(0);

    QCOMPARE(live.scene.outchn[5].lpf.freq, 150.0f); // the speaker position's crossover preset
    QCOMPARE(live.sys.vol_output, -20.0f);
    QVERIFY(requests(*m_amp, CmdCode_ChannelNameId).size() == 1);
    QVERIFY(requests(*m_amp, CmdCode_InSource).size() >= 1);
    QVERIFY(requests(*m_amp, CmdCode_SubInfo).size() >= 1);
    // After all of it, the amplifier holds exactly what the console holds.
    QCOMPARE(bytesOf(m_amp->image()), bytesOf(live));
    QCOMPARE(bytesOf(m_amp->w5Param()), bytesOf(*liveW5Param()));
}

void tst_console::linking()
{
    tvam_param &live = *liveParam();
    // Link X: channels 0 and 2 in group 3; channel 2 stops at -40 while channel 0 goes on.
    linkX[0] = linkX[2] = 3;
    live.scene.outchn[0].volOut = -10.0f;
    live.scene.outchn[2].volOut = -38.0f;
    QVERIFY(m_win->service()->SenOutChnVol(0) && m_win->service()->SenOutChnVol(2));
    live.scene.outchn[0].volOut = -15.0f; // the strip's own edit, then the tied channels follow
    QVERIFY(m_win->service()->SenOutChnVol(0));
    m_win->slot_linkx_vol(0, -5.0f);
    QCOMPARE(live.scene.outchn[2].volOut, -40.0f);
    QCOMPARE(m_amp->image().scene.outchn[2].volOut, -40.0f);
    linkX[0] = linkX[2] = 0;

    // Link EQ: band 7 is copied to the EQ partner; a crossover edit through the graph is not.
    linkEQ[1] = linkEQ[4] = 2;
    live.scene.outchn[1].peq[7] = paramfilter{1.0f, 777.0f, -5.5f, 4.0f, 0.0f};
    QVERIFY(m_win->service()->SendPeqBand(1, 7));
    m_win->slot_linkeq_filter(1, 7, 0, 0, 0, 0);
    QCOMPARE(m_amp->image().scene.outchn[4].peq[7].freq, 777.0f);
    const float hpfBefore = live.scene.outchn[4].hpf.freq;
    live.scene.outchn[1].hpf.freq = 333.0f;
    QVERIFY(m_win->service()->SendHpf(1, kFilterHpf));
    m_win->slot_linkeq_filter(1, kFilterHpf, 0, 0, 0, 0);
    QCOMPARE(live.scene.outchn[4].hpf.freq, hpfBefore);
    linkEQ[1] = linkEQ[4] = 0;

    // Bridging pair 1 makes channel 2 current, greys channel 3 out and clears their groups.
    linkX[2] = linkEQ[3] = 5;
    m_win->bridgeToggle(1)->setChecked(true);
    m_win->slot_btlChange(1, true);
    QCOMPARE(m_win->currentChannel(), 2);
    QVERIFY(!m_win->strip(3)->isEnabled());
    QCOMPARE(linkX[2], 0);
    QCOMPARE(linkEQ[3], 0);
    // A bridged pair carries crossovers and bands without any group.
    live.scene.outchn[2].lpf.freq = 4444.0f;
    QVERIFY(m_win->service()->SendLpf(2, kFilterLpf));
    m_win->slot_linkx_freqslope(2, kFilterLpf, 0, 0, 0);
    QCOMPARE(m_amp->image().scene.outchn[3].lpf.freq, 4444.0f);
    live.scene.outchn[2].peq[3].gain = 2.5f;
    QVERIFY(m_win->service()->SendPeqBand(2, 3));
    m_win->slot_linkeq_filter(2, 3, 0, 0, 0, 0);
    QCOMPARE(m_amp->image().scene.outchn[3].peq[3].gain, 2.5f);
    m_win->slot_btlChange(1, false);
    QVERIFY(m_win->strip(3)->isEnabled());

    // With 8 outputs, channel 10 sits outside the model and takes no part.
    setCurrentOutputChannelCount(8);
    linkX[3] = linkX[10] = 4;
    const float level10 = live.scene.outchn[10].volOut;
    live.scene.outchn[3].volOut -= 2.0f;
    QVERIFY(m_win->service()->SenOutChnVol(3));
    m_win->slot_linkx_vol(3, -2.0f);
    QCOMPARE(live.scene.outchn[10].volOut, level10);
    linkX[3] = linkX[10] = 0;
    applyModelChannelCounts(live.sys.modelId);
    QCOMPARE(bytesOf(m_amp->image()), bytesOf(live));
}

void tst_console::tieRules_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<int>("tie");
    QTest::addColumn<QVector<int>>("sentTo"); // the channels that get the rule's commands
    QTest::addColumn<bool>("partnerFollows"); // the partner ends with what the rule gave the source
    QTest::addColumn<int>("current");         // the current channel afterwards
    const char *ties[] = {"no tie", "Link X", "Link EQ", "bridged pair"};
    const QVector<int> alone{kSource}, pair{kSource, kPartner}, group{kSource, kPartner, kThird};
    auto row = [&](int rule, int tie, const QVector<int> &sentTo, bool follows, int current) {
        QTest::addRow("%s, %s", factsOf(rule).name, ties[tie]) << rule << tie << sentTo << follows << current;
    };
    // Bypass, reset and mode switch are EQ edits: Link EQ and a bridge carry them, Link X does not.
    for (int rule : {EqBypass, EqReset, EqMode}) {
        row(rule, NoTie, alone, false, kSource);
        row(rule, LinkXTie, alone, false, kSource);
        row(rule, LinkEqTie, group, true, kSource);
        row(rule, BridgeTie, pair, true, kSource);
    }
    // A speaker position sets the crossovers: Link X and a bridge carry them, Link EQ does not.
    row(SpeakerPosition, NoTie, alone, false, kSource);
    row(SpeakerPosition, LinkXTie, group, true, kSource);
    row(SpeakerPosition, LinkEqTie, alone, false, kSource);
    row(SpeakerPosition, BridgeTie, pair, true, kSource);
    // The partner's Link EQ button: the lowest channel EQ-tied to it (2, not 7) becomes current, and
    // nothing is sent.
    row(LinkEqChange, NoTie, {}, false, kBystander);
    row(LinkEqChange, LinkXTie, {}, false, kBystander);
    row(LinkEqChange, LinkEqTie, {}, false, kSource);
    row(LinkEqChange, BridgeTie, {}, false, kSource);
    // The graph edits the partner's curve while the source is current: only the partner is sent, and
    // the band editors stay on the source.
    for (int tie : {NoTie, LinkXTie, LinkEqTie, BridgeTie})
        row(GraphEditElsewhere, tie, {kPartner}, false, kSource);
}

void tst_console::tieRules()
{
    QFETCH(int, rule);
    QFETCH(int, tie);
    QFETCH(QVector<int>, sentTo);
    QFETCH(bool, partnerFollows);
    QFETCH(int, current);
    tvam_param &live = *liveParam();
    tvam_outchn &src = live.scene.outchn[kSource];

    // Something for each rule to change, on a console and an amplifier that agree.
    src.eq_bypass = live.scene.outchn[kPartner].eq_bypass = 0.0f;
    for (paramfilter &band : src.peq)
        band.q = 1.0f; // off the graphic mode's Q, so the switch moves every band
    src.channelNameId = 17;
    src.hpf.q = kXoverFamilyBase; // another filter family than the partner's
    // Moving the current channel between the onlooker and the source then re-fills the crossover
    // editors with what they already show; a fill that changes them tells the tied channels again,
    // which is the editors' own rule and not one of these.
    live.scene.outchn[kBystander].hpf = src.hpf;
    live.scene.outchn[kBystander].lpf = src.lpf;
    m_amp->setImage(live);

    if (tie == LinkXTie)
        linkX[kSource] = linkX[kPartner] = linkX[kThird] = kTieGroup;
    else if (tie == LinkEqTie)
        linkEQ[kSource] = linkEQ[kPartner] = linkEQ[kThird] = kTieGroup;
    else if (tie == BridgeTie) {
        m_win->bridgeToggle(kPairToggle)->setChecked(true);
        m_win->slot_btlChange(kPairToggle, true);
    }
    m_win->slot_channelchanged_outchn(rule == LinkEqChange ? kBystander : kSource);
    const tvam_param before = live;
    const QString config = programFilePath(QLatin1String(kConfigFileName));
    QFile::remove(config);
    m_amp->clearWireLog();

    switch (rule) {
    case EqBypass:
        m_win->eqModeButtons()->onclicked_slot(eqSet::BypassButton, QString());
        break;
    case EqReset:
        m_win->eqModeButtons()->onclicked_slot(eqSet::ResetButton, QString());
        break;
    case EqMode:
        m_win->eqModeButtons()->onclicked_slot(eqSet::ModeButton, QString());
        break;
    case SpeakerPosition:
        emit m_win->routerWindow()->channelNameIdChanged(kSource);
        break;
    case LinkEqChange:
        emit m_win->strip(kPartner)->linkeq_changed(kPartner, false);
        break;
    case GraphEditElsewhere: {
        paramfilter &band = live.scene.outchn[kPartner].peq[kGraphBand];
        band.gain = 5.5f;
        emit m_win->graph()->filterchanged(kPartner, kGraphBand, &band);
        break;
    }
    }

    const tieRuleFacts &facts = factsOf(rule);
    for (uint32_t code : facts.codes) {
        for (int ci = 0; ci < kChannelCount; ++ci)
            QCOMPARE(requestsFor(*m_amp, code, ci), sentTo.contains(ci) ? facts.perChannel : 0);
    }
    // The amplifier ends holding what the console shows, tied channels included.
    QCOMPARE(bytesOf(m_amp->image()), bytesOf(live));
    QCOMPARE(bytesOf(live.scene.outchn[kBystander]), bytesOf(before.scene.outchn[kBystander]));
    if (rule != GraphEditElsewhere) {
        const QByteArray expected = partnerFollows ? carried(rule, live.scene.outchn[kSource])
                                                   : carried(rule, before.scene.outchn[kPartner]);
        QCOMPARE(carried(rule, live.scene.outchn[kPartner]), expected);
    }
    QCOMPARE(m_win->currentChannel(), current);
    // The band editors edit the current channel, whichever channel the graph changed.
    paramfilter *shown = live.scene.outchn[current].peq;
    QCOMPARE(m_win->bandEditors()->bandRecords(), shown);
    for (int b = 0; b < kPeqBands; ++b)
        QCOMPARE(m_win->bandEditors()->input(b)->record(), &shown[b]);
    // Only a Link EQ change keeps the groups in config.dat.
    QCOMPARE(QFile::exists(config), rule == LinkEqChange);
}

void tst_console::models_data()
{
    QTest::addColumn<uint>("model");
    QTest::addColumn<int>("strips");
    QTest::addColumn<int>("bridges");
    QTest::addColumn<int>("sources");
    QTest::addColumn<bool>("subShown");
    QTest::addRow("PRC-QE7") << 0x4800A331u << 8 << 4 << 3 << false;
    QTest::addRow("PRC-QE14") << 0x6A00A332u << 10 << 5 << 5 << true;
    QTest::addRow("TOBRAN417") << 0x4800A501u << 8 << 4 << 1 << false;
}

void tst_console::models()
{
    QFETCH(uint, model);
    QFETCH(int, strips);
    QFETCH(int, bridges);
    QFETCH(int, sources);
    QFETCH(bool, subShown);
    m_amp->setModelId(model);
    resync();
    for (int ci = 0; ci < kChannelCount; ++ci)
        QCOMPARE(m_win->strip(ci)->isHidden(), ci >= strips);
    for (int k = 0; k < ampform::kBridgeToggles; ++k)
        QCOMPARE(m_win->bridgeToggle(k)->isHidden(), k >= bridges);
    QCOMPARE(m_win->topBar()->sourceSelector()->count(), sources);
    QCOMPARE(m_win->topBar()->subSourceSelector()->isHidden(), !subShown);
}

void tst_console::languages()
{
    m_win->slot_indexSelected(22, QString());
    QCOMPARE(LanguageTables::instance().getLangMapType(), 1);
    QCOMPARE(m_win->topBar()->commandButton(1)->text(), getLangText(QStringLiteral("scene")));
    QCOMPARE(getLangText(QStringLiteral("mainvol")), QString::fromUtf8("主音量"));
    m_win->slot_indexSelected(20, QString());
    QCOMPARE(LanguageTables::instance().getLangMapType(), 0);
    QCOMPARE(m_win->topBar()->commandButton(1)->text(), QStringLiteral("Scene"));
}

void tst_console::factoryRestore()
{
    m_amp->clearWireLog();
    dialogs::queueButton(QMessageBox::Ok); // are you sure
    dialogs::queueButton(QMessageBox::Ok); // restored
    m_win->slot_indexSelected(12, QString());
    QCOMPARE(requests(*m_amp, CmdCode_FactoryRestore).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(requests(*m_amp, CmdCode_Restore_Finish).size(), 1, kSyncWaitMs);
    QCOMPARE(liveParam()->sys.inSrc, 0);
    // Slot 0 (the defaults now) is what the console shows.
    tvam_scene defaults;
    initDefaultScene(&defaults);
    QCOMPARE(bytesOf(liveParam()->scene), bytesOf(defaults));

    // Cancelled: nothing is sent.
    m_amp->clearWireLog();
    dialogs::queueButton(QMessageBox::Cancel);
    m_win->slot_indexSelected(12, QString());
    QCOMPARE(requests(*m_amp, CmdCode_FactoryRestore).size(), 0);
    sim::seedDemoTuning(*m_amp);
    resync();
}

void tst_console::closing_data()
{
    QTest::addColumn<bool>("byWindowManager"); // Alt+F4 or the taskbar rather than the close button
    QTest::addColumn<int>("pid");
    QTest::addColumn<bool>("differs");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("exits");
    for (bool wm : {false, true}) {
        const char *how = wm ? "window manager" : "close button";
        QTest::addRow("%s, whole-image device never asks", how)
            << wm << int(kPidWholeImage) << true << 0 << false << true;
        QTest::addRow("%s, channel pairs, scene unchanged", how)
            << wm << int(kPidChannelPairs) << false << 0 << false << true;
        QTest::addRow("%s, channel pairs, changed, No", how)
            << wm << int(kPidChannelPairs) << true << int(QMessageBox::No) << true << false;
        QTest::addRow("%s, channel pairs, changed, Yes", how)
            << wm << int(kPidChannelPairs) << true << int(QMessageBox::Yes) << true << true;
    }
}

void tst_console::closing()
{
    QFETCH(bool, byWindowManager);
    QFETCH(int, pid);
    QFETCH(bool, differs);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, exits);
    m_amp->setProductId(uint16_t(pid));
    resync();
    if (differs)
        liveParam()->scene.outchn[0].peq[0].gain += 1.0f; // edited since the scene was read
    if (answer)
        dialogs::queueButton(QMessageBox::StandardButton(answer));
    g_exitCode = 1000;
    QFile::remove(programFilePath(QStringLiteral("q7.dat")));
    if (byWindowManager) {
        QVERIFY(m_win->windowHandle());
        QCOMPARE(m_win->windowHandle()->close(), exits);
        // Staying means the window stays.
        QCOMPARE(m_win->isVisible(), !exits);
    } else {
        m_win->slot_syswinop(2);
    }
    QCOMPARE(!dialogs::shown().isEmpty(), asked);
    QCOMPARE(g_exitCode, exits ? 0 : 1000);
    // Leaving releases the amplifier, for good: nothing opens it again before the loop has ended.
    QCOMPARE(m_win->service()->RefreshUsbStatus(), !exits);
    QCOMPARE(m_win->service()->pollEnabled, !exits);
    // And it keeps the image.
    QCOMPARE(QFile::exists(programFilePath(QStringLiteral("q7.dat"))), exits);
    if (exits)
        QCOMPARE(readRaw(programFilePath(QStringLiteral("q7.dat"))), bytesOf(*liveParam()));
}

void tst_console::replugResynchronises()
{
    m_amp->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(indicatorText(), QStringLiteral("Disconnected"), kSyncWaitMs);
    tvam_param changed = m_amp->image();
    changed.sys.vol_output = -3.0f;
    m_amp->setImage(changed);
    m_amp->plug();
    QTRY_COMPARE_WITH_TIMEOUT(indicatorText(), QStringLiteral("Connected"), kSyncWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(liveParam()->sys.vol_output, -3.0f, kSyncWaitMs);
}

void tst_console::scenesAndFirmwareFromTheConsole()
{
    // What an installer does with the demo amplifier: presets through the scene window, then a
    // firmware upgrade with a file named for the model, all through the main window's commands.
    mScenesManager *scenes = m_win->sceneManager();
    m_win->slot_indexSelected(1, QString());
    QVERIFY(scenes->isVisible());

    scenes->slot_numsclick(2, QString());
    scenes->slot_opsclick(mScenesManager::OpWrite, QString());
    QCOMPARE(bytesOf(m_amp->slot(2)), bytesOf(liveParam()->scene));
    QVERIFY(m_amp->image().sys.sceneMask & (1u << 2));

    scenes->slot_numsclick(1, QString());
    scenes->slot_opsclick(mScenesManager::OpPreset, QString());
    QCOMPARE(bytesOf(liveParam()->scene), bytesOf(m_amp->slot(1)));
    QCOMPARE(liveParam()->sys.sceneIndex, 1);

    const QString one = m_dir.filePath(QStringLiteral("preset1.amp"));
    dialogs::queueFileName(one);
    scenes->slot_opsclick(mScenesManager::OpSaveFile, QString());
    QFile f(one);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytesOf(m_amp->slot(1)));
    f.close();

    scenes->slot_numsclick(2, QString());
    dialogs::queueButton(QMessageBox::Ok);
    scenes->slot_opsclick(mScenesManager::OpDelete, QString());
    QCOMPARE(m_amp->image().sys.sceneMask & (1u << 2), 0u);

    scenes->slot_numsclick(2, QString());
    dialogs::queueFileName(one);
    scenes->slot_opsclick(mScenesManager::OpLoadFile, QString());
    QCOMPARE(bytesOf(m_amp->slot(2)), bytesOf(m_amp->slot(1)));

    const QString all = m_dir.filePath(QStringLiteral("all.amx"));
    dialogs::queueFileName(all);
    scenes->slot_opsclick(mScenesManager::OpSaveAll, QString());
    QCOMPARE(QFileInfo(all).size(), qint64(119180));
    m_amp->setSlot(3, m_amp->slot(0)); // changed on the amplifier since; Load All puts it back
    dialogs::queueFileName(all);
    scenes->slot_opsclick(mScenesManager::OpLoadAll, QString());
    QCOMPARE(bytesOf(m_amp->slot(1)), bytesOf(m_amp->slot(2)));
    scenes->close();

    // Firmware: the file name carries the model and the minor version (1.2.3 -> "PRC-QE8_APP_V1.2").
    QByteArray image(5000, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 31 + 7);
    const QString bin = m_dir.filePath(QStringLiteral("PRC-QE8_APP_V1.2.bin"));
    QFile out(bin);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(image);
    out.close();
    m_win->slot_indexSelected(11, QString());
    upgrade_firmware *fw = m_win->firmwareWindow();
    dialogs::queueFileName(bin);
    fw->slot_onBroswer();
    QCOMPARE(fw->pathEdit()->text(), bin);
    m_amp->clearWireLog();
    fw->slot_onUpgrae();
    QCOMPARE(m_amp->installedFirmware(0), image);
    m_amp->clearWireLog();
    fw->slot_onclose(0, QString());
    // The amplifier restarts with its new image; the console reconnects and reads it again.
    QTRY_COMPARE_WITH_TIMEOUT(requests(*m_amp, CmdCode_AllParam_Read).size(), chunkCount(kParamBytes),
                              kSyncWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_win->topBar()->isSynchronised(), kSyncWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(indicatorText(), QStringLiteral("Connected"), kSyncWaitMs);
}

void tst_console::newSceneRedrawsEveryShownCurve()
{
    // A channel the installer has looked at keeps its curve on the graph; a scene loaded while another
    // channel is current must redraw that curve too, not leave the old scene's on show.
    eqwin *graph = m_win->graph();
    m_win->slot_channelchanged_outchn(3);
    m_win->slot_channelchanged_outchn(0);
    QVERIFY(graph->curveVisible(3));
    const tvam_scene before = liveParam()->scene;
    const QVector<int> oldCurve = graph->curve(3).points();
    tvam_scene scene = before;
    scene.outchn[3].peq[5] = paramfilter{1.0f, 1000.0f, 12.0f, 2.0f, 0.0f};
    emit m_win->sceneManager()->sceneChanged(&scene);
    const QVector<int> shown = graph->curve(3).points();
    QVERIFY(shown != oldCurve);
    graph->refreshAll();
    QCOMPARE(graph->curve(3).points(), shown);

    tvam_scene restore = before;
    emit m_win->sceneManager()->sceneChanged(&restore);
}

namespace {

// Counts what would draw anything: paint events and the update requests that lead to them.
class paintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint || e->type() == QEvent::UpdateRequest)
            ++paints;
        return false;
    }
};

} // namespace

void tst_console::restingConsolePaintsNothing()
{
    // A synchronised console with the scene window open, nothing changing: the shared 10 ms clock keeps
    // ticking (the top bar counts towards its polls, the graph and the progress bars look for news),
    // but nothing is drawn. Ticks are driven by hand so the test needs no wall-clock wait.
    mScenesManager *scenes = m_win->sceneManager();
    scenes->show();
    QVERIFY(QTest::qWaitForWindowExposed(scenes));
    const auto tick = [scenes] {
        emit consoletick::instance().tick();
        scenes->slot_Event10Ms();
        QCoreApplication::processEvents();
    };
    // Whatever opening the window left to draw is drawn first.
    for (int i = 0; i < 5; ++i)
        tick();
    QTRY_VERIFY(!m_win->service()->blockTransferRunning());
    const int pollsBefore = m_amp->requestCount(CmdCode_Poll);
    paintCounter counter;
    qApp->installEventFilter(&counter);
    for (int i = 0; i < 2 * (menuindex::kPollTicks + 1); ++i)
        tick();
    qApp->removeEventFilter(&counter);
    QVERIFY(m_amp->requestCount(CmdCode_Poll) > pollsBefore); // the ticks did their work
    QCOMPARE(counter.paints, 0);
}

void tst_console::closeButtonsTakeTheClick()
{
    // A window's close button must be the topmost child where it is drawn: a label laid over it would
    // swallow the press and hand it to the window, which starts a drag instead of closing.
    struct shown {
        QWidget *window;
        QWidget *close;
    };
    const shown windows[] = {
        {m_win->sceneManager(), m_win->sceneManager()->closeButton()},
        {m_win->routerWindow(), m_win->routerWindow()->closeButton()},
        {m_win->delayWindow(), m_win->delayWindow()->closeButton()},
        {m_win->firmwareWindow(), m_win->firmwareWindow()->closeButton()},
        {m_win->aboutDialog(), m_win->aboutDialog()->closeButton()},
        {m_win->checkWindow(), m_win->checkWindow()->closeButton()},
    };
    for (const shown &w : windows) {
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window));
        const QPoint centre = w.close->mapTo(w.window, w.close->rect().center());
        QWidget *hit = w.window->childAt(centre);
        QVERIFY2(hit == w.close, qPrintable(QStringLiteral("%1: the press at the close button goes to %2")
                                                .arg(QLatin1String(w.window->metaObject()->className()),
                                                     hit ? QLatin1String(hit->metaObject()->className())
                                                         : QStringLiteral("the window"))));
        w.window->close();
    }
}

SORVANTI_TEST_MAIN(tst_console)
#include "tst_console.moc"
