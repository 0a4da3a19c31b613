// The history, A/B and the amplifier when things go wrong or happen out of turn: a list the amplifier
// takes only in part, a recall whose read fails, a tuning arriving while A plays, commands asked for
// while a transfer or the scene window is busy, the history keys pressed inside a text box, and A/B
// over every source's mixer. Afterwards the screen equals the amplifier in every field, or the console
// says it is not synchronised and keeps history off. The real main window on the virtual amplifier.

#include "ampform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_main.h"
#include "channels/outchn_router.h"
#include "dialogs.h"
#include "eq/eqparam.h"
#include "eq/filterinput.h"
#include "eq/mhlpf.h"
#include "languagetables.h"
#include "menuindex.h"
#include "scenes/mscenesmanager.h"
#include "storage/linktables.h"
#include "tuningcheck.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/captionfit.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/mvolume.h"
#include "widgets/mvolume_numdb.h"

#include "demotuning.h"

#include "testfixture.h"
#include "testimages.h"
#include "tuningbench.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

#include <QtTest>

#include <functional>

using sim::Fault;
using namespace tuningbench;

using boxFinder = std::function<QLineEdit *(ampform *)>;
Q_DECLARE_METATYPE(boxFinder)

namespace {

enum Command { Undo, Redo, Switch, Recall };
enum Position { First, Middle, Last };

constexpr int kRecallSlot = 1; // a slot the bench's amplifier holds a preset in
constexpr quint32 kRoundTripSeed = 20261218;
constexpr int kRoundTripSwitches = 8;
constexpr int kEditsPerSide = 6;
constexpr int kRussianEntry = 21; // the language entry between English and Chinese

QString text(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

// The request of a command list a fault is aimed at: its code and how many of that code go before it.
struct aim {
    uint32_t code;
    int ordinal;
};

aim aimAt(const QVector<QByteArray> &commands, int index)
{
    const uint32_t code = *reinterpret_cast<const uint32_t *>(commands.at(index).constData());
    int ordinal = 0;
    for (int i = 0; i < index; ++i)
        if (*reinterpret_cast<const uint32_t *>(commands.at(i).constData()) == code)
            ++ordinal;
    return {code, ordinal};
}

} // namespace

class tst_tuningfaults : public sorvantiTestCase, protected tuningBench {
    Q_OBJECT
    void initTest() override { benchBeforeTest(); }
    void cleanupTest() override;
    bool keepsSharedState() const override { return true; }

private slots:
    void initTestCase() { startBench(); }
    void cleanupTestCase() { stopBench(); }

    // First: nothing has kept an A yet.
    void abIndicatorShowsTheSide();
    void partlyTakenOrUnread_data();
    void partlyTakenOrUnread();
    void arrivalWhileAPlays_data();
    void arrivalWhileAPlays();
    void busyCommandsAreSaid_data();
    void busyCommandsAreSaid();
    void historyKeysInEveryBox_data();
    void historyKeysInEveryBox();
    void abRoundTripOverEveryMix();

private:
    // What an installer sees: the screen equals the amplifier, or the console says it is not
    // synchronised and keeps its history off.
    void checkTruthful(bool expectUnsure);
    void backToB();
    // After a window of its own closes, the keys go to the main window again.
    void focusMainWindow();
};

void tst_tuningfaults::cleanupTest()
{
    m_amp->setRequestObserver(nullptr);
    m_win->service()->usbApi()->setReplyLimits(kReplyMs, kReplyMs);
    backToB();
    benchAfterTest();
}

void tst_tuningfaults::backToB()
{
    // A kept A lives until another model arrives: every test starts with B playing.
    if (m_win->abKept() && m_win->onSideA() && !m_win->historyOff())
        key(Qt::Key_B);
}

void tst_tuningfaults::focusMainWindow()
{
    m_win->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_win));
}

void tst_tuningfaults::checkTruthful(bool expectUnsure)
{
    QCOMPARE(m_win->historyOff(), expectUnsure);
    if (expectUnsure) {
        QVERIFY(m_win->topBar()->isAmplifierUnsure());
        QCOMPARE(captionfit::caption(m_win->topBar()->connectionIndicator()), text("notSynced"));
        for (int command :
             {menuindex::CmdUndo, menuindex::CmdRedo, menuindex::CmdKeepA, menuindex::CmdCompareAB})
            QVERIFY2(!entry(command)->isEnabled(), qPrintable(QString::number(command)));
        // Off, and it says so: nothing goes to the amplifier.
        m_amp->clearWireLog();
        key(Qt::Key_Z);
        QCOMPARE(m_win->topBar()->statusLabel()->toolTip(), text("status.unsynced").arg(text("undo")));
        key(Qt::Key_B);
        QVERIFY(sentCommands(*m_amp).isEmpty());
        return;
    }
    QCOMPARE(bytesOf(liveTuning()), bytesOf(held(*m_amp)));
}

// The n-th command of an undo, a redo or an A/B switch refused, and a recall the amplifier performs
// whose read then fails.
void tst_tuningfaults::partlyTakenOrUnread_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("fault");
    const char *const commands[] = {"undo", "redo", "A/B switch"};
    const char *const positions[] = {"first", "middle", "last"};
    for (int c : {Undo, Redo, Switch})
        for (int p : {First, Middle, Last})
            QTest::addRow("%s, %s command refused", commands[c], positions[p])
                << c << p << int(Fault::NoReply);
    // The write itself fails: the command never reached the amplifier, so what it took is certain.
    QTest::addRow("undo, middle command not written") << int(Undo) << int(Middle) << int(Fault::FailedWrite);
    QTest::addRow("recall accepted, its read failing") << int(Recall) << -1 << int(Fault::NoReply);
}

void tst_tuningfaults::partlyTakenOrUnread()
{
    QFETCH(int, command);
    QFETCH(int, position);
    QFETCH(int, fault);

    // One step of three level commands: a Link X edit on three channels.
    linkX[1] = linkX[3] = linkX[5] = 4;
    const tuningState before = liveTuning();
    if (command == Switch)
        m_win->slot_indexSelected(menuindex::CmdKeepA, QString());
    editLevel(1, chn(1).volOut == -9.0f ? -10.0f : -9.0f);
    const tuningState after = liveTuning();
    if (command == Redo)
        key(Qt::Key_Z);
    const int done = m_win->history().doneCount();
    const bool onA = m_win->onSideA();

    if (command == Recall) {
        m_amp->setSlot(kRecallSlot, markedScene(-7.0f));
        m_amp->injectFault(Fault::NoReply, 0, CmdCode_AllParam_Read);
        dialogs::queueButton(QMessageBox::No); // read it now?
        mScenesManager *scenes = m_win->sceneManager();
        m_win->service()->usbApi()->setReplyLimits(kShortReplyMs, kShortReplyMs);
        m_win->slot_indexSelected(menuindex::CmdScene, QString());
        scenes->slot_numsclick(kRecallSlot, QString());
        scenes->slot_opsclick(mScenesManager::OpPreset, QString());
        scenes->close();
        focusMainWindow();
        QCOMPARE(dialogs::shown().size(), 1);
        QCOMPARE(dialogs::shown().last().text, text("sync.readBackFailed"));
        // The amplifier plays the slot; the screen cannot say so, and says it is not synchronised.
        QCOMPARE(bytesOf(m_amp->image().scene), bytesOf(markedScene(-7.0f)));
        checkTruthful(true);
    } else {
        const QVector<QByteArray> planned =
            command == Redo ? expectedCommands(before, after) : expectedCommands(after, before);
        QVERIFY(planned.size() >= 3);
        const int index = position == First    ? 0
                          : position == Middle ? int(planned.size()) / 2
                                               : int(planned.size()) - 1;
        const aim target = aimAt(planned, index);
        if (fault == int(Fault::NoReply))
            dialogs::queueButton(QMessageBox::No); // read it now?
        m_amp->injectFault(Fault(fault), target.ordinal, target.code);
        m_amp->clearWireLog();
        m_win->service()->usbApi()->setReplyLimits(kShortReplyMs, kShortReplyMs);
        key(command == Undo ? Qt::Key_Z : command == Redo ? Qt::Key_Y : Qt::Key_B);
        m_win->service()->usbApi()->setReplyLimits(kReplyMs, kReplyMs);

        // The step and the side stay where they were; the screen shows exactly what was taken.
        QCOMPARE(m_win->history().doneCount(), done);
        QCOMPARE(m_win->onSideA(), onA);
        QCOMPARE(bytesOf(liveTuning()), bytesOf(held(*m_amp)));
        // What reached the amplifier: the ones before, and the refused one unless its write failed.
        QCOMPARE(sentCommands(*m_amp).size(), fault == int(Fault::FailedWrite) ? index : index + 1);
        QCOMPARE(dialogs::shown().size(), 1);
        if (fault == int(Fault::FailedWrite)) {
            QCOMPARE(dialogs::shown().last().text, text("history.partTaken"));
            checkTruthful(false);
            return;
        }
        // The refused one may have been carried out for all the console can tell.
        QCOMPARE(dialogs::shown().last().text, text("history.unsure"));
        checkTruthful(true);
    }

    // Reading the amplifier again, as a click on the indicator does, ends it.
    m_win->service()->usbApi()->setReplyLimits(kReplyMs, kReplyMs);
    m_win->topBar()->connectionIndicator()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_win->historyOff(), kSyncWaitMs);
    QVERIFY(m_win->topBar()->isSynchronised());
    QCOMPARE(bytesOf(liveTuning()), bytesOf(held(*m_amp)));
    QVERIFY(entry(menuindex::CmdKeepA)->isEnabled());
    if (command == Recall)
        sim::seedDemoTuning(*m_amp);
}

void tst_tuningfaults::arrivalWhileAPlays_data()
{
    QTest::addColumn<int>("arrival");
    QTest::addRow("preset recall") << 0;
    QTest::addRow("synchronisation of the same model") << 1;
    QTest::addRow("the amplifier's values taken in the check") << 2;
}

void tst_tuningfaults::arrivalWhileAPlays()
{
    QFETCH(int, arrival);
    m_win->slot_indexSelected(menuindex::CmdKeepA, QString());
    editLevel(2, chn(2).volOut == -15.0f ? -16.0f : -15.0f);
    key(Qt::Key_B);
    QVERIFY(m_win->onSideA());
    // An edit on A belongs to A, and A is what the amplifier plays when the tuning arrives.
    editLevel(6, chn(6).volOut == -11.0f ? -12.0f : -11.0f);
    const tuningState a = liveTuning();

    switch (arrival) {
    case 0: {
        m_amp->setSlot(kRecallSlot, markedScene(-5.0f));
        mScenesManager *scenes = m_win->sceneManager();
        m_win->slot_indexSelected(menuindex::CmdScene, QString());
        scenes->slot_numsclick(kRecallSlot, QString());
        scenes->slot_opsclick(mScenesManager::OpPreset, QString());
        scenes->close();
        focusMainWindow();
        break;
    }
    case 1: {
        tvam_param image = m_amp->image();
        image.scene.outchn[4].volOut = -33.0f;
        m_amp->setImage(image);
        resync();
        break;
    }
    default: {
        tvam_param image = m_amp->image();
        image.scene.outchn[4].peq[3].gain = -7.5f;
        m_amp->setImage(image);
        m_win->slot_checkAmplifier();
        m_win->slot_checkTake();
        m_win->checkWindow()->close();
        focusMainWindow();
        break;
    }
    }
    const tuningState arrived = liveTuning();
    QCOMPARE(bytesOf(arrived), bytesOf(held(*m_amp)));
    // The arrival is B now; A stays A, and the menu's tick goes off.
    QVERIFY(m_win->abKept());
    QVERIFY(!m_win->onSideA());
    QVERIFY(!entry(menuindex::CmdCompareAB)->isChecked());
    QCOMPARE(m_win->topBar()->abIndicator()->text(), QStringLiteral("B"));

    m_amp->clearWireLog();
    key(Qt::Key_B);
    QVERIFY(m_win->onSideA());
    QVERIFY(tuningDifferences(liveTuning(), a, kBenchChannels).isEmpty());
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
    key(Qt::Key_B);
    QVERIFY(tuningDifferences(liveTuning(), arrived, kBenchChannels).isEmpty());
    sim::seedDemoTuning(*m_amp);
}

// Undo, redo and Compare while the amplifier is busy: each is refused, nothing is sent for it, and the
// top bar's status says which command waits for what.
void tst_tuningfaults::busyCommandsAreSaid_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("transfer"); // a block transfer runs, or the scene window is busy
    const struct {
        int index;
        const char *name;
    } commands[] = {
        {menuindex::CmdUndo, "undo"}, {menuindex::CmdRedo, "redo"}, {menuindex::CmdCompareAB, "compareAB"}};
    for (const auto &c : commands) {
        QTest::addRow("%s during a transfer", c.name) << c.index << true;
        QTest::addRow("%s while the scene window is busy", c.name) << c.index << false;
    }
}

void tst_tuningfaults::busyCommandsAreSaid()
{
    QFETCH(int, command);
    QFETCH(bool, transfer);
    m_win->slot_indexSelected(menuindex::CmdKeepA, QString());
    editLevel(3, chn(3).volOut == -8.0f ? -9.0f : -8.0f);
    editLevel(3, chn(3).volOut - 1.0f);
    key(Qt::Key_Z);
    const int done = m_win->history().doneCount();
    const bool onA = m_win->onSideA();

    // The command comes in the middle of the busy operation, as a key pressed during a chunk's pause.
    const uint32_t during = transfer ? CmdCode_AllParam_Read : CmdCode_SceneIndex_Recall;
    bool asked = false;
    int sentMeanwhile = -1;
    m_amp->setRequestObserver([&](const CommPacket &request) {
        if (asked || request.CmdCode != during)
            return;
        asked = true;
        m_win->slot_indexSelected(command, QString());
        sentMeanwhile = sentCommands(*m_amp).size();
    });
    m_amp->clearWireLog();
    if (transfer) {
        m_win->slot_checkAmplifier();
    } else {
        mScenesManager *scenes = m_win->sceneManager();
        m_win->slot_indexSelected(menuindex::CmdScene, QString());
        scenes->slot_numsclick(liveParam()->sys.sceneIndex, QString());
        scenes->slot_opsclick(mScenesManager::OpPreset, QString());
        scenes->close();
        sim::seedDemoTuning(*m_amp);
    }
    m_amp->setRequestObserver(nullptr);
    QVERIFY(asked);
    QCOMPARE(sentMeanwhile, 0);
    const char *caption = command == menuindex::CmdUndo   ? "undo"
                          : command == menuindex::CmdRedo ? "redo"
                                                          : "compareAB";
    const QString said = text(transfer ? "status.transfer" : "status.scenes").arg(text(caption));
    QVERIFY(m_win->topBar()->statusLabel()->isVisible());
    QCOMPARE(m_win->topBar()->statusLabel()->toolTip(), said);
    if (transfer) {
        // Nothing moved: the step and the side are where they were.
        QCOMPARE(m_win->history().doneCount(), done);
        QCOMPARE(m_win->onSideA(), onA);
    }
}

// Every text box that sends on Return gives Ctrl+Z and Ctrl+Y to the console, wherever it is.
void tst_tuningfaults::historyKeysInEveryBox_data()
{
    QTest::addColumn<int>("window"); // the main window, the router or the delay window
    QTest::addColumn<boxFinder>("box");
    auto row = [](const char *name, int window, boxFinder box) {
        QTest::addRow("%s", name) << window << box;
    };
    row("strip level", 0, [](ampform *w) { return w->strip(2)->volumeControl()->numdb()->lineEdit(); });
    row("strip delay", 0, [](ampform *w) { return w->strip(2)->delayEdit(); });
    row("master level", 0, [](ampform *w) { return w->masterVolume()->numdb()->lineEdit(); });
    row("band frequency", 0,
        [](ampform *w) { return w->bandEditors()->input(4)->box(filterInput::FreqBox); });
    row("band Q", 0, [](ampform *w) { return w->bandEditors()->input(4)->box(filterInput::QBox); });
    row("band gain", 0, [](ampform *w) { return w->bandEditors()->input(4)->box(filterInput::GainBox); });
    row("high-pass frequency", 0, [](ampform *w) { return w->highPassEditor()->frequencyBox(); });
    row("low-pass frequency", 0, [](ampform *w) { return w->lowPassEditor()->frequencyBox(); });
    row("router mix level", 1, [](ampform *w) {
        // A cell of the source that plays: the others are disabled.
        const int source = liveParam()->sys.inSrc;
        const int row = source == SrcBluetooth ? 8 : source == SrcOptical ? 10 : 0;
        return w->routerWindow()->column(2)->cell(row)->edit();
    });
    row("delay window milliseconds", 2,
        [](ampform *w) { return w->delayWindow()->row(2)->cell(outchn_delay_out::MsColumn); });
    row("delay window centimetres", 2,
        [](ampform *w) { return w->delayWindow()->row(2)->cell(outchn_delay_out::CmColumn); });
}

void tst_tuningfaults::historyKeysInEveryBox()
{
    QFETCH(int, window);
    QFETCH(boxFinder, box);
    const float start = chn(2).volOut;
    editLevel(2, start == -14.0f ? -13.0f : -14.0f);
    const float edited = chn(2).volOut;
    const int done = m_win->history().doneCount();

    QWidget *shown = window == 1   ? static_cast<QWidget *>(m_win->routerWindow())
                     : window == 2 ? static_cast<QWidget *>(m_win->delayWindow())
                                   : static_cast<QWidget *>(m_win);
    if (window != 0) {
        m_win->slot_indexSelected(window == 1 ? menuindex::CmdRouter : menuindex::CmdDelay, QString());
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
    }
    QLineEdit *edit = box(m_win);
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());

    // Something typed and not sent gives the box a text undo of its own, which must not take the keys.
    QTest::keyClicks(edit, QStringLiteral("1"));
    later(kQuietMs);
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_win->history().doneCount(), done - 1);
    QCOMPARE(chn(2).volOut, start);
    QCOMPARE(m_amp->image().scene.outchn[2].volOut, start);
    QTest::keyClick(edit, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(m_win->history().doneCount(), done);
    QCOMPARE(m_amp->image().scene.outchn[2].volOut, edited);
    if (window != 0) {
        shown->close();
        focusMainWindow();
    }
}

// A and B each edited at random over every source's mixer, with the source changed on the way: every
// switch brings the amplifier to the side it shows, every source's mixer included.
void tst_tuningfaults::abRoundTripOverEveryMix()
{
    QRandomGenerator gen(kRoundTripSeed);
    QComboBox *sourceBox = m_win->topBar()->sourceSelector();
    const QVector<int> sources = inputSourcesOf(kBenchModel);
    m_win->slot_indexSelected(menuindex::CmdKeepA, QString());
    tuningState sides[2] = {liveTuning(), liveTuning()}; // A, B as each was left
    bool onA = false;
    for (int round = 0; round < kRoundTripSwitches; ++round) {
        for (int e = 0; e < kEditsPerSide; ++e) {
            later(kQuietMs);
            const int ci = int(gen.bounded(kBenchChannels));
            switch (gen.bounded(4)) {
            case 0:
                sourceBox->setCurrentIndex(int(gen.bounded(sourceBox->count())));
                break;
            case 1: {
                // A router cell of whichever source plays: the cell's own road, in whole dB.
                const int source = liveParam()->sys.inSrc;
                const int rows = source <= SrcLowLevel ? 8 : source == SrcPlayer ? 0 : 2;
                if (rows == 0)
                    break;
                const int first = source == SrcBluetooth ? 8 : source == SrcOptical ? 10 : 0;
                m_win->routerWindow()->column(ci)->slot_inLevelChanged(first + int(gen.bounded(rows)),
                                                                       -float(gen.bounded(41)));
                break;
            }
            case 2: {
                const int source = liveParam()->sys.inSrc;
                const int box = source <= SrcLowLevel ? int(gen.bounded(8)) : 8 + int(gen.bounded(4));
                m_win->strip(ci)->slot_cbs_EnableChanged(box, QString(), gen.bounded(2) == 0);
                break;
            }
            default:
                m_win->strip(ci)->slot_level_db(-float(gen.bounded(81)) / 2.0f);
                break;
            }
            endAction();
        }
        QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
        sides[onA ? 0 : 1] = liveTuning();
        key(Qt::Key_B);
        onA = !onA;
        QCOMPARE(m_win->onSideA(), onA);
        const tuningState &wanted = sides[onA ? 0 : 1];
        QVERIFY2(tuningDifferences(liveTuning(), wanted, kBenchChannels).isEmpty(),
                 qPrintable(QStringLiteral("round %1").arg(round)));
        QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
        // Every source's mixer, written out here apart from the engine.
        for (int ci = 0; ci < kBenchChannels; ++ci)
            for (int source : sources)
                for (int i = 0; i < sourceInputCount(source); ++i) {
                    const tvam_outchn &amp = m_amp->image().scene.outchn[ci];
                    const tvam_outchn &side = wanted.param.scene.outchn[ci];
                    QCOMPARE(*inEnableOf(&amp, source, i) > 0, *inEnableOf(&side, source, i) > 0);
                    if (source != SrcPlayer)
                        QCOMPARE(*inLevelOf(&amp, source, i), *inLevelOf(&side, source, i));
                }
    }
    if (onA)
        key(Qt::Key_B);
}

void tst_tuningfaults::abIndicatorShowsTheSide()
{
    QPushButton *indicator = m_win->topBar()->abIndicator();
    QVERIFY(!m_win->abKept());
    QVERIFY(!indicator->isVisible());
    m_win->slot_indexSelected(menuindex::CmdKeepA, QString());
    QVERIFY(indicator->isVisible());
    QCOMPARE(indicator->text(), QStringLiteral("B"));
    QVERIFY(!indicator->isChecked());
    editLevel(8, chn(8).volOut == -6.0f ? -7.0f : -6.0f);

    // A click switches as Ctrl+B does.
    const tuningState b = liveTuning();
    indicator->click();
    QVERIFY(m_win->onSideA());
    QCOMPARE(indicator->text(), QStringLiteral("A"));
    QVERIFY(indicator->isChecked());
    QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
    // Captioned in each language.
    for (int language : {LanguageTables::English, LanguageTables::Chinese, LanguageTables::Russian}) {
        m_win->slot_indexSelected(language == LanguageTables::English   ? menuindex::CmdEnglish
                                  : language == LanguageTables::Chinese ? menuindex::CmdChinese
                                                                        : kRussianEntry,
                                  QString());
        QCOMPARE(indicator->toolTip(), text("ab.tip").arg(QStringLiteral("A")));
    }
    m_win->slot_indexSelected(menuindex::CmdEnglish, QString());
    indicator->click();
    QVERIFY(!m_win->onSideA());
    QCOMPARE(bytesOf(liveTuning()), bytesOf(b));
}

SORVANTI_TEST_MAIN(tst_tuningfaults)
#include "tst_tuningfaults.moc"
