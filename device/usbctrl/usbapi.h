#pragma once

// The USB HID transport: finds the amplifier, opens and closes it, and performs the one primitive all
// traffic is built on: write one 64-byte packet and wait for its 64-byte reply.

#include "usbctrl/hidseam.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdint>

class USBAPI : public QObject {
    Q_OBJECT
public:
    static constexpr int kReplyLimitMs = 70000;
    static constexpr int kQueuedReplyLimitMs = 6999;
    static constexpr int kResendIntervalMs = 100;
    static constexpr int kStringMax = 255;
    // Late replies dropped before one request at most; a device that keeps sending cannot hold the
    // console in the drain.
    static constexpr int kMaxStaleReports = 64;

    // Result codes of a queued exchange.
    enum QueuedResult {
        QueuedOk = 0,
        QueuedNotConnected = -1,
        QueuedBusy = -2,
        QueuedWriteFailed = -3,
        QueuedWrongCode = -4,
        QueuedShortRead = -5
    };

    explicit USBAPI(QObject *parent = nullptr);
    ~USBAPI() override;

    void OpenDevice();
    void CloseDevice();
    bool IsConnected() const { return m_connected; }
    int Pid() const { return m_pid; }

    // One exchange: `words` 32-bit words of `request` (always 16) out, 64 bytes into `reply`.
    bool Com_WriteReadData(const void *request, int words, void *reply);
    // Whether the last request reached the device, answered or not. One that failed before or in its
    // write never left the console: the device cannot have acted on it.
    bool lastRequestWritten() const { return m_lastWritten; }

    // Tests shorten the reply limits; the product keeps 70000 ms and 6999 ms.
    void setReplyLimits(int replyMs, int queuedReplyMs);
    int pendingCount() const { return m_pending.size(); }

signals:
    void UsbHidStatusChanged(bool connected);

public slots:
    void doTimeOut();

private:
    // Sends one report and waits for its reply into the receive buffer; returns the read count or a
    // negative QueuedResult-style failure. Shared by the direct and the queued exchange.
    int exchange(const uint8_t *report, int limitMs);
    // Reads, without waiting, every input report already waiting and throws it away; returns how many.
    int drainStaleReports();
    int sendQueued(const QByteArray &report);

    hid_device *m_handle = nullptr;
    uint8_t m_rxBuf[128] = {};
    bool m_busy = false;
    int m_readCount = 0;
    bool m_connected = false;
    bool m_lastWritten = false;
    QList<QByteArray> m_pending;
    QTimer m_resendTimer;
    int m_pid = 0;
    int m_replyLimitMs = kReplyLimitMs;
    int m_queuedReplyLimitMs = kQueuedReplyLimitMs;
};
