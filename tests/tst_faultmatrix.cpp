// Every device operation of the console under every fault the virtual amplifier can make, landed on an
// early, a middle and the last request of the operation. The real main window drives the operations as
// a user would; afterwards the console must have finished, its live image and files must be either as
// before or as a clean run leaves them, it must not claim what did not happen, and connecting again
// must bring it back in step with the amplifier.
//
// Each operation is first run once without a fault from the same bench state: that run tells how many
// requests the operation makes, what it leaves behind, and every value each part of the amplifier's
// state may legitimately hold.

#include "ampform.h"
#include "channels/outchn_main.h"
#include "dialogs.h"
#include "eq/eqparam.h"
#include "eq/mhlpf.h"
#include "faultrig.h"
#include "firmware/upgrade_firmware.h"
#include "languagetables.h"
#include "menuindex.h"
#include "presets/scenefiles.h"
#include "scenes/mscenesmanager.h"
#include "servicerig.h"
#include "testfixture.h"
#include "upgrade/presetbackup.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualhidbus.h"
#include "widgets/mvolume.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <map>
#include <memory>

using namespace faultrig;

namespace {

constexpr int kSyncWaitMs = 20000;
// The pauses give a real amplifier time to store and restart; the virtual one needs none.
constexpr double kPauseScale = 0.01;

enum Op { OpSync, OpEdit, OpRecall, OpWrite, OpDelete, OpSaveAll, OpLoadAll, OpRestore, OpUpgrade };
const char *const kOpNames[] = {"sync",    "edit",    "recall",  "write",  "delete",
                                "saveAll", "loadAll", "restore", "upgrade"};

// An upgrade of the bench amplifier is three runs of traffic, each with faults of its own: the backup
// of its presets, the firmware itself, and the presets compared with the backup once it is back. Its
// rows aim at each in turn.
enum UpgradePhase { PhaseBackup, PhaseFirmware, PhaseCompare };
const char *const kPhaseNames[] = {"backup", "firmware", "compare"};

// One edit of every kind the console sends, made through the control a user would touch, and the number
// of requests it makes.
struct editCase {
    const char *name;
    int packets;
    void (*apply)(ampform *w);
};
const editCase kEdits[] = {
    {"mainVolume", 1, [](ampform *w) { w->masterVolume()->slot_valueChanged_db_knob(-20.0f); }},
    {"outputLevel", 1, [](ampform *w) { w->strip(2)->slot_level_db(-12.5f); }},
    // The input's enable flags, then its level.
    {"inputEnable", 2, [](ampform *w) { w->strip(2)->slot_cbs_EnableChanged(4, QString(), true); }},
    {"eqBand", 1, [](ampform *w) { w->bandEditors()->slot_gainChanged(6, 4.5f); }},
    {"highPass", 1, [](ampform *w) { w->highPassEditor()->slot_slopeChanged(6); }},
    {"lowPass", 1, [](ampform *w) { w->lowPassEditor()->slot_slopeChanged(3); }},
    // A digital source moves the sub output to the analogue family: source, then sub-output record.
    {"source", 2, [](ampform *w) { w->topBar()->sourceSelector()->setCurrentIndex(2); }},
    // A speaker position brings its crossovers along: high-pass, low-pass, then the position.
    {"speakerPosition", 3,
     [](ampform *w) {
         liveParam()->scene.outchn[5].channelNameId = 17;
         w->slot_channelNameIdChanged(5);
     }},
    {"subSource", 1, [](ampform *w) { w->topBar()->subSourceSelector()->setCurrentIndex(1); }},
    {"subGain", 1, [](ampform *w) { w->topBar()->subGainSelector()->setCurrentIndex(3); }},
};

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

} // namespace

class tst_faultmatrix : public sorvantiTestCase {
    Q_OBJECT
    void cleanupTest() override;
    bool keepsSharedState() const override { return true; }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void syncFaults_data()
    {
        addColumns();
        addRows(OpSync, {kPidWholeImage, kPidChannelPairs});
    }
    void syncFaults() { runRow(); }
    void editFaults_data();
    void editFaults() { runRow(); }
    void commandResults_data();
    void commandResults();
    void recallFaults_data()
    {
        addColumns();
        addRows(OpRecall, {kPidWholeImage, kPidChannelPairs});
    }
    void recallFaults() { runRow(); }
    void writeFaults_data();
    void writeFaults() { runRow(); }
    void saveAllFaults_data()
    {
        addColumns();
        addRows(OpSaveAll, {kPidWholeImage, kPidChannelPairs});
    }
    void saveAllFaults() { runRow(); }
    void loadAllFaults_data()
    {
        addColumns();
        addRows(OpLoadAll, {kPidWholeImage, kPidChannelPairs});
    }
    void loadAllFaults() { runRow(); }
    void restoreFaults_data()
    {
        addColumns();
        addRows(OpRestore, {kPidWholeImage});
    }
    void restoreFaults() { runRow(); }
    void upgradeFaults_data()
    {
        addColumns();
        for (int phase : {PhaseBackup, PhaseFirmware, PhaseCompare})
            addRows(OpUpgrade, {kPidWholeImage}, phase);
    }
    void upgradeFaults() { runRow(); }

private:
    // What a clean run of an operation from the bench leaves behind.
    struct cleanRun {
        bool valid = false;
        QVector<uint32_t> codes;
        tvam_param live;
        tvam_w5param w5;
        ampSnapshot amp;
        ampTrace trace;
        QByteArray file;
    };
    // What the console and the amplifier held before a run.
    struct priorState {
        tvam_param live;
        tvam_w5param w5;
        ampSnapshot amp;
        QByteArray file;
        QByteArray firmware;
    };

    static void addColumns();
    // Rows for every fault at every position; `packets` is known for edits, -1 for the block operations,
    // which always have more than three requests. `edit` names the edit of OpEdit and the phase of
    // OpUpgrade.
    static void addRows(Op op, const QVector<uint16_t> &pids, int edit = -1, int packets = -1);
    // Where the row's fault lands among the requests of the clean run.
    static int targetIndex(Op op, int edit, int position, const QVector<uint32_t> &codes);
    void runRow();

    void setBench(uint16_t pid);
    // Reconnects to the bench amplifier and checks that the console reads it afresh: the last check of
    // every row and the first state of the next.
    void resynchronise(uint16_t pid);
    const cleanRun *cleanRunOf(Op op, int edit, uint16_t pid);
    void runClean(cleanRun &c, Op op, int edit, uint16_t pid);
    // Everything a run needs before its first request: selections, answers, files.
    void prepare(Op op, quint32 seed);
    // The operation itself; returns what the upgrade window announced (true for the others).
    bool perform(Op op, int edit);
    priorState capture() const;

    void checkConnectionTruth();
    void checkClaims(Op op, uint16_t pid, const cleanRun &clean, const priorState &prior, bool upgraded);
    void checkSaveAllFile(uint16_t pid, const cleanRun &clean, const priorState &prior);
    void recoverUpgrade(bool upgraded);

    QString savePath() const { return m_dir.filePath(QStringLiteral("all.amx")); }
    QString loadPath() const { return m_dir.filePath(QStringLiteral("load.amx")); }
    QString firmwarePath() const { return m_dir.filePath(QString::fromLatin1(kFirmwareName)); }
    dspctrlservice *svc() const { return m_win->service(); }

    std::unique_ptr<sim::VirtualAmp> m_amp;
    QTemporaryDir m_dir;
    ampform *m_win = nullptr;
    std::map<QString, cleanRun> m_clean;
    QByteArray m_oldSaveFile;
    QByteArray m_loadFile;
    QByteArray m_firmware; // the image of the current run
};

void tst_faultmatrix::initTestCase()
{
    // Thousands of transfers: their diagnostic lines would bury the test's own output.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY(m_dir.isValid());
    LanguageTables::instance().setLangMap(LanguageTables::English);
    dspctrlservice::setPauseScale(kPauseScale);
    setHidSeam(sim::VirtualHidBus::seam());

    m_amp = std::make_unique<sim::VirtualAmp>(kPidWholeImage, kModel, kVersion, true);
    m_amp->setLatencyMs(0);
    m_amp->setRestartDelayMs(0);
    setBench(kPidWholeImage);

    // The file Load All reads, and the older file Save All replaces.
    auto block = std::make_unique<allscenes_block>();
    tvam_param fileSource = benchImage();
    fileSource.sys.sceneMask = kFileMask;
    scenefiles::buildAllScenes(block.get(), fileSource, kPresetSlots, [](int n, tvam_scene *dst) {
        *dst = markedScene(-10.0f - n);
        return true;
    });
    QVERIFY(scenefiles::writeAllScenes(loadPath(), *block));
    m_loadFile = readRaw(loadPath());
    fileSource.sys.sceneMask = 0x1;
    scenefiles::buildAllScenes(block.get(), fileSource, kPresetSlots, [](int, tvam_scene *dst) {
        *dst = markedScene(-30.0f);
        return true;
    });
    m_oldSaveFile = bytesOf(*block);

    m_win = ampform::instance();
    m_win->setExitHandler([](int) {});
    svc()->usbApi()->setReplyLimits(serviceRig::kReplyLimitMs, serviceRig::kReplyLimitMs);
    m_win->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_win));
    QTRY_VERIFY_WITH_TIMEOUT(m_win->topBar()->isSynchronised(), kSyncWaitMs);
}

void tst_faultmatrix::cleanupTest()
{
    m_amp->setRequestObserver({});
    // Every upgrade leaves a backup; the ones of rows already judged are of no further use.
    QDir(presetbackup::folder()).removeRecursively();
    // Whatever a fault did to the replies, the console must never ask what an amplifier refuses; the
    // fixture fails the row that made it do so, after this has put the bench back.
    if (QTest::currentTestFailed() || !sim::VirtualHidBus::instance().violations().empty()) {
        // A row that stopped half-way must not take the next ones with it: back to a plugged amplifier
        // running its application, the firmware window closed.
        m_amp->clearFaults();
        if (!m_amp->isPlugged())
            m_amp->plug();
        upgrade_firmware *fw = m_win->firmwareWindow();
        if (m_amp->mode() == sim::VirtualAmp::Mode::Programming && !fw->pathEdit()->text().isEmpty())
            fw->slot_onUpgrae();
        if (fw->isVisible())
            fw->slot_onclose(0, QString());
        svc()->CloseUsb();
    }
}

void tst_faultmatrix::cleanupTestCase()
{
    // The window lives to the end of the test process; only the cable goes.
    m_amp->unplug();
}

void tst_faultmatrix::editFaults_data()
{
    addColumns();
    for (int e = 0; e < int(std::size(kEdits)); ++e)
        addRows(OpEdit, {kPidWholeImage}, e, kEdits[e].packets);
}

void tst_faultmatrix::commandResults_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("fault");
    for (int c = 0; c < int(std::size(kCommands)); ++c) {
        for (Fault f : kAllFaults)
            QTest::addRow("%s/%s", kCommands[c].name, faultName(f)) << c << int(f);
    }
}

// A command that reports success reached the amplifier and did there what a clean one does; one the
// amplifier never received does not report success. (A reply the console cannot use after the amplifier
// acted is reported as a failure: the safe side.)
void tst_faultmatrix::commandResults()
{
    QFETCH(int, command);
    QFETCH(int, fault);
    const commandCase &c = kCommands[command];
    if (!m_win->topBar()->isSynchronised() || svc()->UsbPid() != kPidWholeImage)
        resynchronise(kPidWholeImage);
    if (QTest::currentTestFailed())
        return;
    // The bench again without reading it: the console already holds what the amplifier holds.
    auto reset = [this] {
        setBench(kPidWholeImage);
        *liveParam() = m_amp->image();
        *liveW5Param() = m_amp->w5Param();
    };
    auto held = [this] { return bytesOf(m_amp->image()) + bytesOf(m_amp->w5Param()); };
    reset();
    const QByteArray before = held();
    QVERIFY(c.send(svc()));
    const QByteArray clean = held();
    QVERIFY(clean != before || c.code == CmdCode_Restore_Finish);

    reset();
    m_amp->clearWireLog();
    m_amp->injectFault(Fault(fault), 0, c.code, 1);
    const bool ok = c.send(svc());
    m_amp->clearFaults();

    const QByteArray now = held();
    QVERIFY(now == before || now == clean);
    const bool lost =
        Fault(fault) == Fault::NoReply || Fault(fault) == Fault::FailedWrite || Fault(fault) == Fault::Unplug;
    if (lost)
        QVERIFY2(!ok, "a command the amplifier never received reported success");
    if (ok) {
        QCOMPARE(now, clean);
        QCOMPARE(m_amp->requestCount(c.code), 1);
    }
    checkConnectionTruth();
    if (!QTest::currentTestFailed() && !svc()->usbApi()->IsConnected())
        resynchronise(kPidWholeImage);
}

void tst_faultmatrix::writeFaults_data()
{
    addColumns();
    addRows(OpWrite, {kPidWholeImage, kPidChannelPairs});
    // One request whatever the product id.
    addRows(OpDelete, {kPidWholeImage}, -1, 1);
}

void tst_faultmatrix::addColumns()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("position");
}

void tst_faultmatrix::addRows(Op op, const QVector<uint16_t> &pids, int edit, int packets)
{
    const QVector<int> positions = packets < 0 ? QVector<int>{Early, Middle, Last} : positionsFor(packets);
    for (uint16_t pid : pids) {
        for (Fault f : kAllFaults) {
            for (int pos : positions) {
                QString name = QString::fromLatin1(kOpNames[op]);
                if (op == OpEdit)
                    name += QLatin1Char('/') + QString::fromLatin1(kEdits[edit].name);
                if (op == OpUpgrade)
                    name += QLatin1Char('/') + QString::fromLatin1(kPhaseNames[edit]);
                if (pids.size() > 1)
                    name += pid == kPidWholeImage ? QStringLiteral("/whole") : QStringLiteral("/pairs");
                name += QLatin1Char('/') + QString::fromLatin1(faultName(f)) + QLatin1Char('/') +
                        QString::fromLatin1(positionName(pos));
                QTest::newRow(qPrintable(name)) << int(op) << edit << int(pid) << int(f) << pos;
            }
        }
    }
}

int tst_faultmatrix::targetIndex(Op op, int edit, int position, const QVector<uint32_t> &codes)
{
    if (op != OpUpgrade)
        return packetIndex(position, codes.size());
    // The firmware's own requests run from the reset to the hand-over; the backup comes before them,
    // the comparison after.
    const auto isFirmware = [](uint32_t code) {
        const IapCodes &c = kIapAmplifier;
        return code == c.CmdCode_Iap_Reset || code == c.CmdCode_Iap_GetStatus ||
               code == c.CmdCode_Iap_WriteApp || code == c.CmdCode_Iap_GetCrc ||
               code == c.CmdCode_Iap_SendAppinfo;
    };
    int first = -1, last = -1;
    for (int i = 0; i < codes.size(); ++i) {
        if (!isFirmware(codes[i]))
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    if (first < 0)
        return packetIndex(position, codes.size());
    const int begin = edit == PhaseBackup ? 0 : edit == PhaseFirmware ? first : last + 1;
    const int end = edit == PhaseBackup ? first : edit == PhaseFirmware ? last + 1 : codes.size();
    return begin + packetIndex(position, end - begin);
}

// ---- the bench ---------------------------------------------------------------------------------------

void tst_faultmatrix::setBench(uint16_t pid)
{
    m_amp->setProductId(pid);
    m_amp->setSlot(0, benchImage().scene);
    m_amp->setSlot(1, markedScene(-5.0f));
    for (int n = 2; n < kPresetSlots; ++n)
        m_amp->setSlot(n, defaultScene());
    m_amp->setImage(benchImage()); // after the slots: it carries the mask
    m_amp->setW5Param(benchW5());
}

void tst_faultmatrix::resynchronise(uint16_t pid)
{
    m_amp->clearFaults();
    if (!m_amp->isPlugged())
        m_amp->plug();
    QCOMPARE(int(m_amp->mode()), int(sim::VirtualAmp::Mode::Application));
    QVERIFY(svc()->pollEnabled);
    svc()->CloseUsb();
    setBench(pid);
    // Forget what the console held, so that only a real read can make it match again.
    initDefaultParam(liveParam());
    initDefaultW5Param(liveW5Param());
    // What the top bar's tick does when it finds the link closed.
    svc()->ConnectUsb();
    menuindex *bar = m_win->topBar();
    QVERIFY(bar->isSynchronised());
    QVERIFY(bar->connectionIndicator()->isChecked());
    QCOMPARE(svc()->UsbPid(), int(pid));
    QCOMPARE(imageView(*liveParam(), pid), imageView(m_amp->image(), pid));
    QCOMPARE(bytesOf(*liveW5Param()), bytesOf(m_amp->w5Param()));
    m_win->slot_channelchanged_outchn(0);
}

tst_faultmatrix::priorState tst_faultmatrix::capture() const
{
    priorState s;
    s.live = *liveParam();
    s.w5 = *liveW5Param();
    s.amp = snapshotOf(*m_amp);
    s.file = readRaw(savePath());
    s.firmware = m_amp->installedFirmware(IapAmplifier);
    return s;
}

void tst_faultmatrix::prepare(Op op, quint32 seed)
{
    mScenesManager *scenes = m_win->sceneManager();
    switch (op) {
    case OpSync: {
        // The amplifier was changed elsewhere: a synchronisation has something to bring.
        tvam_param changed = benchImage();
        changed.scene = markedScene(-7.0f);
        changed.sys.vol_output = -4.0f;
        m_amp->setImage(changed);
        tvam_w5param w5 = benchW5();
        w5.subGain = 0.8f;
        m_amp->setW5Param(w5);
        break;
    }
    case OpRecall:
    case OpDelete:
        scenes->slot_numsclick(kRecallSlot, QString());
        QCOMPARE(scenes->selectedSlot(), kRecallSlot);
        if (op == OpDelete)
            dialogs::queueButton(QMessageBox::Ok);
        break;
    case OpWrite:
        scenes->slot_numsclick(kWriteSlot, QString());
        QCOMPARE(scenes->selectedSlot(), kWriteSlot);
        break;
    case OpSaveAll:
        QVERIFY(writeRaw(savePath(), m_oldSaveFile));
        dialogs::queueFileName(savePath());
        break;
    case OpLoadAll:
        dialogs::queueFileName(loadPath());
        break;
    case OpRestore:
        dialogs::queueButton(QMessageBox::Ok);
        break;
    case OpUpgrade: {
        m_firmware = imageOf(kFirmwareBytes, seed);
        QVERIFY(writeRaw(firmwarePath(), m_firmware));
        m_win->slot_indexSelected(menuindex::CmdUpgrade, QString());
        upgrade_firmware *fw = m_win->firmwareWindow();
        dialogs::queueFileName(firmwarePath());
        fw->slot_onBroswer();
        QCOMPARE(fw->pathEdit()->text(), firmwarePath());
        break;
    }
    case OpEdit:
        break;
    }
}

bool tst_faultmatrix::perform(Op op, int edit)
{
    mScenesManager *scenes = m_win->sceneManager();
    switch (op) {
    case OpSync:
        // Exactly what the top bar's tick does with a closed link: open it, and the opening reads the
        // amplifier.
        svc()->CloseUsb();
        svc()->ConnectUsb();
        break;
    case OpEdit:
        kEdits[edit].apply(m_win);
        break;
    case OpRecall:
        scenes->slot_opsclick(mScenesManager::OpPreset, QString());
        break;
    case OpWrite:
        scenes->slot_opsclick(mScenesManager::OpWrite, QString());
        break;
    case OpDelete:
        scenes->slot_opsclick(mScenesManager::OpDelete, QString());
        break;
    case OpSaveAll:
        scenes->slot_opsclick(mScenesManager::OpSaveAll, QString());
        break;
    case OpLoadAll:
        scenes->slot_opsclick(mScenesManager::OpLoadAll, QString());
        break;
    case OpRestore:
        m_win->slot_indexSelected(menuindex::CmdRestore, QString());
        break;
    case OpUpgrade: {
        QSignalSpy done(m_win->firmwareWindow(), &upgrade_firmware::upgradeFinished);
        m_win->firmwareWindow()->slot_onUpgrae();
        return done.count() == 1 && done.at(0).at(0).toBool();
    }
    }
    return true;
}

const tst_faultmatrix::cleanRun *tst_faultmatrix::cleanRunOf(Op op, int edit, uint16_t pid)
{
    const QString key = QStringLiteral("%1/%2/%3").arg(op).arg(edit).arg(pid);
    cleanRun &c = m_clean[key];
    if (!c.valid) {
        c = cleanRun();
        runClean(c, op, edit, pid);
        c.valid = !QTest::currentTestFailed();
    }
    return c.valid ? &c : nullptr;
}

void tst_faultmatrix::runClean(cleanRun &c, Op op, int edit, uint16_t pid)
{
    resynchronise(pid);
    if (QTest::currentTestFailed())
        return;
    prepare(op, 0);
    if (QTest::currentTestFailed())
        return;
    const priorState prior = capture();
    c.trace.add(prior.amp);
    m_amp->setRequestObserver([this, &c](const CommPacket &) { c.trace.add(snapshotOf(*m_amp)); });
    m_amp->clearWireLog();
    const bool upgraded = perform(op, edit);
    m_amp->setRequestObserver({});
    c.codes = requestCodes(*m_amp);
    c.live = *liveParam();
    c.w5 = *liveW5Param();
    c.amp = snapshotOf(*m_amp);
    c.file = readRaw(savePath());

    // The clean run did its work, or the rows would judge nothing.
    if (op == OpEdit)
        QCOMPARE(c.codes.size(), kEdits[edit].packets);
    else
        QVERIFY(c.codes.size() > 3 || op == OpDelete);
    if (op == OpUpgrade) {
        QVERIFY(upgraded);
        QCOMPARE(m_amp->installedFirmware(IapAmplifier), m_firmware);
        m_win->firmwareWindow()->slot_onclose(0, QString());
    } else if (op == OpSaveAll) {
        QVERIFY(c.file != prior.file);
    } else {
        QVERIFY(bytesOf(c.live) != bytesOf(prior.live) || bytesOf(c.w5) != bytesOf(prior.w5) ||
                bytesOf(c.amp.presets) != bytesOf(prior.amp.presets));
    }
    if (!QTest::currentTestFailed())
        resynchronise(pid);
}

// ---- one row -----------------------------------------------------------------------------------------

void tst_faultmatrix::runRow()
{
    QFETCH(int, op);
    QFETCH(int, edit);
    QFETCH(int, pid);
    QFETCH(int, fault);
    QFETCH(int, position);
    const uint16_t id = uint16_t(pid);
    // The phases of an upgrade share one clean run.
    const cleanRun *clean = cleanRunOf(Op(op), op == OpUpgrade ? -1 : edit, id);
    if (!clean)
        return;
    const aim target = aimAt(clean->codes, targetIndex(Op(op), edit, position, clean->codes));

    if (!m_win->topBar()->isSynchronised() || svc()->UsbPid() != pid ||
        imageView(*liveParam(), id) != imageView(benchImage(), id))
        resynchronise(id);
    prepare(Op(op), qHash(QString::fromLatin1(QTest::currentDataTag())));
    if (QTest::currentTestFailed())
        return;
    const priorState prior = capture();
    m_amp->clearWireLog();
    // What the row's own operation shows, not what the clean run or the resynchronisation showed.
    dialogs::clearShown();
    m_amp->injectFault(Fault(fault), target.ordinal, target.code, 1);

    const bool upgraded = perform(Op(op), edit);

    // The fault met the request it was aimed at (a failed write never reaches the wire log).
    QVERIFY(m_amp->requestCount(target.code) >=
            target.ordinal + (Fault(fault) == Fault::FailedWrite ? 0 : 1));
    m_amp->clearFaults();

    checkConnectionTruth();
    if (QTest::currentTestFailed())
        return;

    // The live image: as before, or as the clean run left it; never a mix. Load All stores its slots
    // one by one, so each slot's mark may go either way on its own.
    QByteArray live = imageView(*liveParam(), id);
    QByteArray before = imageView(prior.live, id);
    QByteArray after = imageView(clean->live, id);
    if (op == OpLoadAll) {
        const uint32_t mask = liveParam()->sys.sceneMask;
        const uint32_t changed = prior.live.sys.sceneMask ^ clean->live.sys.sceneMask;
        QCOMPARE(mask & ~changed, prior.live.sys.sceneMask & ~changed);
        const int at = kSysOffset + int(offsetof(tvam_sys, sceneMask));
        for (QByteArray *b : {&live, &before, &after})
            b->replace(at, 4, QByteArray(4, '\0'));
    }
    QVERIFY2(live == before || live == after, "the live image is neither as before nor as after");
    const QByteArray w5 = bytesOf(*liveW5Param());
    QVERIFY(w5 == bytesOf(prior.w5) || w5 == bytesOf(clean->w5));

    // The amplifier: nothing but values a clean run gives each part of its state.
    const QString stranger = clean->trace.stranger(snapshotOf(*m_amp));
    QVERIFY2(stranger.isEmpty(), qPrintable(QStringLiteral("the amplifier holds garbage: ") + stranger));
    const QByteArray firmware = m_amp->installedFirmware(IapAmplifier);
    QVERIFY(firmware == prior.firmware || (op == OpUpgrade && firmware == m_firmware));

    checkClaims(Op(op), id, *clean, prior, upgraded);
    if (QTest::currentTestFailed())
        return;
    if (op == OpUpgrade)
        recoverUpgrade(upgraded);
    resynchronise(id);
}

// Connected on show means connected in fact: the link is open, the amplifier is there and answers.
void tst_faultmatrix::checkConnectionTruth()
{
    menuindex *bar = m_win->topBar();
    const QPushButton *indicator = bar->connectionIndicator();
    const bool shown = indicator->isChecked();
    QCOMPARE(indicator->text(), lang(shown ? "connected" : "disconnected"));
    if (!shown)
        return;
    QVERIFY2(svc()->usbApi()->IsConnected(), "shown connected with the link closed");
    QVERIFY2(m_amp->isPlugged(), "shown connected with the amplifier gone");
    QVERIFY(bar->isSynchronised());
    QVERIFY2(svc()->PollStatus(), "shown connected but the amplifier does not answer");
}

// What the console announces must be what happened.
void tst_faultmatrix::checkClaims(Op op, uint16_t pid, const cleanRun &clean, const priorState &prior,
                                  bool upgraded)
{
    const tvam_param &live = *liveParam();
    const tvam_param image = m_amp->image();
    switch (op) {
    case OpSync:
        // Synchronised on show: the console holds what the amplifier holds. The sub-output record is
        // optional to the reading (older firmware lacks it) and may stay as it was.
        if (m_win->topBar()->isSynchronised() || m_win->topBar()->connectionIndicator()->isChecked())
            QCOMPARE(imageView(live, pid), imageView(image, pid));
        break;
    case OpRecall:
        // Showing the recalled preset: the amplifier plays it.
        if (imageView(live, pid) == imageView(clean.live, pid))
            QCOMPARE(sceneView(image.scene, pid), sceneView(clean.amp.image.scene, pid));
        break;
    case OpWrite:
        // A slot shown as stored holds the whole scene.
        if (live.sys.sceneMask & (1u << kWriteSlot)) {
            QVERIFY(image.sys.sceneMask & (1u << kWriteSlot));
            QCOMPARE(sceneView(m_amp->slot(kWriteSlot), pid), sceneView(clean.amp.presets[kWriteSlot], pid));
        }
        break;
    case OpDelete:
        // Reported deleted, or shown empty: the amplifier has let the slot go.
        if (dialogShown(dialogs::Kind::Information, lang("scene.deleteFinished")) ||
            !(live.sys.sceneMask & (1u << kDeleteSlot))) {
            QVERIFY(!(image.sys.sceneMask & (1u << kDeleteSlot)));
            QCOMPARE(bytesOf(m_amp->slot(kDeleteSlot)), bytesOf(defaultScene()));
        }
        break;
    case OpSaveAll:
        checkSaveAllFile(pid, clean, prior);
        break;
    case OpLoadAll: {
        // A load never touches its file; a slot newly shown as stored holds the file's scene.
        QCOMPARE(readRaw(loadPath()), m_loadFile);
        const uint32_t added = live.sys.sceneMask & ~prior.live.sys.sceneMask;
        for (int n = 0; n < kPresetSlots; ++n) {
            if (added & (1u << n))
                QCOMPARE(sceneView(m_amp->slot(n), pid), sceneView(clean.amp.presets[size_t(n)], pid));
        }
        break;
    }
    case OpRestore:
        // Reported restored: the amplifier is.
        if (dialogShown(dialogs::Kind::Information, lang("main.restoreOK")))
            QCOMPARE(bytesOf(image.scene), bytesOf(clean.amp.image.scene));
        break;
    case OpUpgrade: {
        upgrade_firmware *fw = m_win->firmwareWindow();
        const bool claimed = upgraded || fw->statusLabel()->text() == lang("upgrade.updateok") ||
                             fw->progressBar()->value() >= 100;
        if (claimed)
            QCOMPARE(m_amp->installedFirmware(IapAmplifier), m_firmware);
        QCOMPARE(readRaw(firmwarePath()), m_firmware);
        // No firmware goes in without a whole backup of the presets it might cost.
        if (m_amp->requestCount(kIapAmplifier.CmdCode_Iap_Reset) > 0) {
            QVERIFY2(fw->procedure()->backupMade(), "the upgrade started without a backup");
            const QByteArray file = readRaw(fw->procedure()->backup().path());
            QCOMPARE(file.size(), scenefiles::kAllScenesFileBytes);
            allscenes_block backup;
            std::memcpy(&backup, file.constData(), sizeof(backup));
            QCOMPARE(backup.sys.sceneMask, prior.live.sys.sceneMask);
            for (int n = 0; n < kPresetSlots; ++n) {
                if (backup.sys.sceneMask & (1u << n))
                    QCOMPARE(bytesOf(backup.scenes[n]), bytesOf(prior.amp.presets[size_t(n)]));
            }
        }
        // The firmware leaves the bench's presets alone: nothing may call them changed.
        QVERIFY2(!dialogShown(dialogs::Kind::Question, lang("upgrade.presetsDiffer").section('%', 0, 0)),
                 "presets the amplifier still holds were called different from the backup");
        break;
    }
    case OpEdit:
        break;
    }
}

// Save All keeps the slots it could read and names the ones it could not. The file it leaves is the
// older one untouched, or a whole file holding nothing but what the amplifier's slots hold.
void tst_faultmatrix::checkSaveAllFile(uint16_t pid, const cleanRun &clean, const priorState &prior)
{
    const QByteArray now = readRaw(savePath());
    if (now == prior.file)
        return;
    QCOMPARE(now.size(), scenefiles::kAllScenesFileBytes);
    allscenes_block got, want;
    std::memcpy(&got, now.constData(), sizeof(got));
    std::memcpy(&want, clean.file.constData(), sizeof(want));
    QCOMPARE(got.sys.sceneMask & ~want.sys.sceneMask, 0u);
    for (int n = 0; n < scenefiles::kAllScenesRecords; ++n) {
        const bool kept = got.sys.sceneMask & (1u << n);
        QCOMPARE(sceneView(got.scenes[n], pid), sceneView(kept ? want.scenes[n] : defaultScene(), pid));
        if ((want.sys.sceneMask & (1u << n)) && !kept) {
            QVERIFY2(dialogShown(dialogs::Kind::Warning, QStringLiteral("[%1]").arg(n + 1)),
                     "a preset left out of the file was not named");
            QVERIFY2(!dialogShown(dialogs::Kind::Information, lang("scene.saveAllSceneToFileFinishedNote")),
                     "a file without every preset was reported finished");
        }
    }
    got.sys.sceneMask = want.sys.sceneMask;
    QCOMPARE(bytesOf(got.sys), bytesOf(want.sys));
    QCOMPARE(got.slotCount, want.slotCount);
}

// The way out of a failed upgrade is another one; then the window is closed and the top bar takes over.
void tst_faultmatrix::recoverUpgrade(bool upgraded)
{
    upgrade_firmware *fw = m_win->firmwareWindow();
    if (!m_amp->isPlugged())
        m_amp->plug();
    if (!upgraded) {
        QSignalSpy done(fw, &upgrade_firmware::upgradeFinished);
        fw->slot_onUpgrae();
        QCOMPARE(done.count(), 1);
        QVERIFY(done.at(0).at(0).toBool());
        QCOMPARE(m_amp->installedFirmware(IapAmplifier), m_firmware);
    }
    fw->slot_onclose(0, QString());
    QVERIFY(!fw->isVisible());
}

SORVANTI_TEST_MAIN(tst_faultmatrix)
#include "tst_faultmatrix.moc"
