// The control service's commands and primitives against the virtual amplifier.

#include "servicerig.h"
#include "testfixture.h"
#include "widgets/dspprogressbar.h"

#include <QtTest>

#include <functional>

using sim::Fault;

namespace {

// Ties one command code to the call that should produce it. parameterCommands runs the same
// callable twice, before and after a synchronisation, so an edit has to assign fixed values: the
// synchronisation overwrites the live image in between, and the second run must set everything up
// again.
struct paramCase {
    const char *name;
    // Two cases may share a code: SubSource and SubGain both expect CmdCode_SubInfo.
    uint32_t code;
    // Returns the service's own verdict, so false means the command was refused or failed, not
    // that the edit went wrong.
    std::function<bool(dspctrlservice &, tvam_param &)> editAndSend;
};

// Every parameter command, each preceded by the edit an editor would make in the live image.
const std::vector<paramCase> &paramCases()
{
    // Built once and kept for the whole run, so the reference parameterCommands takes into the
    // list stays valid.
    static const std::vector<paramCase> cases = {
        {"MainVolume", CmdCode_MainVolume,
         [](dspctrlservice &s, tvam_param &p) {
             p.sys.vol_output = -31.5f;
             p.sys.on_output = 0.0f;
             return s.SendMainVolume();
         }},
        {"OutChnVol", CmdCode_OutChnVol,
         [](dspctrlservice &s, tvam_param &p) {
             // Three fields change but one SenOutChnVol call follows; the byte comparison in
             // parameterCommands fails unless that single request carries volume, delay and phase
             // together.
             p.scene.outchn[9].volOut = -12.0f;
             p.scene.outchn[9].delay = 4.25f;
             p.scene.outchn[9].phase = 180.0f;
             return s.SenOutChnVol(9);
         }},
        {"InEnables", CmdCode_InEnables,
         [](dspctrlservice &s, tvam_param &p) {
             *inEnableOf(&p.scene.outchn[1], p.sys.inSrc, 5) = 1.0f;
             return s.SendInEnables(1);
         }},
        {"InLevel", CmdCode_InLevel,
         [](dspctrlservice &s, tvam_param &p) {
             *inLevelOf(&p.scene.outchn[2], p.sys.inSrc, 4) = -9.0f;
             return s.SendInLevel(2, 4);
         }},
        {"PeqBand", CmdCode_PeqBand,
         [](dspctrlservice &s, tvam_param &p) {
             // Band 30 is the last valid one, since channelIndexesOutOfRange sees 31 refused. The
             // whole band is replaced, so every field of it has to arrive.
             p.scene.outchn[3].peq[30] = paramfilter{0.0f, 17000.0f, 4.5f, 0.8f, 0.0f};
             return s.SendPeqBand(3, 30);
         }},
        {"Hpf", CmdCode_Hpf,
         [](dspctrlservice &s, tvam_param &p) {
             p.scene.outchn[4].hpf.freq = 125.0f;
             p.scene.outchn[4].hpf.enable = 8.0f;
             return s.SendHpf(4, kFilterHpf);
         }},
        {"Lpf", CmdCode_Lpf,
         [](dspctrlservice &s, tvam_param &p) {
             p.scene.outchn[4].lpf.freq = 80.0f;
             return s.SendLpf(4, kFilterLpf);
         }},
        {"InSource", CmdCode_InSource,
         [](dspctrlservice &s, tvam_param &p) {
             p.sys.inSrc = SrcOptical;
             return s.SendInSource();
         }},
        {"ChannelNameId", CmdCode_ChannelNameId,
         [](dspctrlservice &s, tvam_param &p) {
             p.scene.outchn[0].channelNameId = 17;
             return s.SendChannelNameId(0);
         }},
        {"RestoreFinish", CmdCode_Restore_Finish,
         [](dspctrlservice &s, tvam_param &) { return s.RestoreFinish(); }},
        {"SubSource", CmdCode_SubInfo, [](dspctrlservice &s, tvam_param &) { return s.SendSubSource(4); }},
        {"SubGain", CmdCode_SubInfo,
         [](dspctrlservice &s, tvam_param &) { return s.SendSubGain(0.3f, false); }},
    };
    return cases;
}

} // namespace

class tst_dspctrlservice : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void parameterCommands_data();
    void parameterCommands();
    void channelIndexesOutOfRange();
    void subOutputRules();
    void checksumMattersOnlyForControlCommands_data();
    void checksumMattersOnlyForControlCommands();
    void requestCmdDataFailures_data();
    void requestCmdDataFailures();
    void requestCmdDataCopiesReply();
    void presetCommandsReachDevice();
    void connectionOperations();
    void oneProgramService();
    void barFraction_data();
    void barFraction();
    void barPainting();
    void waitMsKeepsEventsRunning();
    void waitUntilEndsNoEarlier_data();
    void waitUntilEndsNoEarlier();
};

// Each row carries only a position in paramCases(); the test looks the case up again, and the
// callable never has to pass through a QTest column.
void tst_dspctrlservice::parameterCommands_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(paramCases().size()); ++i)
        QTest::addRow("%s", paramCases()[size_t(i)].name) << i;
}

// Runs one case on a connected service twice. Without a synchronised image the send must fail and
// leave the wire empty; after dspSync it must succeed with exactly one request, and both sides
// must then hold identical bytes.
void tst_dspctrlservice::parameterCommands()
{
    QFETCH(int, index);
    const paramCase &c = paramCases()[size_t(index)];
    serviceRig rig;
    QVERIFY(rig.svc->SetUsbConnection(true));

    // Before the image has come from a device, nothing goes out.
    QVERIFY(!c.editAndSend(*rig.svc, *liveParam()));
    QCOMPARE(rig.amp->requestCount(), 0);

    QVERIFY(rig.svc->dspSync());
    // The synchronisation has just put hundreds of requests in the log; they have to go, or the
    // count of one below could not hold.
    rig.amp->clearWireLog();
    QVERIFY(c.editAndSend(*rig.svc, *liveParam()));
    QCOMPARE(rig.amp->requestCount(), 1);
    // Together with the total of one above, this proves that no other command travelled along.
    QCOMPARE(rig.amp->requestCount(c.code), 1);
    // The device now holds what the console holds.
    QCOMPARE(bytesOf(rig.amp->image()), bytesOf(*liveParam()));
    // The sub output settings live in this separate record, so the image comparison alone would
    // miss a lost SubSource or SubGain. For the other commands it shows that the record was left
    // alone.
    QCOMPARE(bytesOf(rig.amp->w5Param()), bytesOf(*liveW5Param()));
}

// Channels run from 0 to 11 and bands from 0 to 30, so 12 and 31 are the first values past the
// end. Refusal must come before anything is sent, hence the count of zero after five calls.
void tst_dspctrlservice::channelIndexesOutOfRange()
{
    serviceRig rig;
    QVERIFY(rig.connectAndSync());
    rig.amp->clearWireLog();
    QVERIFY(!rig.svc->SenOutChnVol(12));
    QVERIFY(!rig.svc->SenOutChnVol(-1));
    QVERIFY(!rig.svc->SendPeqBand(0, 31));
    QVERIFY(!rig.svc->SendHpf(12, kFilterHpf));
    QVERIFY(!rig.svc->SendInLevel(-3, 0));
    QCOMPARE(rig.amp->requestCount(), 0);
}

// Walks through three rules in order: a source out of range changes nothing, a gain out of range
// is clamped and still sent, and a record without a valid tag and presence mark is updated locally
// while the call returns false.
void tst_dspctrlservice::subOutputRules()
{
    serviceRig rig;
    QVERIFY(rig.connectAndSync());
    // A reference to the live record itself, so the assignments to tag and present further down
    // change what the service sees.
    tvam_w5param &w5 = *liveW5Param();
    QCOMPARE(w5.tag, kW5Tag);
    rig.amp->clearWireLog();

    QVERIFY(!rig.svc->SendSubSource(5));
    QVERIFY(!rig.svc->SendSubSource(-1));
    // The synchronisation made both copies equal, so equality here shows that neither refused
    // value was stored.
    QCOMPARE(w5.subSource, rig.amp->w5Param().subSource);
    QCOMPARE(rig.amp->requestCount(), 0);

    // Gain is limited to 0..1: 1.7 becomes 1.0 and, below, -0.5 becomes 0.0. The on flag is stored
    // as a float, 1.0 or 0.0.
    QVERIFY(rig.svc->SendSubGain(1.7f, true));
    QCOMPARE(w5.subGain, 1.0f);
    QCOMPARE(w5.subOn, 1.0f);
    QVERIFY(rig.svc->SendSubGain(-0.5f, false));
    QCOMPARE(w5.subGain, 0.0f);
    QCOMPARE(w5.subOn, 0.0f);
    QCOMPARE(rig.amp->requestCount(CmdCode_SubInfo), 2);

    // A record the device did not vouch for is kept up to date but never sent.
    w5.tag = 0x12345678;
    QVERIFY(!rig.svc->SendSubSource(3));
    QVERIFY(!rig.svc->SendSubGain(0.6f, true));
    QCOMPARE(w5.subSource, 3);
    QCOMPARE(w5.subGain, 0.6f);
    // The tag is made valid again first, so that the cleared present field is the only reason left
    // for the next refusal.
    w5.tag = kW5Tag;
    w5.present = 0;
    QVERIFY(!rig.svc->SendSubSource(1));
    QCOMPARE(w5.subSource, 1);
    // Still the two gain commands from above; the three later calls changed the record but sent
    // nothing.
    QCOMPARE(rig.amp->requestCount(CmdCode_SubInfo), 2);
}

// paramOk is the result expected from a parameter command, ctrlOk from a control command. Only the
// bad checksum row tells them apart; a wrong code, zeros or a short reply fail both.
void tst_dspctrlservice::checksumMattersOnlyForControlCommands_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("paramOk");
    QTest::addColumn<bool>("ctrlOk");
    QTest::addRow("bad checksum") << int(Fault::BadChecksum) << true << false;
    QTest::addRow("wrong code") << int(Fault::WrongCode) << false << false;
    QTest::addRow("all-zero reply") << int(Fault::ZeroReply) << false << false;
    QTest::addRow("short reply") << int(Fault::ShortReply) << false << false;
}

void tst_dspctrlservice::checksumMattersOnlyForControlCommands()
{
    QFETCH(int, fault);
    QFETCH(bool, paramOk);
    QFETCH(bool, ctrlOk);
    serviceRig rig;
    QVERIFY(rig.connectAndSync());
    // Both commands below have to meet the fault: the wrong code row, for one, expects two
    // failures from this single injection.
    rig.amp->injectFault(Fault(fault), 0, 0, 2);
    QCOMPARE(rig.svc->SendPeqBand(0, 0), paramOk);
    QCOMPARE(rig.svc->SetSceneIndex(2), ctrlOk);
}

// The texts must match the service's debug output letter for letter, including its spelling,
// because ignoreMessage looks for the exact string.
void tst_dspctrlservice::requestCmdDataFailures_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    QTest::addRow("bad checksum") << int(Fault::BadChecksum) << "crc error";
    // The expected code is the poll code with bit 0x100 flipped, which is how the virtual
    // amplifier garbles it, printed in upper-case hex.
    QTest::addRow("wrong code") << int(Fault::WrongCode)
                                << QString::asprintf("RequestCmdData-> CmdCode err: commRecv.CmdCode=%X",
                                                     CmdCode_Poll ^ 0x100u);
    QTest::addRow("no reply") << int(Fault::NoReply) << "wirteReadDataError!";
}

void tst_dspctrlservice::requestCmdDataFailures()
{
    QFETCH(int, fault);
    QFETCH(QString, message);
    serviceRig rig;
    QVERIFY(rig.svc->SetUsbConnection(true));
    rig.amp->injectFault(Fault(fault));
    uint8_t status[dspctrlservice::kPollStatusBytes];
    // A recognisable pattern, so that a failed request which still wrote to the caller's buffer
    // shows up in the last check.
    std::memset(status, 0xAB, sizeof(status));
    // Both messages have to be announced before the call. QTest also fails the test if an
    // announced message never appears, so these lines check the logging as well as silence it.
    QTest::ignoreMessage(QtDebugMsg, message.toUtf8().constData());
    QTest::ignoreMessage(QtDebugMsg, "RequestCmdData-> recv 0");
    QVERIFY(!rig.svc->RequestCmdData(CmdCode_Poll, status, sizeof(status)));
    QCOMPARE(status[0], uint8_t(0xAB));
}

void tst_dspctrlservice::requestCmdDataCopiesReply()
{
    serviceRig rig;
    QVERIFY(rig.svc->SetUsbConnection(true));
    QVERIFY(rig.svc->PollStatus());
    uint32_t firstWord;
    std::memcpy(&firstWord, g_pollStatus, 4);
    QCOMPARE(firstWord, 1u); // the device's poll counter
    const iap_appinfo info{kIapKindAmplifier, 0, 100, 0, {0, 0, 0}};
    uint8_t back[28];
    // The same 28 bytes are expected back, which covers the payload on its way out and the reply
    // on its way in.
    QVERIFY(rig.svc->RequestCmdDataEx(kIapAmplifier.CmdCode_Iap_Reset, &info, 28, back, 28));
    QCOMPARE(QByteArray(reinterpret_cast<char *>(back), 28), bytesOf(info));
}

// These commands need only an open connection, not a synchronised image. Each of the five sends
// exactly one request, which the final count confirms.
void tst_dspctrlservice::presetCommandsReachDevice()
{
    serviceRig rig;
    QVERIFY(rig.svc->SetUsbConnection(true));
    // Fills slot 4 first, so that the recall and the delete below have a stored preset to work on.
    rig.amp->setSlot(4, rig.amp->image().scene);
    QVERIFY(rig.svc->SetSceneIndex(3));
    QCOMPARE(rig.amp->image().sys.sceneIndex, 3);
    QVERIFY(rig.svc->RecallSceneIdx(4));
    QCOMPARE(rig.amp->image().sys.sceneIndex, 4);
    QVERIFY(rig.svc->DeleteSceneIdx(4));
    QCOMPARE(rig.amp->image().sys.sceneMask & (1u << 4), 0u);
    QVERIFY(rig.svc->SetSceneTransIdx(7));
    QVERIFY(rig.svc->FactoryRestore());
    QCOMPARE(rig.amp->requestCount(), 5);
}

void tst_dspctrlservice::connectionOperations()
{
    serviceRig rig;
    // Created before the first connection, so the count covers every status change: 1 after
    // ConnectUsb, 2 after disconnecting, 3 after reconnecting, and 4 once CloseUsb and the refresh
    // after it are done.
    QSignalSpy spy(rig.svc.get(), &dspctrlservice::usbstatuschanged);
    QVERIFY(!rig.svc->LastUsbStatus());
    QVERIFY(rig.svc->ConnectUsb());
    QCOMPARE(spy.count(), 1);
    QVERIFY(rig.svc->LastUsbStatus());
    QCOMPARE(rig.svc->UsbPid(), int(kPidWholeImage));
    // Opening alone does not mark the service connected: synchronisation waits for a status refresh.
    QVERIFY(!rig.svc->dspSync());
    QVERIFY(rig.svc->RefreshUsbStatus());
    QVERIFY(rig.svc->dspSync());

    // The return value is the resulting connection state, not success, so a disconnection that
    // worked yields false.
    QVERIFY(!rig.svc->SetUsbConnection(false));
    QCOMPARE(spy.count(), 2);
    QVERIFY(!rig.svc->LastUsbStatus());
    QCOMPARE(rig.svc->UsbPid(), 0);
    QVERIFY(rig.svc->SetUsbConnection(true));
    rig.svc->CloseUsb();
    QVERIFY(!rig.svc->RefreshUsbStatus());
    QCOMPARE(spy.count(), 4);
}

// The scopes set the lifetimes: the rig's service is the first one made and holds the program's
// place, the second lives and dies inside it, and the last is made after both are gone.
void tst_dspctrlservice::oneProgramService()
{
    QCOMPARE(dspctrl(), nullptr);
    {
        serviceRig rig;
        QCOMPARE(dspctrl(), rig.svc.get());
        {
            // A second service talks to the amplifier on its own but never takes the program's place.
            dspctrlservice second;
            QCOMPARE(dspctrl(), rig.svc.get());
            QVERIFY(second.SetUsbConnection(true));
            QVERIFY(second.dspSync());
            QCOMPARE(dspctrl(), rig.svc.get());
        }
        // Its end leaves the program's service where it was.
        QCOMPARE(dspctrl(), rig.svc.get());
        QVERIFY(dspctrl()->SetUsbConnection(true));
    }
    // Never a destroyed one; the next service made becomes the program's.
    QCOMPARE(dspctrl(), nullptr);
    dspctrlservice next;
    QCOMPARE(dspctrl(), &next);
}

// Pid 0x0101 takes its fraction from progress, limited to 1, and 0x0102 from done / total, for
// example 3018 / 12072 = 0.25. The 0.9 in several channel-pair rows is a decoy that must not show
// through.
void tst_dspctrlservice::barFraction_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<float>("progress");
    QTest::addColumn<uint>("done");
    QTest::addColumn<uint>("total");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<float>("fraction");
    QTest::addRow("whole image, halfway") << 0x0101 << 0.5f << 0u << 0u << false << 0.5f;
    QTest::addRow("whole image, at start-up") << 0x0101 << 33.0f << 0u << 0u << false << 1.0f;
    QTest::addRow("channel pairs, a quarter") << 0x0102 << 0.9f << 3018u << 12072u << false << 0.25f;
    QTest::addRow("channel pairs, nothing yet") << 0x0102 << 0.9f << 0u << 12072u << false << 0.0f;
    // Finished outranks the division: one byte counted gives a full bar, not 1 / 12072.
    QTest::addRow("channel pairs, finished") << 0x0102 << 0.0f << 1u << 12072u << true << 1.0f;
    // With a total of zero the answer is an empty bar, not a division by zero.
    QTest::addRow("channel pairs, after a failure") << 0x0102 << 0.0f << 0u << 0u << false << 0.0f;
    // The counter starts out finished with nothing counted: that is no transfer yet, not a full bar.
    QTest::addRow("channel pairs, before any transfer") << 0x0102 << 0.9f << 0u << 0u << true << 0.0f;
    QTest::addRow("channel pairs, finished, nothing counted")
        << 0x0102 << 0.9f << 0u << 12072u << true << 0.0f;
}

void tst_dspctrlservice::barFraction()
{
    QFETCH(int, pid);
    QFETCH(float, progress);
    QFETCH(uint, done);
    QFETCH(uint, total);
    QFETCH(bool, finished);
    QFETCH(float, fraction);
    serviceRig rig{uint16_t(pid)};
    // The service learns the pid from the connection, and the pid decides which of the two sources
    // barFraction reads.
    QVERIFY(rig.svc->SetUsbConnection(true));
    rig.svc->progress = progress;
    rig.svc->rateOfProgress()->done = done;
    rig.svc->rateOfProgress()->total = total;
    rig.svc->rateOfProgress()->finished = finished;
    QCOMPARE(rig.svc->barFraction(), fraction);
}

void tst_dspctrlservice::barPainting()
{
    serviceRig rig;
    QVERIFY(rig.svc->SetUsbConnection(true));
    dspprogressbar bar(rig.svc.get());
    bar.resize(200, 6);
    QSignalSpy changed(rig.svc.get(), &dspctrlservice::progressChanged);
    // A plain field write emits nothing by itself; the wait below runs the event loop until the
    // service's tick compares and announces the value.
    rig.svc->progress = 0.5f;
    // The service notices the change on its tick and tells the bar, which draws it.
    QVERIFY(changed.wait(2000));
    QCOMPARE(changed.last().at(0).toFloat(), 0.5f);
    QCOMPARE(bar.fraction(), 0.5f);
    // grab() renders the widget into a pixmap without it ever being shown.
    const QImage img = bar.grab().toImage();
    const QColor outline(0, 127, 255);
    QCOMPARE(img.pixelColor(0, 0), outline);
    QCOMPARE(img.pixelColor(199, 5), outline);
    // Filled up to 99 pixels (w * f - 1), translucent blue over the background; empty beyond.
    QVERIFY(img.pixelColor(90, 2).blue() > img.pixelColor(90, 2).red() + 100);
    // Pixel 90 lies inside the filled part and 150 beyond its end at 99, so the two must differ.
    QVERIFY(img.pixelColor(150, 2) != img.pixelColor(90, 2));
}

void tst_dspctrlservice::waitMsKeepsEventsRunning()
{
    // Events run during the pause, and the pause outlasts a timer due before its end: a timer can
    // never fire early, so the second flag proves the wait was long enough.
    bool soon = false;
    bool nearEnd = false;
    QTimer::singleShot(0, this, [&] { soon = true; });
    // Due 5 ms before the pause ends. It is a precise timer because Qt lets coarse ones stray by
    // about 5 percent.
    QTimer::singleShot(15, Qt::PreciseTimer, this, [&] { nearEnd = true; });
    dspctrlservice::WaitMs(20);
    QVERIFY(soon);
    QVERIFY(nearEnd);
}

// Times are in microseconds from now; the negative one puts the deadline in the past, where no
// waiting is left to do.
void tst_dspctrlservice::waitUntilEndsNoEarlier_data()
{
    QTest::addColumn<int>("us");
    QTest::addRow("passed already") << -5000;
    QTest::addRow("a fraction of a millisecond") << 300;
    QTest::addRow("one chunk pause") << 1000;
    QTest::addRow("just past the last stretch") << 2500;
    QTest::addRow("long enough for the event loop") << 30000;
}

void tst_dspctrlservice::waitUntilEndsNoEarlier()
{
    // Whatever its length, a pause first lets the waiting events through and never ends before its
    // deadline, however the event loop and the last sleep share it.
    QFETCH(int, us);
    bool ran = false;
    QTimer::singleShot(0, this, [&] { ran = true; });
    // Built from the same clock that the check reads afterwards, so the two times can be compared
    // directly.
    const auto deadline = precisewait::clock::now() + std::chrono::microseconds(us);
    dspctrlservice::WaitUntil(deadline);
    QVERIFY(precisewait::clock::now() >= deadline);
    // Holds for the -5000 row too: even an expired deadline must not skip the round of event
    // handling.
    QVERIFY(ran);
}

SORVANTI_TEST_MAIN(tst_dspctrlservice)
#include "tst_dspctrlservice.moc"
