#include "commpacket.h"
#include "usbapi.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QtTest>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

using sim::Fault;
using sim::VirtualAmp;

class tst_usbapi : public QObject {
    Q_OBJECT
private slots:
    void init();
    void openOrder_data();
    void openOrder();
    void openAndCloseEmitOnce();
    void failedWriteDisconnectsFirst();
    void replies_data();
    void replies();
    void unplugDuringWaitFailsAtOnce();
    void reentrantExchangeIsQueued_data();
    void reentrantExchangeIsQueued();
    void destructionCloses();
};

namespace {

const uint32_t kSlot = 2;
// How long a helper thread waits for the console's request before it acts anyway.
constexpr std::chrono::seconds kRequestLimit(20);

bool exchange(USBAPI &usb, CommPacket *reply, uint32_t code = CmdCode_SceneIndex_Set)
{
    const CommPacket req = buildRequest(code, &kSlot, 4);
    return usb.Com_WriteReadData(&req, kPacketWords, reply);
}

} // namespace

void tst_usbapi::init()
{
    setHidSeam(sim::VirtualHidBus::seam());
}

void tst_usbapi::openOrder_data()
{
    QTest::addColumn<QVector<int>>("present"); // product ids on the bus, in plug order
    QTest::addColumn<int>("opened");
    QTest::addRow("both, 0x0102 plugged first") << QVector<int>{0x0102, 0x0101} << 0x0101;
    QTest::addRow("both, 0x0101 plugged first") << QVector<int>{0x0101, 0x0102} << 0x0101;
    QTest::addRow("only 0x0102") << QVector<int>{0x0102} << 0x0102;
    QTest::addRow("other product") << QVector<int>{0x0103} << 0;
    QTest::addRow("none") << QVector<int>{} << 0;
}

void tst_usbapi::openOrder()
{
    QFETCH(QVector<int>, present);
    QFETCH(int, opened);
    std::vector<std::unique_ptr<VirtualAmp>> amps;
    for (int pid : present)
        amps.push_back(std::make_unique<VirtualAmp>(uint16_t(pid)));
    USBAPI usb;
    QSignalSpy spy(&usb, &USBAPI::UsbHidStatusChanged);
    usb.OpenDevice();
    QCOMPARE(usb.Pid(), opened);
    QCOMPARE(usb.IsConnected(), opened != 0);
    QCOMPARE(spy.count(), opened != 0 ? 1 : 0);
    usb.CloseDevice();
}

void tst_usbapi::openAndCloseEmitOnce()
{
    VirtualAmp amp;
    USBAPI usb;
    QSignalSpy spy(&usb, &USBAPI::UsbHidStatusChanged);
    usb.CloseDevice(); // closed already: nothing
    QCOMPARE(spy.count(), 0);
    usb.OpenDevice();
    usb.OpenDevice(); // open already: nothing
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    usb.CloseDevice();
    usb.CloseDevice();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QCOMPARE(usb.Pid(), 0);
}

void tst_usbapi::failedWriteDisconnectsFirst()
{
    // Declared before the transport: its destructor closes again and must find them alive.
    bool returned = false;
    bool disconnectedBeforeReturn = false;
    VirtualAmp amp;
    USBAPI usb;
    usb.OpenDevice();
    amp.injectFault(Fault::FailedWrite);
    connect(&usb, &USBAPI::UsbHidStatusChanged, this, [&](bool on) {
        if (!on && !returned)
            disconnectedBeforeReturn = true;
    });
    CommPacket reply;
    const bool ok = exchange(usb, &reply);
    returned = true;
    QVERIFY(!ok);
    QVERIFY(disconnectedBeforeReturn);
    QVERIFY(!usb.IsConnected());
    QCOMPARE(amp.requestCount(), 0);

    // The top bar's polling reopens it.
    usb.OpenDevice();
    QVERIFY(exchange(usb, &reply));
}

void tst_usbapi::replies_data()
{
    QTest::addColumn<int>("fault"); // -1: none
    QTest::addColumn<bool>("ok");
    QTest::addRow("normal") << -1 << true;
    QTest::addRow("longer than 64 bytes") << int(Fault::LongReply) << true;
    QTest::addRow("32 bytes") << int(Fault::ShortReply) << false;
    QTest::addRow("no reply within the limit") << int(Fault::NoReply) << false;
}

void tst_usbapi::replies()
{
    QFETCH(int, fault);
    QFETCH(bool, ok);
    VirtualAmp amp;
    amp.setLatencyMs(1);
    USBAPI usb;
    usb.setReplyLimits(300, 300); // the product waits 70 s; nobody here does
    usb.OpenDevice();
    if (fault >= 0)
        amp.injectFault(Fault(fault));
    QSignalSpy spy(&usb, &USBAPI::UsbHidStatusChanged);
    CommPacket reply;
    std::memset(&reply, 0xEE, sizeof(reply));
    QCOMPARE(exchange(usb, &reply), ok);
    if (ok) {
        // Only the first 64 bytes of a long read are the reply.
        QVERIFY(replyPassesChecksum(reply, CmdCode_SceneIndex_Set));
        QCOMPARE(reply.Data[0], kSlot);
    }
    // A missing or short reply leaves the device open.
    QVERIFY(usb.IsConnected());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(amp.image().sys.sceneIndex, fault == int(Fault::NoReply) ? 0 : int(kSlot));
}

void tst_usbapi::unplugDuringWaitFailsAtOnce()
{
    VirtualAmp amp;
    amp.setLatencyMs(10 * 60 * 1000); // the reply would come long after the test's time-out
    USBAPI usb;
    usb.setReplyLimits(10 * 60 * 1000, 10 * 60 * 1000);
    usb.OpenDevice();
    QSignalSpy spy(&usb, &USBAPI::UsbHidStatusChanged);
    // Pull the cable from another thread once the request is on its way, or after a while if it never
    // gets there, so that neither thread can wait for ever.
    std::thread puller([&amp] {
        const auto giveUp = std::chrono::steady_clock::now() + kRequestLimit;
        while (amp.requestCount() == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        amp.unplug();
    });
    CommPacket reply;
    const bool ok = exchange(usb, &reply);
    puller.join();
    QVERIFY(!ok);
    QVERIFY(!usb.IsConnected());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
}

void tst_usbapi::reentrantExchangeIsQueued_data()
{
    QTest::addColumn<int>("fault");   // fault on the queued packet, -1: none
    QTest::addColumn<int>("applied"); // the device's sceneIndex afterwards
    QTest::addRow("delivered") << -1 << 7;
    QTest::addRow("wrong code: dropped, not retried") << int(Fault::WrongCode) << 7;
    QTest::addRow("lost: dropped, not retried") << int(Fault::NoReply) << 2;
}

void tst_usbapi::reentrantExchangeIsQueued()
{
    QFETCH(int, fault);
    QFETCH(int, applied);
    VirtualAmp amp;
    USBAPI usb;
    usb.setReplyLimits(300, 300);
    usb.OpenDevice();
    // While the first exchange is in progress, something starts a second one.
    bool nestedResult = true;
    const uint32_t nestedSlot = 7;
    amp.setRequestObserver([&](const CommPacket &req) {
        if (req.CmdCode != CmdCode_SceneIndex_Set || req.Data[0] != kSlot)
            return;
        amp.setRequestObserver(nullptr);
        if (fault >= 0)
            amp.injectFault(Fault(fault));
        const CommPacket nested = buildRequest(CmdCode_SceneIndex_Set, &nestedSlot, 4);
        CommPacket unused;
        nestedResult = usb.Com_WriteReadData(&nested, kPacketWords, &unused);
    });
    CommPacket reply;
    QVERIFY(exchange(usb, &reply));
    QVERIFY(!nestedResult);
    QCOMPARE(usb.pendingCount(), 1);
    QCOMPARE(amp.requestCount(), 1);
    // The resend timer sends it on its own.
    QTRY_COMPARE_WITH_TIMEOUT(amp.requestCount(), 2, 10000);
    QTRY_COMPARE(usb.pendingCount(), 0);
    QCOMPARE(amp.image().sys.sceneIndex, applied);
    QVERIFY(usb.IsConnected());
}

void tst_usbapi::destructionCloses()
{
    VirtualAmp amp;
    bool closed = false;
    {
        USBAPI usb;
        usb.OpenDevice();
        connect(&usb, &USBAPI::UsbHidStatusChanged, this, [&](bool on) { closed = !on; });
    }
    QVERIFY(closed);
    // The device is free again for the next console.
    USBAPI again;
    again.OpenDevice();
    QVERIFY(again.IsConnected());
}

QTEST_GUILESS_MAIN(tst_usbapi)
#include "tst_usbapi.moc"
