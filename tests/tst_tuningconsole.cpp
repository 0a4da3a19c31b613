// Undo and redo, the A/B comparison and the read-back check end to end: the real main window on the
// virtual amplifier, driven the way an installer drives it (the editors, the keys, the options menu's
// commands), checked at the wire, on the amplifier and on the screen.

#include "ampform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_main.h"
#include "channels/outchn_router.h"
#include "dialogs.h"
#include "eq/eqparam.h"
#include "eq/eqset.h"
#include "eq/eqwin.h"
#include "eq/mhlpf.h"
#include "languagetables.h"
#include "menuindex.h"
#include "presets/mscenesmanager_com.h"
#include "scenes/mscenesmanager.h"
#include "storage/linktables.h"
#include "tuningcheck.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"
#include "usbctrl/tuningengine.h"
#include "virtualamp.h"
#include "virtualhidbus.h"
#include "widgets/mbtl.h"
#include "widgets/mvolume.h"
#include "widgets/mvolume_knob.h"

#include "demotuning.h"

#include "testfixture.h"
#include "testimages.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>

#include <QtTest>

#include <functional>
#include <memory>

using sim::Fault;

namespace {

constexpr int kSyncWaitMs = 20000;
constexpr uint32_t kBenchModel = 0x6A00A332; // ten outputs and a sub output
constexpr int kBenchChannels = 10;
constexpr qint64 kQuietMs = 1000; // more than the half second that joins a run of edits
constexpr int kReplyMs = 2000;
constexpr int kShortReplyMs = 300; // for a reply that is known not to come

const uint32_t kTuningCodes[] = {
    CmdCode_InSource, CmdCode_MainVolume, CmdCode_OutChnVol, CmdCode_ChannelNameId, CmdCode_Hpf,
    CmdCode_Lpf,      CmdCode_PeqBand,    CmdCode_InEnables, CmdCode_InLevel,       CmdCode_SubInfo};

tvam_outchn &chn(int ci)
{
    return liveParam()->scene.outchn[ci];
}

tuningState held(const sim::VirtualAmp &amp)
{
    return tuningState{amp.image(), amp.w5Param()};
}

// A command as it travels: its code and the 48 bytes of data.
QByteArray wireOf(uint32_t code, const uint32_t *words)
{
    return bytesOf(code) + QByteArray(reinterpret_cast<const char *>(words), 12 * int(sizeof(uint32_t)));
}

// The parameter commands the amplifier received, in order (the status polls left out).
QVector<QByteArray> sentCommands(const sim::VirtualAmp &amp)
{
    QVector<QByteArray> out;
    for (const sim::WireRecord &r : amp.wireLog()) {
        if (!r.fromConsole)
            continue;
        CommPacket p;
        std::memcpy(&p, r.bytes.constData(), kPacketBytes);
        if (std::find(std::begin(kTuningCodes), std::end(kTuningCodes), p.CmdCode) != std::end(kTuningCodes))
            out.append(wireOf(p.CmdCode, p.Data));
    }
    return out;
}

QVector<QByteArray> expectedCommands(const tuningState &from, const tuningState &to)
{
    QVector<QByteArray> out;
    for (const paramCommand &c : tuningCommands(from, to, kBenchChannels))
        out.append(wireOf(c.code, c.payload.words));
    return out;
}

// Everything the main window and its router and delay windows show of the tuning, widget by widget in
// the order they were made, and every curve on the graph: a view an undo forgot to refresh shows up here.
QStringList shownState(ampform *w)
{
    QStringList out;
    for (QWidget *root : std::initializer_list<QWidget *>{w, w->routerWindow(), w->delayWindow()}) {
        for (QObject *o : root->findChildren<QObject *>()) {
            if (o == w->topBar()->connectionIndicator())
                continue;
            const QString name = QString::fromLatin1(o->metaObject()->className());
            if (auto *e = qobject_cast<QLineEdit *>(o))
                out << name + QLatin1Char(' ') + e->text();
            else if (auto *c = qobject_cast<QComboBox *>(o))
                out << name + QLatin1Char(' ') + c->currentText();
            else if (auto *b = qobject_cast<QAbstractButton *>(o))
                out << name + QLatin1Char(' ') + b->text() + QLatin1Char(b->isChecked() ? '+' : '-');
            else if (auto *s = qobject_cast<QSlider *>(o))
                out << name + QLatin1Char(' ') + QString::number(s->value());
            else if (auto *n = qobject_cast<QSpinBox *>(o))
                out << name + QLatin1Char(' ') + QString::number(n->value());
            else if (auto *k = qobject_cast<mVolume_knob *>(o))
                out << name + QLatin1Char(' ') + QString::number(double(k->value()));
            else if (auto *l = qobject_cast<QLabel *>(o))
                out << name + QLatin1Char(' ') + l->text();
        }
    }
    for (int ci = 0; ci < kBenchChannels; ++ci) {
        if (!w->graph()->curveVisible(ci))
            continue;
        QStringList points;
        for (int y : w->graph()->curve(ci).points())
            points << QString::number(y);
        out << QStringLiteral("curve %1: %2").arg(ci).arg(points.join(QLatin1Char(',')));
    }
    return out;
}

// The first line where two states differ, for a readable failure.
QString firstDifference(const QStringList &a, const QStringList &b)
{
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return QStringLiteral("%1 / %2").arg(a[i], b[i]);
    return a.size() == b.size() ? QString()
                                : QStringLiteral("%1 lines / %2 lines").arg(a.size()).arg(b.size());
}

int otherIndex(const QComboBox *box)
{
    return box->currentIndex() == 0 ? 1 : 0;
}

} // namespace

using editAction = std::function<void(ampform *)>;
Q_DECLARE_METATYPE(editAction)

class tst_tuningconsole : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;
    void cleanupTest() override;
    bool keepsSharedState() const override { return true; }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void undoRedoEachEditor_data();
    void undoRedoEachEditor();
    void tiedEditIsOneStep_data();
    void tiedEditIsOneStep();
    void dragIsOneStep();
    void menuFollowsTheHistory();
    void arrivalStartsANewHistory_data();
    void arrivalStartsANewHistory();
    void failedSendKeepsTheStep_data();
    void failedSendKeepsTheStep();
    void abSendsOnlyTheDifferences();
    void checkFindsAndMends_data();
    void checkFindsAndMends();
    void checkWithoutAmplifier();

private:
    void resync();
    // The user action is over: the event loop turns, as it does between two of the user's actions.
    void endAction() { QCoreApplication::processEvents(); }
    void later(qint64 ms) { m_nowMs += ms; }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(m_win, Qt::Key(key), modifiers);
    }
    QAction *entry(int command) const { return m_win->topBar()->commandAction(command); }
    // An edit on a strip whose result the tests know, as its own step.
    void editLevel(int ci, float level);

    std::unique_ptr<sim::VirtualAmp> m_amp;
    QTemporaryDir m_dir;
    ampform *m_win = nullptr;
    qint64 m_nowMs = 0;
};

void tst_tuningconsole::initTestCase()
{
    QVERIFY(m_dir.isValid());
    LanguageTables::instance().setLangMap(0);
    setHidSeam(sim::VirtualHidBus::seam());
    m_amp = std::make_unique<sim::VirtualAmp>(kPidWholeImage, kBenchModel, 0x00010203, true);
    sim::seedDemoTuning(*m_amp);
    m_win = ampform::instance();
    m_win->setExitHandler([](int) {});
    m_win->service()->usbApi()->setReplyLimits(kReplyMs, kReplyMs);
    m_win->setHistoryClock([this] { return m_nowMs; });
    m_win->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_win));
    QTRY_VERIFY_WITH_TIMEOUT(m_win->topBar()->isSynchronised(), kSyncWaitMs);
}

void tst_tuningconsole::initTest()
{
    m_amp->clearFaults();
    m_win->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_win));
    // Whatever the test before left open is closed by now: quiet, as between two user actions.
    later(kQuietMs);
    endAction();
}

void tst_tuningconsole::cleanupTest()
{
    m_amp->clearFaults();
    for (int k = 0; k < ampform::kBridgeToggles; ++k) {
        if (linkBTL[2 * k] != 0) {
            m_win->bridgeToggle(k)->setChecked(false);
            m_win->slot_btlChange(k, false);
        }
    }
    std::fill(std::begin(linkX), std::end(linkX), 0);
    std::fill(std::begin(linkEQ), std::end(linkEQ), 0);
    for (QWidget *w : std::initializer_list<QWidget *>{m_win->checkWindow(), m_win->sceneManager()})
        if (w->isVisible())
            w->close();

    const bool failed = QTest::currentTestFailed();
    const bool moved = m_amp->productId() != kPidWholeImage || !m_amp->isPlugged();
    if (failed)
        sim::seedDemoTuning(*m_amp);
    m_amp->setProductId(kPidWholeImage);
    if (!m_amp->isPlugged())
        m_amp->plug();
    if (failed || moved || !m_win->topBar()->isSynchronised() ||
        bytesOf(m_amp->image()) != bytesOf(*liveParam()) ||
        bytesOf(m_amp->w5Param()) != bytesOf(*liveW5Param()))
        resync();
    m_win->slot_channelchanged_outchn(0);
    dialogs::clearShown();
}

void tst_tuningconsole::cleanupTestCase()
{
    m_amp->unplug();
}

void tst_tuningconsole::resync()
{
    m_amp->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!m_win->topBar()->isSynchronised(), kSyncWaitMs);
    m_amp->clearWireLog();
    m_amp->plug();
    QTRY_VERIFY_WITH_TIMEOUT(m_win->topBar()->isSynchronised(), kSyncWaitMs);
}

void tst_tuningconsole::editLevel(int ci, float level)
{
    later(kQuietMs);
    m_win->strip(ci)->slot_level_db(level);
    endAction();
}

void tst_tuningconsole::undoRedoEachEditor_data()
{
    QTest::addColumn<int>("channel"); // the channel the edit is on, selected before it as the edit selects it
    QTest::addColumn<bool>("ctrlY");  // redo with Ctrl+Y rather than Ctrl+Shift+Z
    QTest::addColumn<editAction>("edit");
    auto row = [](const char *name, int channel, bool ctrlY, editAction edit) {
        QTest::addRow("%s", name) << channel << ctrlY << edit;
    };
    row("strip level", 2, false,
        [](ampform *w) { w->strip(2)->slot_level_db(chn(2).volOut == -12.5f ? -13.0f : -12.5f); });
    row("strip mute", 2, false, [](ampform *w) { w->strip(2)->muteButton()->click(); });
    row("strip phase", 2, true, [](ampform *w) { w->strip(2)->phaseButton()->click(); });
    row("strip input", 2, false, [](ampform *w) {
        const bool on = *inEnableOf(&chn(2), liveParam()->sys.inSrc, 1) > 0;
        w->strip(2)->slot_cbs_EnableChanged(1, QString(), !on);
    });
    row("delay window", 3, false, [](ampform *w) {
        chn(3).delay += 0.25f;
        emit w->delayWindow()->outdelaychanged(3);
    });
    row("router level", 1, false, [](ampform *w) {
        *inLevelOf(&chn(1), liveParam()->sys.inSrc, 0) -= 3.0f;
        emit w->routerWindow()->inLevelChanged_chn(1, 0);
    });
    row("speaker position", 5, false, [](ampform *w) {
        chn(5).channelNameId = chn(5).channelNameId == 17 ? 16 : 17;
        emit w->routerWindow()->channelNameIdChanged(5);
    });
    row("band editor", 0, false,
        [](ampform *w) { w->bandEditors()->slot_gainChanged(6, chn(0).peq[6].gain == 4.5f ? 4.0f : 4.5f); });
    row("crossover editor", 0, true, [](ampform *w) {
        QComboBox *slopes = w->highPassEditor()->slopeList();
        slopes->setCurrentIndex(slopes->currentIndex() == 5 ? 6 : 5);
    });
    row("graph", 0, false, [](ampform *w) {
        paramfilter &band = chn(0).peq[4];
        band.gain = band.gain == 5.5f ? 5.0f : 5.5f;
        emit w->graph()->filterchanged(0, 4, &band);
    });
    row("EQ bypass", 0, false,
        [](ampform *w) { w->eqModeButtons()->onclicked_slot(eqSet::BypassButton, QString()); });
    row("EQ reset", 0, false,
        [](ampform *w) { w->eqModeButtons()->onclicked_slot(eqSet::ResetButton, QString()); });
    row("master volume", 0, false, [](ampform *w) {
        w->masterVolume()->slot_valueChanged_db_knob(liveParam()->sys.vol_output == -20.0f ? -21.0f : -20.0f);
    });
    row("master mute", 0, true, [](ampform *w) { w->muteButton()->click(); });
    row("input source", 0, false, [](ampform *w) {
        QComboBox *box = w->topBar()->sourceSelector();
        box->setCurrentIndex(otherIndex(box));
    });
    row("sub gain", 0, false, [](ampform *w) {
        QComboBox *box = w->topBar()->subGainSelector();
        box->setCurrentIndex(box->currentIndex() == 3 ? 2 : 3);
    });
    row("sub source", 0, false, [](ampform *w) {
        QComboBox *box = w->topBar()->subSourceSelector();
        box->setCurrentIndex(otherIndex(box));
    });
}

void tst_tuningconsole::undoRedoEachEditor()
{
    QFETCH(int, channel);
    QFETCH(bool, ctrlY);
    QFETCH(editAction, edit);
    m_win->slot_channelchanged_outchn(channel);
    const tuningState before = liveTuning();
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));
    const QStringList shownBefore = shownState(m_win);
    const int done = m_win->history().doneCount();

    edit(m_win);
    endAction();
    const tuningState after = liveTuning();
    QVERIFY(!tuningDifferences(before, after, kBenchChannels).isEmpty());
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(after));
    QCOMPARE(m_win->history().doneCount(), done + 1);
    QVERIFY(entry(menuindex::CmdUndo)->isEnabled());
    QVERIFY(!entry(menuindex::CmdRedo)->isEnabled());
    QCOMPARE(m_win->currentChannel(), channel);

    // Undo sends exactly what the engine lists, and nothing besides: the views it refreshes send
    // nothing of their own. Every view shows the tuning as it was.
    m_amp->clearWireLog();
    later(kQuietMs);
    key(Qt::Key_Z);
    QCOMPARE(sentCommands(*m_amp), expectedCommands(after, before));
    QCOMPARE(bytesOf(liveTuning()), bytesOf(before));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));
    const QStringList shownUndone = shownState(m_win);
    QVERIFY2(shownUndone == shownBefore, qPrintable(firstDifference(shownUndone, shownBefore)));
    QCOMPARE(m_win->history().doneCount(), done);
    QVERIFY(entry(menuindex::CmdRedo)->isEnabled());

    m_amp->clearWireLog();
    if (ctrlY)
        key(Qt::Key_Y);
    else
        key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(sentCommands(*m_amp), expectedCommands(before, after));
    QCOMPARE(bytesOf(liveTuning()), bytesOf(after));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(after));
    QCOMPARE(m_win->history().doneCount(), done + 1);
    QVERIFY(!entry(menuindex::CmdRedo)->isEnabled());
    // The views show what they show after the same image arrives (which starts a new history).
    const QStringList shownRedone = shownState(m_win);
    tvam_param same = *liveParam();
    m_win->slot_paramChanged(&same);
    const QStringList shownArrived = shownState(m_win);
    QVERIFY2(shownRedone == shownArrived, qPrintable(firstDifference(shownRedone, shownArrived)));
}

void tst_tuningconsole::tiedEditIsOneStep_data()
{
    QTest::addColumn<editAction>("edit");
    QTest::addColumn<QVector<int>>("changed"); // the channels the edit reaches
    QTest::addRow("Link X level") << editAction([](ampform *w) {
        linkX[0] = linkX[2] = 3;
        w->strip(0)->slot_level_db(chn(0).volOut - 4.0f);
    }) << QVector<int>{0, 2};
    QTest::addRow("Link EQ band") << editAction([](ampform *w) {
        linkEQ[0] = linkEQ[4] = 2;
        w->bandEditors()->slot_gainChanged(3, chn(0).peq[3].gain == -6.0f ? -5.0f : -6.0f);
    }) << QVector<int>{0, 4};
    QTest::addRow("bridged pair crossover") << editAction([](ampform *w) {
        w->bridgeToggle(0)->setChecked(true);
        w->slot_btlChange(0, true);
        QComboBox *slopes = w->lowPassEditor()->slopeList();
        slopes->setCurrentIndex(slopes->currentIndex() == 2 ? 3 : 2);
    }) << QVector<int>{0, 1};
}

void tst_tuningconsole::tiedEditIsOneStep()
{
    QFETCH(editAction, edit);
    QFETCH(QVector<int>, changed);
    const tuningState before = liveTuning();
    const int done = m_win->history().doneCount();
    edit(m_win);
    endAction();
    for (int ci : changed)
        QVERIFY2(bytesOf(chn(ci)) != bytesOf(before.param.scene.outchn[ci]), qPrintable(QString::number(ci)));
    QCOMPARE(m_win->history().doneCount(), done + 1);

    // One undo takes back the edit and its repeats, on the amplifier and on the screen.
    later(kQuietMs);
    key(Qt::Key_Z);
    QCOMPARE(bytesOf(liveTuning()), bytesOf(before));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));
    QCOMPARE(m_win->history().doneCount(), done);
}

void tst_tuningconsole::dragIsOneStep()
{
    const float start = chn(1).volOut;
    const int done = m_win->history().doneCount();
    // A drag: edits of one control with less than half a second between them, each its own action.
    for (int i = 1; i <= 5; ++i) {
        later(450);
        m_win->strip(1)->slot_level_db(start - float(i));
        endAction();
    }
    QCOMPARE(m_win->history().doneCount(), done + 1);
    // Half a second of quiet closes it; so does another control.
    later(500);
    m_win->strip(1)->slot_level_db(start - 10.0f);
    endAction();
    later(10);
    m_win->strip(1)->muteButton()->click();
    endAction();
    QCOMPARE(m_win->history().doneCount(), done + 3);

    key(Qt::Key_Z);
    key(Qt::Key_Z);
    QCOMPARE(chn(1).volOut, start - 5.0f);
    QCOMPARE(m_amp->image().scene.outchn[1].volOut, start - 5.0f);
    key(Qt::Key_Z);
    QCOMPARE(chn(1).volOut, start);
    QCOMPARE(m_amp->image().scene.outchn[1].volOut, start);
    QCOMPARE(m_win->strip(1)->volumeControl()->knob()->value(), start);
    // Redo after undo brings the whole drag back, then the rest.
    key(Qt::Key_Y);
    QCOMPARE(chn(1).volOut, start - 5.0f);
    key(Qt::Key_Y);
    key(Qt::Key_Y);
    QCOMPARE(chn(1).volOut, start - 10.0f);
    QVERIFY(chn(1).enable == 0.0f);
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
}

void tst_tuningconsole::menuFollowsTheHistory()
{
    tvam_param same = *liveParam();
    m_win->slot_paramChanged(&same); // the image as it stands, arriving: nothing to undo
    QVERIFY(!entry(menuindex::CmdUndo)->isEnabled());
    QVERIFY(!entry(menuindex::CmdRedo)->isEnabled());
    QVERIFY(entry(menuindex::CmdKeepA)->isEnabled());
    QVERIFY(!entry(menuindex::CmdCompareAB)->isEnabled());
    QVERIFY(entry(menuindex::CmdCheck)->isEnabled());

    const float start = chn(2).volOut;
    editLevel(2, start - 1.0f);
    editLevel(2, start - 2.0f);
    QVERIFY(entry(menuindex::CmdUndo)->isEnabled());
    // The menu's entries do what the keys do.
    m_win->slot_indexSelected(menuindex::CmdUndo, QString());
    QCOMPARE(chn(2).volOut, start - 1.0f);
    QVERIFY(entry(menuindex::CmdUndo)->isEnabled());
    QVERIFY(entry(menuindex::CmdRedo)->isEnabled());
    m_win->slot_indexSelected(menuindex::CmdUndo, QString());
    QCOMPARE(chn(2).volOut, start);
    QVERIFY(!entry(menuindex::CmdUndo)->isEnabled());
    // Nothing left to undo: the key does nothing.
    m_amp->clearWireLog();
    key(Qt::Key_Z);
    QVERIFY(sentCommands(*m_amp).isEmpty());
    m_win->slot_indexSelected(menuindex::CmdRedo, QString());
    QCOMPARE(chn(2).volOut, start - 1.0f);
    // A new edit after an undo leaves nothing to redo.
    editLevel(3, chn(3).volOut - 1.0f);
    QVERIFY(!entry(menuindex::CmdRedo)->isEnabled());
    QCOMPARE(m_amp->image().scene.outchn[2].volOut, start - 1.0f);
}

void tst_tuningconsole::arrivalStartsANewHistory_data()
{
    QTest::addColumn<int>("arrival");
    QTest::addRow("preset recall") << 0;
    QTest::addRow("scene file loaded into the current slot") << 1;
    QTest::addRow("synchronisation") << 2;
    QTest::addRow("factory restore") << 3;
}

void tst_tuningconsole::arrivalStartsANewHistory()
{
    QFETCH(int, arrival);
    editLevel(2, chn(2).volOut - 1.0f);
    editLevel(3, chn(3).volOut - 1.0f);
    key(Qt::Key_Z);
    QVERIFY(m_win->history().canUndo());
    QVERIFY(m_win->history().canRedo());

    mScenesManager *scenes = m_win->sceneManager();
    switch (arrival) {
    case 0:
        m_win->slot_indexSelected(menuindex::CmdScene, QString());
        scenes->slot_numsclick(1, QString());
        scenes->slot_opsclick(mScenesManager::OpPreset, QString());
        break;
    case 1: {
        const QString file = m_dir.filePath(QStringLiteral("slot.amp"));
        QVERIFY(writeRaw(file, bytesOf(markedScene(-3.0f))));
        m_win->slot_indexSelected(menuindex::CmdScene, QString());
        scenes->slot_numsclick(liveParam()->sys.sceneIndex, QString());
        dialogs::queueFileName(file);
        scenes->slot_opsclick(mScenesManager::OpLoadFile, QString());
        break;
    }
    case 2: {
        // The sub-output record comes after the image, and has changed too.
        tvam_w5param w5 = m_amp->w5Param();
        w5.subGain = w5.subGain == 0.8f ? 0.5f : 0.8f;
        m_amp->setW5Param(w5);
        resync();
        break;
    }
    case 3:
        dialogs::queueButton(QMessageBox::Ok); // are you sure
        dialogs::queueButton(QMessageBox::Ok); // restored
        m_win->slot_indexSelected(menuindex::CmdRestore, QString());
        break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_win->history().canUndo(), kSyncWaitMs);
    QVERIFY(!m_win->history().canRedo());
    QVERIFY(!entry(menuindex::CmdUndo)->isEnabled());
    QVERIFY(!entry(menuindex::CmdRedo)->isEnabled());
    // The new history starts from what arrived, the sub-output record included.
    QCOMPARE(bytesOf(m_win->history().base()), bytesOf(liveTuning()));
    m_amp->clearWireLog();
    key(Qt::Key_Z);
    QVERIFY(sentCommands(*m_amp).isEmpty());
    if (arrival == 1 || arrival == 3)
        sim::seedDemoTuning(*m_amp); // the bench's tuning again for the tests after
}

void tst_tuningconsole::failedSendKeepsTheStep_data()
{
    QTest::addColumn<bool>("pulled"); // the cable pulled, or the amplifier refusing the second command
    QTest::addRow("cable pulled") << true;
    QTest::addRow("refused half-way") << false;
}

void tst_tuningconsole::failedSendKeepsTheStep()
{
    QFETCH(bool, pulled);
    linkX[4] = linkX[6] = 2;
    const tuningState before = liveTuning();
    later(kQuietMs);
    m_win->strip(4)->slot_level_db(chn(4).volOut - 6.0f);
    endAction();
    const tuningState after = liveTuning();
    // Both levels, and the crossovers the editors carry over to a channel tied to the one selected.
    QVERIFY(expectedCommands(after, before).size() >= 2);
    const QStringList shownAfter = shownState(m_win);
    const int done = m_win->history().doneCount();

    if (pulled)
        m_amp->unplug();
    else
        m_amp->injectFault(Fault::NoReply, 1, CmdCode_OutChnVol);
    m_win->service()->usbApi()->setReplyLimits(kShortReplyMs, kShortReplyMs);
    key(Qt::Key_Z);
    m_win->service()->usbApi()->setReplyLimits(kReplyMs, kReplyMs);
    // Told, and nothing half-applied on screen: the tuning, the views and the step stay.
    QCOMPARE(dialogs::shown().size(), 1);
    QCOMPARE(dialogs::shown().last().text, getLangText(QStringLiteral("history.sendFailed")));
    QCOMPARE(bytesOf(liveTuning()), bytesOf(after));
    const QStringList shownNow = shownState(m_win);
    QVERIFY2(shownNow == shownAfter, qPrintable(firstDifference(shownNow, shownAfter)));
    QCOMPARE(m_win->history().doneCount(), done);
    QVERIFY(m_win->history().canUndo());
    QVERIFY(entry(menuindex::CmdUndo)->isEnabled());
    if (!pulled) {
        // Once the amplifier takes commands again, the same undo goes through.
        m_amp->clearFaults();
        key(Qt::Key_Z);
        QCOMPARE(bytesOf(liveTuning()), bytesOf(before));
        QCOMPARE(bytesOf(held(*m_amp)), bytesOf(before));
    }
}

void tst_tuningconsole::abSendsOnlyTheDifferences()
{
    QVERIFY(!entry(menuindex::CmdCompareAB)->isEnabled());
    m_win->slot_indexSelected(menuindex::CmdKeepA, QString());
    QVERIFY(m_win->abKept());
    QVERIFY(entry(menuindex::CmdCompareAB)->isEnabled());
    const tuningState a = liveTuning();

    // B: two edits on top of A.
    editLevel(1, chn(1).volOut - 3.0f);
    later(kQuietMs);
    m_win->bandEditors()->slot_gainChanged(2, chn(0).peq[2].gain == 3.0f ? 2.0f : 3.0f);
    endAction();
    const tuningState b = liveTuning();

    m_amp->clearWireLog();
    key(Qt::Key_B);
    QCOMPARE(sentCommands(*m_amp), expectedCommands(b, a));
    QCOMPARE(sentCommands(*m_amp).size(), 2);
    QCOMPARE(bytesOf(liveTuning()), bytesOf(a));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(a));
    QVERIFY(m_win->onSideA());
    QVERIFY(entry(menuindex::CmdCompareAB)->isChecked());
    QVERIFY(!m_win->history().canUndo()); // A's own history: nothing edited on A yet

    // An edit on A belongs to A.
    editLevel(7, chn(7).volOut - 2.0f);
    const tuningState a2 = liveTuning();
    m_amp->clearWireLog();
    m_win->slot_indexSelected(menuindex::CmdCompareAB, QString());
    QCOMPARE(sentCommands(*m_amp), expectedCommands(a2, b));
    QCOMPARE(sentCommands(*m_amp).size(), 3);
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(b));
    QVERIFY(!m_win->onSideA());

    // Undo on B takes back B's last edit, not A's.
    key(Qt::Key_Z);
    QCOMPARE(chn(0).peq[2].gain, a.param.scene.outchn[0].peq[2].gain);
    QCOMPARE(chn(1).volOut, b.param.scene.outchn[1].volOut);
    QCOMPARE(chn(7).volOut, a.param.scene.outchn[7].volOut);
    const tuningState b2 = liveTuning();
    // And A comes back as it was left, its edit included.
    m_amp->clearWireLog();
    key(Qt::Key_B);
    QCOMPARE(sentCommands(*m_amp), expectedCommands(b2, a2));
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(a2));
    key(Qt::Key_Z);
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(a));

    // A whole image arriving keeps A for comparison.
    resync();
    QVERIFY(m_win->abKept());
}

void tst_tuningconsole::checkFindsAndMends_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<bool>("take"); // "Take the amplifier's" rather than "Send the screen's values"
    for (bool take : {false, true}) {
        const char *button = take ? "take" : "send";
        QTest::addRow("whole image, %s", button) << int(kPidWholeImage) << take;
        QTest::addRow("channel pairs, %s", button) << int(kPidChannelPairs) << take;
    }
}

void tst_tuningconsole::checkFindsAndMends()
{
    QFETCH(int, pid);
    QFETCH(bool, take);
    const bool pairs = pid == kPidChannelPairs;
    if (pairs) {
        // Playing preset 4, which the check names.
        tvam_param image = m_amp->image();
        image.sys.sceneIndex = 3;
        m_amp->setImage(image);
        m_amp->setProductId(uint16_t(pid));
        resync();
    }
    tuningcheck *check = m_win->checkWindow();

    // Nothing planted: nothing to show, nothing to do.
    m_win->slot_indexSelected(menuindex::CmdCheck, QString());
    QVERIFY(check->isVisible());
    QVERIFY(!check->noteLabel()->isHidden());
    QCOMPARE(check->noteLabel()->text(), QStringLiteral("no differences"));
    QVERIFY(check->table()->isHidden());
    QVERIFY(!check->sendButton()->isEnabled());
    QVERIFY(!check->takeButton()->isEnabled());
    // A channel-pair amplifier is compared with its current slot, and says so.
    QCOMPARE(!check->slotLabel()->isHidden(), pairs);
    if (pairs)
        QVERIFY(check->slotLabel()->text().contains(QStringLiteral("[4]")));
    check->close();

    // Planted on the amplifier: a level, a band and the sub gain.
    editLevel(2, chn(2).volOut - 1.0f); // something in the history
    tvam_param image = m_amp->image();
    const float planted = chn(4).volOut == -17.0f ? -18.0f : -17.0f;
    image.scene.outchn[4].volOut = planted;
    image.scene.outchn[6].peq[9].gain = chn(6).peq[9].gain == -4.5f ? -4.0f : -4.5f;
    m_amp->setImage(image);
    tvam_w5param w5 = m_amp->w5Param();
    w5.subGain = w5.subGain == 1.0f ? 0.5f : 1.0f;
    m_amp->setW5Param(w5);
    const tuningState screen = liveTuning();
    const QByteArray buffer = bytesOf(*m_win->sceneManager()->com()->buffer());
    QSignalSpy progress(m_win->service(), &dspctrlservice::progressChanged);

    m_win->slot_indexSelected(menuindex::CmdCheck, QString());
    QVERIFY(check->isVisible());
    // The read moved the bar and disturbed neither the screen's tuning nor the scene buffer.
    QVERIFY(std::any_of(progress.begin(), progress.end(), [](const QList<QVariant> &args) {
        return args.at(0).toFloat() > 0.0f && args.at(0).toFloat() < 1.0f;
    }));
    QCOMPARE(bytesOf(liveTuning()), bytesOf(screen));
    QCOMPARE(bytesOf(*m_win->sceneManager()->com()->buffer()), buffer);
    QTableWidget *table = check->table();
    QVERIFY(!table->isHidden());
    QVERIFY(check->noteLabel()->isHidden());
    QCOMPARE(table->rowCount(), 3);
    const QStringList level = {table->item(0, 0)->text(), table->item(0, 1)->text(),
                               table->item(0, 3)->text()};
    QCOMPARE(level, (QStringList{QStringLiteral("5"), QStringLiteral("Level"),
                                 QString::number(double(planted)) + QStringLiteral(" dB")}));
    QCOMPARE(table->item(0, 2)->text(),
             QString::number(double(chn(4).volOut), 'g', 6) + QStringLiteral(" dB"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("7"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("Band 10"));
    QCOMPARE(table->item(2, 0)->text(), QStringLiteral("Sub output"));
    QCOMPARE(table->item(2, 1)->text(), QStringLiteral("Sub gain"));
    QVERIFY(check->sendButton()->isEnabled());

    m_amp->clearWireLog();
    if (take) {
        check->takeButton()->click();
        QCOMPARE(chn(4).volOut, planted);
        QCOMPARE(m_win->strip(4)->volumeControl()->knob()->value(), planted);
        QCOMPARE(liveW5Param()->subGain, w5.subGain);
        QVERIFY(sentCommands(*m_amp).isEmpty());
        // Taken as an arriving image: a new history, and the scene buffer holds what the amplifier has.
        QVERIFY(!m_win->history().canUndo());
        QCOMPARE(bytesOf(m_win->sceneManager()->com()->buffer()->scene.outchn), bytesOf(image.scene.outchn));
    } else {
        check->sendButton()->click();
        QCOMPARE(sentCommands(*m_amp).size(), 3);
        QCOMPARE(bytesOf(liveTuning()), bytesOf(screen));
        QVERIFY(m_win->history().canUndo());
    }
    QVERIFY(tuningDifferences(held(*m_amp), liveTuning(), kBenchChannels).isEmpty());
    if (!pairs)
        QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
    // The window read the amplifier again and finds them equal.
    QVERIFY(check->isVisible());
    QVERIFY(!check->noteLabel()->isHidden());
    QVERIFY(check->table()->isHidden());
    check->close();
    if (take || pairs)
        sim::seedDemoTuning(*m_amp); // the bench's tuning again for the tests after
}

void tst_tuningconsole::checkWithoutAmplifier()
{
    m_amp->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!m_win->topBar()->isSynchronised(), kSyncWaitMs);
    m_win->slot_indexSelected(menuindex::CmdCheck, QString());
    QVERIFY(!m_win->checkWindow()->isVisible());
    QCOMPARE(dialogs::shown().size(), 1);
    QCOMPARE(dialogs::shown().last().text, getLangText(QStringLiteral("check.readFailed")));
}

SORVANTI_TEST_MAIN(tst_tuningconsole)
#include "tst_tuningconsole.moc"
