// "Check amplifier" end to end: the real main window on the virtual amplifier, a difference planted
// on the amplifier, found field by field without disturbing the screen, and both ways of making the
// two agree, for a whole-image and a channel-pair amplifier.

#include "ampform.h"
#include "channels/outchn_main.h"
#include "channels/speakernames.h"
#include "dialogs.h"
#include "languagetables.h"
#include "menuindex.h"
#include "presets/mscenesmanager_com.h"
#include "scenes/mscenesmanager.h"
#include "tuningcheck.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/mvolume.h"
#include "widgets/mvolume_knob.h"

#include "demotuning.h"

#include "testfixture.h"
#include "testimages.h"
#include "tuningbench.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <QtTest>

#include <algorithm>
#include <functional>

using namespace tuningbench;

// Changes the amplifier's image and sub-output record; the console holds what it held.
using plantChange = std::function<void(tvam_param &image, tvam_w5param &w5)>;
Q_DECLARE_METATYPE(plantChange)

class tst_tuningcheck : public sorvantiTestCase, protected tuningBench {
    Q_OBJECT
    void initTest() override { benchBeforeTest(); }
    void cleanupTest() override { benchAfterTest(); }
    bool keepsSharedState() const override { return true; }

private slots:
    // The check's progress is read while the amplifier is read: that read takes its real time here.
    void initTestCase() { startBench(true); }
    void cleanupTestCase() { stopBench(); }

    void checkFindsAndMends_data();
    void checkFindsAndMends();
    void checkCompleteness_data();
    void checkCompleteness();
    void checkWithoutAmplifier();
};

void tst_tuningcheck::checkFindsAndMends_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<bool>("take"); // "Take the amplifier's" rather than "Send the screen's values"
    for (bool take : {false, true}) {
        const char *button = take ? "take" : "send";
        QTest::addRow("whole image, %s", button) << int(kPidWholeImage) << take;
        QTest::addRow("channel pairs, %s", button) << int(kPidChannelPairs) << take;
    }
}

void tst_tuningcheck::checkFindsAndMends()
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
    // The channel goes with the speaker position it drives.
    QCOMPARE(level, (QStringList{QStringLiteral("5 (%1)").arg(speakerName(chn(4).channelNameId)),
                                 QStringLiteral("Level"),
                                 QString::number(double(planted)) + QStringLiteral(" dB")}));
    QCOMPARE(table->item(0, 2)->text(),
             QString::number(double(chn(4).volOut), 'g', 6) + QStringLiteral(" dB"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("7 (%1)").arg(speakerName(chn(6).channelNameId)));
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

// One difference planted on the amplifier per kind of field: the check lists exactly its row (a word no
// command sets and no transfer reads lists none), and either button leaves the screen and the
// amplifier, as the console reads it, equal byte for byte.
void tst_tuningcheck::checkCompleteness_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<plantChange>("plant");
    QTest::addColumn<QString>("field"); // the one row's field; empty: no row
    QTest::addColumn<bool>("take");
    const int whole = kPidWholeImage;
    auto row = [](const char *name, int pid, const char *field, plantChange plant) {
        for (bool take : {false, true})
            QTest::addRow("%s, %s", name, take ? "take" : "send")
                << pid << plant << QString::fromUtf8(field) << take;
    };
    auto flip = [](float v, float a, float b) { return v == a ? b : a; };
    row("level", whole, "Level", [=](tvam_param &p, tvam_w5param &) {
        p.scene.outchn[4].volOut = flip(p.scene.outchn[4].volOut, -17, -18);
    });
    row("delay", whole, "Delay", [=](tvam_param &p, tvam_w5param &) {
        p.scene.outchn[3].delay = flip(p.scene.outchn[3].delay, 1.25f, 2.5f);
    });
    row("phase", whole, "Phase", [=](tvam_param &p, tvam_w5param &) {
        p.scene.outchn[2].phase = flip(p.scene.outchn[2].phase, 0, 180);
    });
    row("mute", whole, "Output on", [=](tvam_param &p, tvam_w5param &) {
        p.scene.outchn[1].enable = flip(p.scene.outchn[1].enable, 0, 1);
    });
    row("band", whole, "Band 10", [=](tvam_param &p, tvam_w5param &) {
        p.scene.outchn[6].peq[9].gain = flip(p.scene.outchn[6].peq[9].gain, -4.5f, -4.0f);
    });
    row("crossover", whole, "High-pass", [=](tvam_param &p, tvam_w5param &) {
        p.scene.outchn[0].hpf.enable = flip(p.scene.outchn[0].hpf.enable, 2, 4);
    });
    row("name", whole, "Speaker position", [](tvam_param &p, tvam_w5param &) {
        p.scene.outchn[5].channelNameId = p.scene.outchn[5].channelNameId == 24 ? 23 : 24;
    });
    row("master", whole, "Main level",
        [=](tvam_param &p, tvam_w5param &) { p.sys.vol_output = flip(p.sys.vol_output, -12, -13); });
    row("source", whole, "Input source", [](tvam_param &p, tvam_w5param &) {
        p.sys.inSrc = p.sys.inSrc == SrcBluetooth ? SrcOptical : SrcBluetooth;
    });
    row("another source's mix", whole, "Optical input 2 level", [=](tvam_param &p, tvam_w5param &) {
        float &level = *inLevelOf(&p.scene.outchn[2], SrcOptical, 1);
        level = flip(level, -20, -21);
    });
    row("sub-output", whole, "Sub source", [](tvam_param &, tvam_w5param &w5) {
        w5.subSource = w5.subSource == SrcBluetooth ? SrcOptical : SrcBluetooth;
    });
    // The channel-pair transfer does not carry the scene's reserved word: the console keeps its own.
    row("the channel-pair reserved word", kPidChannelPairs, "",
        [](tvam_param &p, tvam_w5param &) { p.scene.sceneReserved = 0x0BADF00Du; });
}

void tst_tuningcheck::checkCompleteness()
{
    QFETCH(int, pid);
    QFETCH(plantChange, plant);
    QFETCH(QString, field);
    QFETCH(bool, take);
    if (pid != kPidWholeImage) {
        m_amp->setProductId(uint16_t(pid));
        resync();
    }
    // The reserved word is the console's own.
    const uint32_t reserved = 0x5EEDu;
    liveParam()->scene.sceneReserved = reserved;
    tvam_param image = m_amp->image();
    // A whole-image amplifier gives the word with the rest: there it starts equal.
    image.scene.sceneReserved = reserved;
    tvam_w5param w5 = m_amp->w5Param();
    plant(image, w5);
    m_amp->setImage(image);
    m_amp->setW5Param(w5);

    tuningcheck *check = m_win->checkWindow();
    m_win->slot_indexSelected(menuindex::CmdCheck, QString());
    QVERIFY(check->isVisible());
    QTableWidget *table = check->table();
    if (field.isEmpty()) {
        QVERIFY(table->isHidden());
        QVERIFY(!check->noteLabel()->isHidden());
    } else {
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(), field);
        // Whole: the text of every cell is its tooltip too.
        for (int c = 0; c < tuningcheck::kColumns; ++c)
            QCOMPARE(table->item(0, c)->toolTip(), table->item(0, c)->text());
    }
    const tuningState screen = liveTuning();
    if (take)
        m_win->slot_checkTake();
    else
        m_win->slot_checkSend();
    QVERIFY(!check->noteLabel()->isHidden());
    check->close();

    if (!take)
        QCOMPARE(bytesOf(liveTuning()), bytesOf(screen));
    QCOMPARE(liveParam()->scene.sceneReserved, reserved);
    tuningState read;
    QVERIFY(m_win->service()->readTuning(&read));
    QCOMPARE(bytesOf(read), bytesOf(liveTuning()));
    if (pid == kPidWholeImage)
        QCOMPARE(bytesOf(held(*m_amp)), bytesOf(liveTuning()));
    sim::seedDemoTuning(*m_amp);
}

void tst_tuningcheck::checkWithoutAmplifier()
{
    m_amp->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!m_win->topBar()->isSynchronised(), kSyncWaitMs);
    m_win->slot_indexSelected(menuindex::CmdCheck, QString());
    QVERIFY(!m_win->checkWindow()->isVisible());
    QCOMPARE(dialogs::shown().size(), 1);
    QCOMPARE(dialogs::shown().last().text, getLangText(QStringLiteral("check.readFailed")));
}

SORVANTI_TEST_MAIN(tst_tuningcheck)
#include "tst_tuningcheck.moc"
