#pragma once

// The one object through which the console talks to the amplifier: it owns the USB transport, builds
// a command from the live image for every edit, moves blocks in chunks, and synchronises the whole
// image after a connection. It says how far the current block transfer has come; the top bar's thin
// progress bar shows it.

#include "usbctrl/commpacket.h"
#include "usbctrl/precisewait.h"
#include "usbctrl/rateofprogress.h"
#include "usbctrl/tuningengine.h"
#include "usbctrl/tvamparam.h"
#include "usbctrl/usbapi.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <cstdint>

class dspctrlservice : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollStatusBytes = 40;
    static constexpr int kChunkPauseMs = 1;
    static constexpr int kRepaintMs = 10;
    static constexpr float kProgressStart = 33.0f; // anything at or above 1 draws a full bar
    static constexpr uint32_t kSyncSysAndPairsBytes = kSysBytes + kChannelPairs * kChnPairBytes; // 12072
    static constexpr uint32_t kPairsBytes = kChannelPairs * kChnPairBytes;                       // 11976

    // The first service made while the program has none becomes the program's (see dspctrl()).
    explicit dspctrlservice(QObject *parent = nullptr);
    ~dspctrlservice() override;

    float progress = kProgressStart;
    bool pollEnabled = true;

    // ---- connection ----
    bool ConnectUsb();
    bool RefreshUsbStatus();
    bool SetUsbConnection(bool on);
    void CloseUsb();
    int UsbPid() const;
    bool LastUsbStatus() const { return m_lastStatus; }
    USBAPI *usbApi() { return m_usbPtr; }
    RateOfProgress *rateOfProgress() { return m_rate; }

    // A pause that keeps the console alive: timers, repaints and input run, the thread sleeps between
    // them, and it lasts at least `ms` milliseconds.
    static void WaitMs(int ms);
    // The same pause, ending at `deadline` on the monotonic clock (at once, after the waiting events,
    // when it has passed). The events waiting run first; a long pause runs them as they come, and its
    // last stretch is one sleep to the deadline, which a millisecond timer would overshoot.
    static void WaitUntil(precisewait::clock::time_point deadline);
    // Multiplies every WaitMs pause; one scaled below 1 ms only handles the events already waiting. The
    // pauses give a real amplifier time to store, recall or restart; suites that run hundreds of operations
    // on the virtual amplifier, which needs no such time, shorten them. 1 (the default) everywhere else.
    static void setPauseScale(double factor);
    // A pause of `ms` milliseconds as WaitMs takes it, scaled: zero when the scale leaves less than 1 ms.
    static std::chrono::milliseconds scaledPause(int ms);

    // ---- request primitives ----
    bool SendParamCmd(uint32_t code, const void *payload, int bytes);
    bool SendCtrlCmd(uint32_t code, const void *payload, int bytes);
    bool WriteReadData(const CommPacket *packet, void *reply);
    bool RequestCmdData(uint32_t code, void *dst, int bytes);
    bool RequestCmdDataEx(uint32_t code, const void *src, int srcBytes, void *dst, int dstBytes);

    // ---- parameter commands (nothing is sent before the image has been read from a device) ----
    bool SendMainVolume();
    bool SenOutChnVol(int ci);
    bool SendInEnables(int ci);
    bool SendInLevel(int ci, int input);
    bool SendPeqBand(int ci, int band);
    bool SendHpf(int ci, int fi);
    bool SendLpf(int ci, int fi);
    bool SendInSource();
    bool SendChannelNameId(int ci);
    bool SendSubSource(int src);
    bool SendSubGain(float gain, bool on);
    bool RestoreFinish();

    // ---- presets and restore ----
    bool SetSceneIndex(int slot);
    bool RecallSceneIdx(int slot);
    bool DeleteSceneIdx(int slot);
    bool SetSceneTransIdx(int slot);
    bool FactoryRestore();
    bool PollStatus();

    // ---- block transfers and synchronisation ----
    bool RequestAllParam(tvam_param *dst);
    bool ReadSysParam(tvam_sys *dst);
    bool TransferReadScene(tvam_scene *dst);
    bool WriteSceneCurr(const tvam_scene *src);
    bool ReadChnPair(int slot, int pair, tvam_scene *dst);
    bool WriteChnPair(int slot, int pair, tvam_scene *src);
    bool RequestW5Param(tvam_w5param *dst);
    bool dspSync();
    // A block transfer pumps events in its chunk pauses, so a click or a timer can ask for another one
    // meanwhile. That one is refused (false, and a log line) rather than interleaving its chunks with
    // the running one's; nothing it would have read or written is touched.
    bool blockTransferRunning() const { return m_blockRunning; }

    // ---- whole tunings (dspctrltuning.cpp) ----
    // Sends the commands in order and stops at the first one the amplifier does not take; returns how
    // many it took. Like every parameter command, nothing goes out before the image has come from a
    // device; nor while a block transfer runs, whose chunks the commands would interleave.
    // `unsure` (when given) tells whether the command the list stopped at may have been carried out all
    // the same: it reached an amplifier that is still there, but no good answer came back (a lost or
    // garbled reply). It is false when the list went whole, or the command never reached the device.
    int sendCommands(const QVector<paramCommand> &commands, bool *unsure = nullptr);
    // Reads the amplifier's image and sub-output record the way a synchronisation does, with the bar
    // showing progress, and hands them to the caller alone: nobody is told of an arriving image, so the
    // live image and the scene window's buffer stay as they are. A channel-pair amplifier gives its
    // current preset slot; the words its transfer does not carry (the scene's reserved word) are the
    // live image's, as a synchronisation keeps them. A record that cannot be read is left empty
    // (nothing to compare or send).
    bool readTuning(tuningState *dst);

    // The fraction of the bar that is filled: the transfer's progress for whole-image devices, the
    // channel-pair byte count for channel-pair devices.
    float barFraction() const;

signals:
    void updateSceneParams(tvam_param *scene);
    void updateSubInfo();
    void usbstatuschanged(bool connected);
    // The bar's fraction changed (checked on the 10 ms tick); a view repaints only then.
    void progressChanged(float fraction);

public slots:
    void Event10Ms();
    void slot_usbstatuschanged(bool s);

private:
    enum class Progress { None, Fraction, Rate };
    struct BlockRead {
        uint32_t code;
        int bytes;
        Progress progress;
        const char *transportFailure; // logged when the transport fails, or null
        const char *codeSuffix;       // appended to the wrong-code message
    };
    struct BlockWrite {
        uint32_t code;
        int bytes;
        Progress progress;
        const char *transportFailure;
    };
    bool exchange();
    // True (and logged) when another block transfer runs; the caller then returns false untouched.
    bool blockRefused(const char *operation) const;
    bool chunkReplyOk(uint32_t code, const char *codeSuffix);
    bool readBlock(const BlockRead &op, void *dst);
    // Writes the block; with `echo`, each reply's data is collected there and offsets are checked.
    bool writeBlock(const BlockWrite &op, const void *src, void *echo);
    void noteChunk(Progress kind, int moved, int total, int bytes);
    bool channelReady(int ci) const;
    bool sendParam(uint32_t code, const ParamPayload &pl);

    USBAPI m_usb;
    USBAPI *m_usbPtr;
    bool m_connected = false;
    bool m_lastStatus = false;
    tvam_param m_recvImage;
    uint32_t m_devAddr = kDevAddr;
    CommPacket m_commSend;
    CommPacket m_commRecv;
    QByteArray m_transferBuf;
    int m_transferSize = kParamBytes;
    QTimer m_repaintTimer;
    float m_shownFraction = -1.0f; // the fraction last announced
    RateOfProgress *m_rate;
    bool m_blockRunning = false;
};

// The program's one control service: the first one made while there was none (the top bar's, in the
// console), for as long as it lives; null before it and after it. A second service made while the
// program's lives (a test's own, talking to another amplifier) works on its own transport but never
// takes the program's place, and its end changes nothing here. A service made once the program's has
// gone becomes the program's.
dspctrlservice *dspctrl();

// The status block of the last poll; the device owns its meaning and nothing here reads it.
extern uint8_t g_pollStatus[dspctrlservice::kPollStatusBytes];
