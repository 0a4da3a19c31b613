#include "testfixture.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/usbapi.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

using sim::Fault;
using sim::VirtualAmp;

class tst_usbapi : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void openOrder_data();
    void openOrder();
    void openAndCloseEmitOnce();
    void failedWriteDisconnectsFirst();
    void replies_data();
    void replies();
    void unplugDuringWaitFailsAtOnce();
    void reentrantExchangeIsQueued_data();
    void reentrantExchangeIsQueued();
    void lateRepliesAnswerNothing_data();
    void lateRepliesAnswerNothing();
    void destructionCloses();
};

namespace {

const uint32_t kSlot = 2;
// How long a helper thread waits for the console's request before it acts anyway.
constexpr std::chrono::seconds kRequestLimit(20);

bool exchange(USBAPI &usb, CommPacket *reply, uint32_t code = CmdCode_SceneIndex_Set, uint32_t slot = kSlot)
{
    const CommPacket req = buildRequest(code, &slot, 4);
    return usb.Com_WriteReadData(&req, kPacketWords, reply);
}

// The host's input-report queue between the virtual amplifier and the transport. A reply that comes
// after its exchange has given up stays there, as it does in the operating system's buffer, until
// someone reads it.
struct hostQueue {
    static hidseam table;
    static hid_device *device;
    static std::deque<QByteArray> waiting;

    static void install()
    {
        table = *sim::VirtualHidBus::seam();
        table.hid_open = open;
        table.hid_read_timeout = read;
        device = nullptr;
        waiting.clear();
        setHidSeam(&table);
    }
    static hid_device *open(unsigned short vid, unsigned short pid, const wchar_t *serial)
    {
        hid_device *dev = sim::VirtualHidBus::seam()->hid_open(vid, pid, serial);
        if (dev)
            device = dev;
        return dev;
    }
    static int read(hid_device *dev, unsigned char *data, size_t length, int ms)
    {
        if (waiting.empty())
            return sim::VirtualHidBus::seam()->hid_read_timeout(dev, data, length, ms);
        const QByteArray r = waiting.front();
        waiting.pop_front();
        const size_t n = std::min(length, size_t(r.size()));
        std::memcpy(data, r.constData(), n);
        return int(n);
    }
    // Lets `count` reports reach the host while nobody reads: waits for each in the device's own timed
    // read, up to `limitMs` apiece.
    static bool arrive(int count, int limitMs)
    {
        for (int i = 0; i < count; ++i) {
            unsigned char buf[kPacketBytes];
            const int n = sim::VirtualHidBus::seam()->hid_read_timeout(device, buf, sizeof(buf), limitMs);
            if (n <= 0)
                return false;
            waiting.emplace_back(reinterpret_cast<const char *>(buf), n);
        }
        return true;
    }
};
hidseam hostQueue::table;
hid_device *hostQueue::device = nullptr;
std::deque<QByteArray> hostQueue::waiting;

} // namespace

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

void tst_usbapi::lateRepliesAnswerNothing_data()
{
    QTest::addColumn<int>("late"); // exchanges that gave up before their reply came
    QTest::addRow("one late reply") << 1;
    QTest::addRow("two late replies") << 2;
}

void tst_usbapi::lateRepliesAnswerNothing()
{
    QFETCH(int, late);
    hostQueue::install();
    VirtualAmp amp;
    USBAPI usb;
    usb.OpenDevice();
    QVERIFY(usb.IsConnected());
    // Far later than the transport waits, so no slow moment of the machine lets one be in time.
    amp.setLatencyMs(1000);
    usb.setReplyLimits(20, 20);
    for (int i = 0; i < late; ++i) {
        CommPacket reply;
        QVERIFY(!exchange(usb, &reply, CmdCode_SceneIndex_Set, uint32_t(5 + i)));
    }
    QVERIFY(hostQueue::arrive(late, 10000));
    QCOMPARE(int(hostQueue::waiting.size()), late);

    amp.setLatencyMs(0);
    usb.setReplyLimits(2000, 2000);
    QTest::ignoreMessage(
        QtDebugMsg, qPrintable(QStringLiteral("dropped %1 late replies before the next request").arg(late)));
    // From the next request on, each is answered by its own reply.
    for (uint32_t slot : {3u, 4u}) {
        CommPacket reply;
        QVERIFY(exchange(usb, &reply, CmdCode_SceneIndex_Set, slot));
        QCOMPARE(reply.Data[0], slot);
    }
    QVERIFY(hostQueue::waiting.empty());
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

SORVANTI_TEST_GUILESS_MAIN(tst_usbapi)
#include "tst_usbapi.moc"
