// Block transfers and synchronisation against the virtual amplifier, including every fault it injects.

#include "presets/mscenesmanager_com.h"
#include "servicerig.h"
#include "testfixture.h"

#include <QtTest>

#include <functional>

using sim::Fault;

namespace {

void markDevice(sim::VirtualAmp &amp, int sceneIndex)
{
    tvam_param image = amp.image();
    image.scene = markedScene(-1.0f);
    image.sys.sysReserved[0] = 0xAAAA5555u;
    image.sys.sysReserved[14] = 0x0F0F0F0Fu;
    image.sys.sceneIndex = sceneIndex;
    image.sys.inSrc = SrcBluetooth;
    amp.setImage(image);
    amp.setSlot(sceneIndex, markedScene(-3.0f));
    amp.setSlot(8, markedScene(-7.0f));
}

// One block operation, run against a destination (or source) the test fills with a pattern first, on the
// kind of device that serves it.
struct blockOp {
    const char *name;
    uint16_t pid;
    uint32_t code;   // the chunk code the fault is aimed at
    int faultPacket; // a chunk in the middle of the block
    std::function<bool(dspctrlservice &, QByteArray &)> run;
};

const std::vector<blockOp> &blockOps()
{
    static const std::vector<blockOp> ops = {
        {"RequestAllParam", kPidWholeImage, CmdCode_AllParam_Read, 188,
         [](dspctrlservice &s, QByteArray &b) {
             return s.RequestAllParam(reinterpret_cast<tvam_param *>(b.data()));
         }},
        {"ReadSysParam", kPidChannelPairs, CmdCode_SysParam_Read, 1,
         [](dspctrlservice &s, QByteArray &b) {
             return s.ReadSysParam(reinterpret_cast<tvam_sys *>(b.data()));
         }},
        {"TransferReadScene", kPidWholeImage, CmdCode_FxParam_TransferRead, 186,
         [](dspctrlservice &s, QByteArray &b) {
             return s.SetSceneTransIdx(8) && s.TransferReadScene(reinterpret_cast<tvam_scene *>(b.data()));
         }},
        {"WriteSceneCurr", kPidWholeImage, CmdCode_FxParam_TransferWrite, 186,
         [](dspctrlservice &s, QByteArray &b) {
             return s.SetSceneTransIdx(8) && s.WriteSceneCurr(reinterpret_cast<const tvam_scene *>(b.data()));
         }},
        {"ReadChnPair", kPidChannelPairs, CmdCode_ChnPair_Read, 31,
         [](dspctrlservice &s, QByteArray &b) {
             return s.ReadChnPair(8, 2, reinterpret_cast<tvam_scene *>(b.data()));
         }},
        {"WriteChnPair", kPidChannelPairs, CmdCode_ChnPair_Write, 31,
         [](dspctrlservice &s, QByteArray &b) {
             return s.WriteChnPair(8, 2, reinterpret_cast<tvam_scene *>(b.data()));
         }},
        {"RequestW5Param", kPidWholeImage, CmdCode_W5Param_Read, 1,
         [](dspctrlservice &s, QByteArray &b) {
             return s.RequestW5Param(reinterpret_cast<tvam_w5param *>(b.data()));
         }},
    };
    return ops;
}

int blockSize(uint32_t code)
{
    switch (code) {
    case CmdCode_AllParam_Read:
        return kParamBytes;
    case CmdCode_SysParam_Read:
        return kSysBytes;
    case CmdCode_W5Param_Read:
        return kW5Bytes;
    default:
        return kSceneBytes;
    }
}

enum ExtraFault { SlotEchoMismatch = 100, PairEchoMismatch = 101 };

// The block transfer a nested request interrupts: a whole image, or one channel pair.
constexpr int kOuterSlot = 8, kOuterPair = 1; // a stored preset, not the current one
constexpr int kNestAtChunk = 10;
constexpr int kSyncRow = -1; // a row that nests a whole synchronisation instead of one block operation

// What the console asked, by code and word offset, leaving out the single control commands a nested
// operation may send before its block (those are whole exchanges and never split a chunk).
QVector<QPair<uint32_t, uint32_t>> blockRequests(const sim::VirtualAmp &amp)
{
    QVector<QPair<uint32_t, uint32_t>> out;
    for (const sim::WireRecord &r : amp.wireLog()) {
        CommPacket p;
        std::memcpy(&p, r.bytes.constData(), kPacketBytes);
        if (r.fromConsole && p.CmdCode != CmdCode_SceneIndex_Trans)
            out.append({p.CmdCode, p.Data[0]});
    }
    return out;
}

QVector<QPair<uint32_t, uint32_t>> outerRequests(uint16_t pid)
{
    QVector<QPair<uint32_t, uint32_t>> out;
    const bool whole = pid == kPidWholeImage;
    if (!whole)
        out.append({CmdCode_ChnPair_ReadSel, uint32_t(kOuterSlot)});
    const uint32_t code = whole ? CmdCode_AllParam_Read : CmdCode_ChnPair_Read;
    for (int k = 0; k < chunkCount(whole ? kParamBytes : kChnPairBytes); ++k)
        out.append({code, uint32_t(k * kChunkWords)});
    return out;
}

} // namespace

class tst_dspsync : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void syncLandsImage_data();
    void syncLandsImage();
    void channelPairDeviceWithoutModelFails();
    void failedSubOutputReadKeepsSync();
    void faults_data();
    void faults();
    void blockOperationsSucceed_data();
    void blockOperationsSucceed();
    void pairArgumentsOutOfRange();
    void wholeImageProgress();
    void nestedBlockTransferRefused_data();
    void nestedBlockTransferRefused();
    void presetOperationWaitsForTransfer_data();
    void presetOperationWaitsForTransfer();
    void transfersAskForASmallTimerSlack();
};

void tst_dspsync::syncLandsImage_data()
{
    QTest::addColumn<int>("pid");
    QTest::addRow("whole-image device") << int(kPidWholeImage);
    QTest::addRow("channel-pair device") << int(kPidChannelPairs);
}

void tst_dspsync::syncLandsImage()
{
    QFETCH(int, pid);
    serviceRig rig{uint16_t(pid)};
    markDevice(*rig.amp, 3);
    liveParam()->scene.sceneReserved = 0x12345678u; // what the console held before
    QSignalSpy images(rig.svc.get(), &dspctrlservice::updateSceneParams);
    QSignalSpy sub(rig.svc.get(), &dspctrlservice::updateSubInfo);

    QVERIFY(rig.connectAndSync());
    QCOMPARE(images.count(), 1);
    QCOMPARE(sub.count(), 1);
    QCOMPARE(bytesOf(*liveW5Param()), bytesOf(rig.amp->w5Param()));

    tvam_param expected = rig.amp->image();
    if (pid == kPidChannelPairs) {
        // Channel-pair devices never send sceneReserved: the console keeps what it held.
        expected.scene.sceneReserved = 0x12345678u;
        const RateOfProgress &rate = *rig.svc->rateOfProgress();
        QVERIFY(rate.finished);
        QCOMPARE(rate.done, 12072u);
        QCOMPARE(rate.total, 12072u);
        // Every pair came from the preset slot the device names as current.
        int selections = 0;
        for (const sim::WireRecord &r : rig.amp->wireLog()) {
            CommPacket p;
            std::memcpy(&p, r.bytes.constData(), kPacketBytes);
            if (r.fromConsole && p.CmdCode == CmdCode_ChnPair_ReadSel) {
                QCOMPARE(p.Data[0], 3u);
                QCOMPARE(p.Data[1], uint32_t(selections++));
            }
        }
        QCOMPARE(selections, 6);
        QCOMPARE(rig.amp->requestCount(), 3 + 6 * 64 + 2);
    } else {
        QCOMPARE(rig.amp->requestCount(), 376 + 2);
    }
    QCOMPARE(bytesOf(*liveParam()), bytesOf(expected));
}

void tst_dspsync::channelPairDeviceWithoutModelFails()
{
    serviceRig rig(kPidChannelPairs, 0);
    QSignalSpy images(rig.svc.get(), &dspctrlservice::updateSceneParams);
    QVERIFY(rig.svc->SetUsbConnection(true));
    QVERIFY(!rig.svc->dspSync());
    QCOMPARE(rig.amp->requestCount(), 3);
    QCOMPARE(rig.amp->requestCount(CmdCode_SysParam_Read), 3);
    QCOMPARE(images.count(), 0);
}

void tst_dspsync::failedSubOutputReadKeepsSync()
{
    serviceRig rig;
    const tvam_w5param before = *liveW5Param();
    rig.amp->injectFault(Fault::BadChecksum, 1, CmdCode_W5Param_Read);
    QSignalSpy sub(rig.svc.get(), &dspctrlservice::updateSubInfo);
    QVERIFY(rig.connectAndSync());
    QCOMPARE(sub.count(), 0);
    QCOMPARE(bytesOf(*liveW5Param()), bytesOf(before));
    QCOMPARE(liveParam()->sys.modelId, 0x6A00A331u);
}

void tst_dspsync::faults_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("fault");
    const struct {
        int fault;
        const char *name;
    } faults[] = {{int(Fault::BadChecksum), "bad checksum"},
                  {int(Fault::WrongCode), "wrong code"},
                  {int(Fault::ShortReply), "short reply"},
                  {int(Fault::NoReply), "no reply"},
                  {int(Fault::Unplug), "unplug mid-transfer"}};
    for (int op = 0; op < int(blockOps().size()); ++op) {
        for (const auto &f : faults)
            QTest::addRow("%s, %s", blockOps()[size_t(op)].name, f.name) << op << f.fault;
    }
    for (int op : {4, 5}) {
        QTest::addRow("%s, slot echo mismatch", blockOps()[size_t(op)].name) << op << int(SlotEchoMismatch);
        QTest::addRow("%s, pair echo mismatch", blockOps()[size_t(op)].name) << op << int(PairEchoMismatch);
    }
    QTest::addRow("WriteChnPair, offset echo mismatch") << 5 << int(Fault::WrongOffset);
}

void tst_dspsync::faults()
{
    QFETCH(int, op);
    QFETCH(int, fault);
    const blockOp &o = blockOps()[size_t(op)];
    serviceRig rig{o.pid};
    markDevice(*rig.amp, 0);
    QVERIFY(rig.svc->SetUsbConnection(true));
    if (fault == SlotEchoMismatch || fault == PairEchoMismatch) {
        // The first chunk of a pair block starts with the slot and the pair the device says it moved.
        const int word = fault == SlotEchoMismatch ? 2 : 3;
        rig.amp->setReplyTamper([word, code = o.code](const CommPacket &req, QByteArray &reply) {
            if (req.CmdCode != code || req.Data[0] != 0)
                return;
            CommPacket r;
            std::memcpy(&r, reply.constData(), kPacketBytes);
            r.Data[word] += 1;
            r.Crc = packetChecksum(r);
            reply = QByteArray(reinterpret_cast<const char *>(&r), kPacketBytes);
        });
    } else {
        rig.amp->injectFault(Fault(fault), o.faultPacket, o.code);
    }

    QByteArray buffer(blockSize(o.code), '\xA5');
    if (o.code == CmdCode_FxParam_TransferWrite || o.code == CmdCode_ChnPair_Write)
        buffer = bytesOf(markedScene(-11.0f));
    const QByteArray before = buffer;
    const QByteArray slotBefore = bytesOf(rig.amp->slot(8));
    QVERIFY(!o.run(*rig.svc, buffer));
    QCOMPARE(buffer, before);
    // A transfer cut short never reaches the slot. (A garbled echo is only the reply's fault: the
    // device did store the block, which the console cannot know and so does not claim.)
    if (fault != SlotEchoMismatch && fault != PairEchoMismatch)
        QCOMPARE(bytesOf(rig.amp->slot(8)), slotBefore);
}

void tst_dspsync::blockOperationsSucceed_data()
{
    QTest::addColumn<int>("op");
    for (int op = 0; op < int(blockOps().size()); ++op)
        QTest::addRow("%s", blockOps()[size_t(op)].name) << op;
}

void tst_dspsync::blockOperationsSucceed()
{
    QFETCH(int, op);
    const blockOp &o = blockOps()[size_t(op)];
    serviceRig rig{o.pid};
    markDevice(*rig.amp, 0);
    QVERIFY(rig.svc->SetUsbConnection(true));
    const bool writes = o.code == CmdCode_FxParam_TransferWrite || o.code == CmdCode_ChnPair_Write;
    QByteArray buffer = writes ? bytesOf(markedScene(-11.0f)) : QByteArray(blockSize(o.code), '\xA5');
    QVERIFY(o.run(*rig.svc, buffer));

    const tvam_param image = rig.amp->image();
    const tvam_scene slot8 = rig.amp->slot(8);
    switch (o.code) {
    case CmdCode_AllParam_Read:
        QCOMPARE(buffer, bytesOf(image));
        break;
    case CmdCode_SysParam_Read:
        QCOMPARE(buffer, bytesOf(image.sys));
        break;
    case CmdCode_W5Param_Read:
        QCOMPARE(buffer, bytesOf(rig.amp->w5Param()));
        break;
    case CmdCode_FxParam_TransferRead:
    case CmdCode_FxParam_TransferWrite:
        QCOMPARE(buffer, bytesOf(slot8));
        break;
    default: {
        // A pair lands at channels 4 and 5 and nowhere else.
        QByteArray expected(kSceneBytes, '\xA5');
        if (writes)
            expected = bytesOf(markedScene(-11.0f));
        std::memcpy(expected.data() + 4 * 992, &slot8.outchn[4], 2 * 992);
        QCOMPARE(buffer, expected);
    }
    }
}

void tst_dspsync::pairArgumentsOutOfRange()
{
    serviceRig rig;
    QVERIFY(rig.svc->SetUsbConnection(true));
    tvam_scene scene = markedScene(-2.0f);
    const QByteArray before = bytesOf(scene);
    QVERIFY(!rig.svc->ReadChnPair(10, 0, &scene));
    QVERIFY(!rig.svc->ReadChnPair(0, 6, &scene));
    QVERIFY(!rig.svc->ReadChnPair(-1, 0, &scene));
    QVERIFY(!rig.svc->WriteChnPair(10, 0, &scene));
    QVERIFY(!rig.svc->WriteChnPair(0, 6, &scene));
    QCOMPARE(rig.amp->requestCount(), 0);
    QCOMPARE(bytesOf(scene), before);
}

void tst_dspsync::wholeImageProgress()
{
    serviceRig rig;
    QVERIFY(rig.svc->SetUsbConnection(true));
    QCOMPARE(rig.svc->progress, 33.0f);
    // Halfway through, the bar shows half.
    float seen = -1;
    rig.amp->setRequestObserver([&](const CommPacket &req) {
        if (req.CmdCode == CmdCode_AllParam_Read && req.Data[0] == 188 * 8)
            seen = rig.svc->progress;
    });
    tvam_param image;
    QVERIFY(rig.svc->RequestAllParam(&image));
    QCOMPARE(seen, 188 * 32 / 12004.0f);
    QCOMPARE(rig.svc->progress, 1.0f);
}

void tst_dspsync::nestedBlockTransferRefused_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("pid");
    for (int op = 0; op < int(blockOps().size()); ++op)
        QTest::addRow("%s", blockOps()[size_t(op)].name) << op << int(blockOps()[size_t(op)].pid);
    QTest::addRow("dspSync, whole-image device") << kSyncRow << int(kPidWholeImage);
    QTest::addRow("dspSync, channel-pair device") << kSyncRow << int(kPidChannelPairs);
}

void tst_dspsync::nestedBlockTransferRefused()
{
    QFETCH(int, op);
    QFETCH(int, pid);
    serviceRig rig{uint16_t(pid)};
    markDevice(*rig.amp, 0);
    QVERIFY(rig.svc->SetUsbConnection(true));
    const bool whole = pid == kPidWholeImage;
    const uint32_t outerCode = whole ? CmdCode_AllParam_Read : CmdCode_ChnPair_Read;

    const bool writes = op != kSyncRow && (blockOps()[size_t(op)].code == CmdCode_FxParam_TransferWrite ||
                                           blockOps()[size_t(op)].code == CmdCode_ChnPair_Write);
    QByteArray buffer = writes
                            ? bytesOf(markedScene(-11.0f))
                            : QByteArray(op == kSyncRow ? 0 : blockSize(blockOps()[size_t(op)].code), '\xA5');
    const QByteArray bufferBefore = buffer;
    const QByteArray slotBefore = bytesOf(rig.amp->slot(8));
    const auto runNested = [&] {
        return op == kSyncRow ? rig.svc->dspSync() : blockOps()[size_t(op)].run(*rig.svc, buffer);
    };
    QSignalSpy images(rig.svc.get(), &dspctrlservice::updateSceneParams);

    // A click or a timer handled in one of the outer transfer's chunk pauses asks for another transfer.
    bool outerDone = false;
    bool nestedRan = false;
    bool nestedDuringOuter = false;
    bool nestedResult = true;
    rig.amp->setRequestObserver([&](const CommPacket &req) {
        if (req.CmdCode != outerCode || req.Data[0] != uint32_t(kNestAtChunk * kChunkWords) || nestedRan)
            return;
        nestedRan = true;
        QTimer::singleShot(0, rig.svc.get(), [&] {
            nestedDuringOuter = !outerDone;
            nestedResult = runNested();
        });
    });
    rig.svc->rateOfProgress()->start(kChnPairBytes);
    tvam_param outer;
    std::memset(&outer, 0, sizeof(outer));
    const bool outerOk =
        whole ? rig.svc->RequestAllParam(&outer) : rig.svc->ReadChnPair(kOuterSlot, kOuterPair, &outer.scene);
    outerDone = true;
    rig.amp->setRequestObserver({});

    QVERIFY(nestedRan);
    QVERIFY(nestedDuringOuter);
    QVERIFY(!nestedResult);
    // The outer transfer went through whole, and not one chunk of anything else came between its chunks.
    QVERIFY(outerOk);
    QCOMPARE(blockRequests(*rig.amp), outerRequests(uint16_t(pid)));
    if (whole) {
        QCOMPARE(bytesOf(outer), bytesOf(rig.amp->image()));
    } else {
        const tvam_scene slot = rig.amp->slot(kOuterSlot);
        QCOMPARE(bytesOf(outer.scene.outchn[2 * kOuterPair]), bytesOf(slot.outchn[2 * kOuterPair]));
        QCOMPARE(bytesOf(outer.scene.outchn[2 * kOuterPair + 1]), bytesOf(slot.outchn[2 * kOuterPair + 1]));
        // Its byte count is its own: the refused one started no count of its own.
        QCOMPARE(rig.svc->rateOfProgress()->done, uint32_t(kChnPairBytes));
        QVERIFY(rig.svc->rateOfProgress()->finished);
    }
    // The refused one touched nothing it would have read or written, and announced nothing.
    QCOMPARE(buffer, bufferBefore);
    QCOMPARE(bytesOf(rig.amp->slot(8)), slotBefore);
    QCOMPARE(images.count(), 0);

    // Once the outer one has ended, the same request goes through.
    QVERIFY(!rig.svc->blockTransferRunning());
    QVERIFY(runNested());
}

SORVANTI_TEST_MAIN(tst_dspsync)
void tst_dspsync::presetOperationWaitsForTransfer_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("operation");
    for (int pid : {int(kPidWholeImage), int(kPidChannelPairs)}) {
        const char *device = pid == kPidWholeImage ? "whole-image device" : "channel-pair device";
        QTest::addRow("recall, %s", device) << pid << 0;
        QTest::addRow("read, %s", device) << pid << 1;
        QTest::addRow("write, %s", device) << pid << 2;
        QTest::addRow("delete, %s", device) << pid << 3;
    }
}

void tst_dspsync::presetOperationWaitsForTransfer()
{
    QFETCH(int, pid);
    QFETCH(int, operation);
    serviceRig rig{uint16_t(pid)};
    markDevice(*rig.amp, 0);
    QVERIFY(rig.svc->SetUsbConnection(true));
    mScenesManager_com presets;
    tvam_scene scene = markedScene(-12.0f);
    const auto run = [&] {
        switch (operation) {
        case 0:
            return presets.RecallPreset(kOuterSlot);
        case 1:
            return presets.ReadPresetToBuffer(kOuterSlot);
        case 2:
            return presets.WritePreset(kOuterSlot, &scene);
        default:
            return presets.DeletePreset(kOuterSlot);
        }
    };

    // The scene window's button, handled in a chunk pause of a running block transfer.
    const bool whole = pid == kPidWholeImage;
    const uint32_t outerCode = whole ? CmdCode_AllParam_Read : CmdCode_ChnPair_Read;
    bool nestedRan = false;
    bool nestedResult = true;
    rig.amp->setRequestObserver([&](const CommPacket &req) {
        if (req.CmdCode != outerCode || req.Data[0] != uint32_t(kNestAtChunk * kChunkWords) || nestedRan)
            return;
        nestedRan = true;
        QTimer::singleShot(0, rig.svc.get(), [&] { nestedResult = run(); });
    });
    rig.svc->rateOfProgress()->start(kChnPairBytes);
    tvam_param outer;
    const bool outerOk =
        whole ? rig.svc->RequestAllParam(&outer) : rig.svc->ReadChnPair(kOuterSlot, kOuterPair, &outer.scene);
    rig.amp->setRequestObserver({});

    QVERIFY(nestedRan);
    QVERIFY(!nestedResult);
    QVERIFY(outerOk);
    // Nothing of the preset operation reached the amplifier, and the transfer's byte count is its own.
    QVector<uint32_t> codes;
    for (const sim::WireRecord &r : rig.amp->wireLog()) {
        CommPacket p;
        std::memcpy(&p, r.bytes.constData(), kPacketBytes);
        if (r.fromConsole && p.CmdCode != outerCode && p.CmdCode != CmdCode_ChnPair_ReadSel)
            codes.append(p.CmdCode);
    }
    QCOMPARE(codes, QVector<uint32_t>());
    if (!whole)
        QCOMPARE(rig.svc->rateOfProgress()->done, uint32_t(kChnPairBytes));

    // Once the transfer has ended, the same operation goes through.
    QVERIFY(run());
}

void tst_dspsync::transfersAskForASmallTimerSlack()
{
#ifndef Q_OS_LINUX
    QSKIP("the timer slack is a Linux setting");
#endif
    // Every request of a synchronisation goes out while its thread's timers wake close to their
    // deadlines; afterwards the thread has its own slack again, so the idle console's timers can merge.
    serviceRig rig;
    const unsigned long before = precisewait::transferSlack::current();
    QVERIFY(before != precisewait::transferSlack::kTransferSlackNs);
    QVector<unsigned long> during;
    rig.amp->setRequestObserver(
        [&](const CommPacket &) { during.append(precisewait::transferSlack::current()); });
    QVERIFY(rig.connectAndSync());
    QCOMPARE(during.size(), 376 + 2);
    QCOMPARE(during.count(precisewait::transferSlack::kTransferSlackNs), during.size());
    QCOMPARE(precisewait::transferSlack::current(), before);
}

#include "tst_dspsync.moc"
