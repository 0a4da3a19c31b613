// Undo and redo and the A/B comparison end to end: the real main window on the virtual amplifier,
// driven the way an installer drives it (the editors, the keys, the options menu's commands), checked
// at the wire, on the amplifier and on the screen.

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
#include "scenes/mscenesmanager.h"
#include "storage/linktables.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/mbtl.h"
#include "widgets/mvolume.h"
#include "widgets/mvolume_knob.h"

#include "demotuning.h"

#include "testfixture.h"
#include "testimages.h"
#include "tuningbench.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <QtTest>

#include <functional>

using sim::Fault;

using namespace tuningbench;

using editAction = std::function<void(ampform *)>;
Q_DECLARE_METATYPE(editAction)

class tst_tuningconsole : public sorvantiTestCase, protected tuningBench {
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
    // Last: it leaves an A kept, which a new reading of the same model keeps too.
    void unsoundStepNotSent_data();
    void unsoundStepNotSent();

private:
    QTemporaryDir m_dir;
};

void tst_tuningconsole::initTestCase()
{
    QVERIFY(m_dir.isValid());
    startBench();
}

void tst_tuningconsole::initTest()
{
    benchBeforeTest();
}

void tst_tuningconsole::cleanupTest()
{
    benchAfterTest();
}

void tst_tuningconsole::cleanupTestCase()
{
    stopBench();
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

// The engine's last guard, through each command that sends a whole tuning: when the tuning to reach
// carries a value no editor produces (here a delay the amplifier itself reported), nothing is sent,
// the console says why, and the screen, the step and the amplifier stay as they were.
void tst_tuningconsole::unsoundStepNotSent_data()
{
    QTest::addColumn<int>("command");
    QTest::addRow("undo") << int(menuindex::CmdUndo);
    QTest::addRow("compare A/B") << int(menuindex::CmdCompareAB);
    QTest::addRow("send the screen's values") << int(menuindex::CmdCheck);
}

void tst_tuningconsole::unsoundStepNotSent()
{
    QFETCH(int, command);
    // The test before may have left A playing; this one compares from B.
    if (m_win->onSideA())
        key(Qt::Key_B);
    QVERIFY(!m_win->onSideA());
    tvam_param image = m_amp->image();
    image.scene.outchn[0].delay = 50.0f;
    m_amp->setImage(image);
    resync();
    QCOMPARE(chn(0).delay, 50.0f);
    if (command == menuindex::CmdCompareAB)
        m_win->slot_indexSelected(menuindex::CmdKeepA, QString());
    // The strip sends what the record holds, the delay with the level.
    editLevel(0, chn(0).volOut - 3.0f);
    if (command == menuindex::CmdCheck) {
        // The amplifier's level moved behind the console's back: the screen's values would go out.
        image = m_amp->image();
        image.scene.outchn[0].volOut = -30.0f;
        m_amp->setImage(image);
        m_win->slot_checkAmplifier();
    }
    const tuningState edited = liveTuning();
    const tuningState amplifier = held(*m_amp);
    const QStringList shownBefore = shownState(m_win);
    const int done = m_win->history().doneCount();
    dialogs::clearShown();
    m_amp->clearWireLog();

    if (command == menuindex::CmdUndo)
        key(Qt::Key_Z);
    else if (command == menuindex::CmdCompareAB)
        key(Qt::Key_B);
    else
        m_win->slot_checkSend();

    QCOMPARE(dialogs::shown().size(), 1);
    const QString told = dialogs::shown().last().text;
    QVERIFY2(told.startsWith(getLangText(QStringLiteral("sound.sendRefused"))), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral("Channel 1: Delay is 50")), qPrintable(told));
    QCOMPARE(sentCommands(*m_amp).size(), 0);
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(amplifier));
    QCOMPARE(bytesOf(liveTuning()), bytesOf(edited));
    const QStringList shownNow = shownState(m_win);
    QVERIFY2(shownNow == shownBefore, qPrintable(firstDifference(shownNow, shownBefore)));
    QCOMPARE(m_win->history().doneCount(), done);
    QVERIFY(!m_win->onSideA());
    sim::seedDemoTuning(*m_amp);
}

SORVANTI_TEST_MAIN(tst_tuningconsole)
#include "tst_tuningconsole.moc"
