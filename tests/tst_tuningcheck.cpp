// "Check amplifier" end to end: the real main window on the virtual amplifier, a difference planted
// on the amplifier, found field by field without disturbing the screen, and both ways of making the
// two agree, for a whole-image and a channel-pair amplifier.

#include "ampform.h"
#include "channels/outchn_main.h"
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

using namespace tuningbench;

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
