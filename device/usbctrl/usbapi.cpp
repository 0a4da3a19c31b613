#include "usbctrl/usbapi.h"

#include "usbctrl/commpacket.h"

#include <QDateTime>
#include <QDebug>
#include <QString>

#include <cstdio>
#include <cstring>

#include "usbctrl/precisewait.h"

namespace {

constexpr int kOpenOrder[] = {kPidWholeImage, kPidChannelPairs};

enum { ExchangeWriteFailed = -1000, ExchangeGone = -1001 };

void reportString(const char *format, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::printf(format, utf8.constData());
    std::printf("\n");
    qDebug(format, utf8.constData());
}

QString wideString(const wchar_t *s)
{
    return QString::fromWCharArray(s);
}

} // namespace

USBAPI::USBAPI(QObject *parent) : QObject(parent), m_resendTimer(this)
{
    // The resend check runs only while something waits to be sent: an idle console has no reason to
    // wake for it ten times a second.
    m_resendTimer.setInterval(kResendIntervalMs);
    connect(&m_resendTimer, &QTimer::timeout, this, &USBAPI::doTimeOut);
}

USBAPI::~USBAPI()
{
    CloseDevice();
}

void USBAPI::setReplyLimits(int replyMs, int queuedReplyMs)
{
    m_replyLimitMs = replyMs;
    m_queuedReplyLimitMs = queuedReplyMs;
}

void USBAPI::OpenDevice()
{
    if (m_handle)
        return;
    const hidseam &hid = hidSeam();
    hid.hid_init();
    hid_device *handle = nullptr;
    int pid = 0;
    for (int candidate : kOpenOrder) {
        handle = hid.hid_open(kUsbVendorId, static_cast<unsigned short>(candidate), nullptr);
        if (handle) {
            pid = candidate;
            break;
        }
    }
    if (!handle)
        return;

    m_handle = handle;
    m_pid = pid;
    wchar_t text[kStringMax + 1];
    auto fetch = [&](int res) { return res < 0 ? QString() : wideString(text); };
    text[0] = 0;
    reportString("Manufacturer String: %s", fetch(hid.hid_get_manufacturer_string(handle, text, kStringMax)));
    text[0] = 0;
    reportString("Product String: %s", fetch(hid.hid_get_product_string(handle, text, kStringMax)));
    text[0] = 0;
    const QString serial = fetch(hid.hid_get_serial_number_string(handle, text, kStringMax));
    const QByteArray serialUtf8 = serial.toUtf8();
    const int firstCode = serial.isEmpty() ? 0 : serial.at(0).unicode();
    std::printf("Serial Number String: (%d) %s\n", firstCode, serialUtf8.constData());
    qDebug("Serial Number String: (%d) %s", firstCode, serialUtf8.constData());
    text[0] = 0;
    reportString("Indexed String 1: %s", fetch(hid.hid_get_indexed_string(handle, 1, text, kStringMax)));
    std::fflush(stdout);

    hid.hid_set_nonblocking(handle, 1);
    m_connected = true;
    qDebug("usb connected!");
    emit UsbHidStatusChanged(true);
}

void USBAPI::CloseDevice()
{
    if (!m_handle)
        return;
    m_connected = false;
    const hidseam &hid = hidSeam();
    hid.hid_exit();
    hid.hid_close(m_handle);
    m_handle = nullptr;
    m_pid = 0;
    qDebug("usb disconnected!");
    emit UsbHidStatusChanged(false);
}

int USBAPI::drainStaleReports()
{
    // A reply that came after its exchange gave up still waits in the input queue; read before the
    // next request, it would answer that request, and every exchange after it would be judged against
    // its predecessor's reply. Whatever is waiting now answers nothing we are about to ask.
    int dropped = 0;
    while (dropped < kMaxStaleReports &&
           hidSeam().hid_read_timeout(m_handle, m_rxBuf, sizeof(m_rxBuf), 0) > 0)
        ++dropped;
    if (dropped > 0)
        qDebug("dropped %d late replies before the next request", dropped);
    return dropped;
}

int USBAPI::exchange(const uint8_t *report, int limitMs)
{
    m_busy = true;
    m_readCount = 0;
    drainStaleReports();
    const int res = hidSeam().hid_write(m_handle, report, kReportBytes);
    m_lastWritten = res == kReportBytes;
    if (res != kReportBytes) {
        CloseDevice();
        qDebug("hid_write Failed,res=%d", res);
        m_busy = false;
        return ExchangeWriteFailed;
    }

    // Sleep in the HID layer's timed read until the reply arrives or the limit runs out: the reply is
    // taken the moment it comes, and the thread does not spin a core while the device thinks. The limit
    // is one deadline on the monotonic clock, however many reads it takes.
    const precisewait::clock::time_point start = precisewait::clock::now();
    const precisewait::clock::time_point deadline = start + std::chrono::milliseconds(limitMs);
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    std::memset(m_rxBuf, 0, sizeof(m_rxBuf));
    m_readCount = 0;
    while (m_readCount == 0 && m_connected && m_handle) {
        const int left = precisewait::msUntil(deadline);
        if (left == 0) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(precisewait::clock::now() - start);
            qDebug("period=%lld,now=%lld,currentTime=%lld", static_cast<long long>(elapsed.count()),
                   static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                   static_cast<long long>(startMs));
            break;
        }
        const int n = hidSeam().hid_read_timeout(m_handle, m_rxBuf, sizeof(m_rxBuf), left);
        if (n < 0) {
            // hidapi reports a device that has gone away as a read error: waiting out the limit would
            // only freeze the console after the cable is pulled.
            qDebug("hid_read Failed,res=%d", n);
            m_readCount = n;
            CloseDevice();
            m_busy = false;
            return ExchangeGone;
        }
        m_readCount = n;
    }
    m_busy = false;
    return m_readCount;
}

bool USBAPI::Com_WriteReadData(const void *request, int words, void *reply)
{
    m_lastWritten = false;
    if (!m_connected || !m_handle) {
        qDebug("handle == nullptr");
        return false;
    }
    uint8_t report[kReportBytes] = {};
    const int bytes = qBound(0, words, kPacketWords) * 4;
    std::memcpy(report + 1, request, size_t(bytes));
    if (m_busy) {
        m_pending.append(QByteArray(reinterpret_cast<const char *>(report), kReportBytes));
        if (!m_resendTimer.isActive())
            m_resendTimer.start();
        qDebug("was Busy");
        return false;
    }
    const int count = exchange(report, m_replyLimitMs);
    if (count >= kPacketBytes) {
        std::memcpy(reply, m_rxBuf, kPacketBytes);
        return true;
    }
    if (count != ExchangeWriteFailed)
        qDebug("Com_WriteReadData Failed! readCount=%d", m_readCount);
    return false;
}

int USBAPI::sendQueued(const QByteArray &report)
{
    if (!m_connected || !m_handle) {
        qDebug("handle == nullptr");
        return QueuedNotConnected;
    }
    if (m_busy)
        return QueuedBusy;
    const int count = exchange(reinterpret_cast<const uint8_t *>(report.constData()), m_queuedReplyLimitMs);
    if (count == ExchangeWriteFailed)
        return QueuedWriteFailed;
    if (count < kPacketBytes) {
        qDebug("Com_WriteReadData Failed! readCount=%d", m_readCount);
        return QueuedShortRead;
    }
    CommPacket sent, got;
    std::memcpy(&sent, report.constData() + 1, kPacketBytes);
    std::memcpy(&got, m_rxBuf, kPacketBytes);
    if (got.CmdCode != sent.CmdCode) {
        qDebug("CmdCode error: got %X, sent %X", got.CmdCode, sent.CmdCode);
        return QueuedWrongCode;
    }
    return QueuedOk;
}

void USBAPI::doTimeOut()
{
    m_resendTimer.stop();
    while (!m_pending.isEmpty() && !m_busy) {
        const QByteArray report = m_pending.takeFirst();
        qDebug("pop up");
        const int result = sendQueued(report);
        if (result != QueuedOk) {
            qDebug("send cmd Failed %d", result);
            break;
        }
    }
    if (!m_pending.isEmpty())
        m_resendTimer.start();
}
