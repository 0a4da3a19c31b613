#pragma once

// The virtual amplifier: the device side of the command protocol, in-process. It keeps the state a
// real amplifier keeps (its image, its preset slots, the sub-output record, its firmware), does to it
// what every command does, and answers through the same HID seam the real device is reached by. Tests
// and the demo plug it in instead of hardware; it can also misbehave on purpose (see Fault).
//
// It is as strict as a device: the device itself (devicecore.h) works on its own bytes through its own
// protocol tables, serves only what its product id serves, and refuses anything a device would not
// accept. A refused request gets no answer and is noted as a violation, here and on the virtual bus.
//
// The console's image records appear in the interface only as byte containers for the tests'
// convenience: they are copied in and out whole.
//
// Thread safety: every public member may be called from any thread; a test can pull the cable from a
// second thread while the console waits for a reply.

#include "devicecore.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/tvamparam.h"
#include "violation.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace sim {

enum class Fault {
    BadChecksum, // the reply's Crc is wrong
    WrongCode,   // the reply carries another CmdCode (checksum fixed up)
    WrongOffset, // the reply's Data[0] is not the offset asked for (checksum fixed up)
    ShortReply,  // only 32 bytes come back
    LongReply,   // 128 bytes come back; the first 64 are the real reply
    ZeroReply,   // 64 zero bytes come back
    NoReply,     // the request is lost: not carried out, never answered
    FailedWrite, // the HID write itself fails; nothing reaches the device
    Unplug,      // the device is pulled after the request arrives, before it is carried out
};

struct WireRecord {
    bool fromConsole; // true: a request (64 packet bytes); false: a reply as delivered
    QByteArray bytes;
};

class VirtualAmp {
public:
    using Mode = devicecore::Mode;
    using Clock = std::chrono::steady_clock;

    // Plugged in and attached to the virtual HID bus from construction until destruction.
    explicit VirtualAmp(uint16_t productId = proto::kPidWholeImage, uint32_t modelId = 0x6A00A331,
                        uint32_t version = 0x00010203, bool hasSubOutput = true);
    ~VirtualAmp();
    VirtualAmp(const VirtualAmp &) = delete;
    VirtualAmp &operator=(const VirtualAmp &) = delete;

    // ---- identity and state ----
    uint16_t productId() const;
    void setProductId(uint16_t pid);
    void setModelId(uint32_t modelId);
    void setVersion(uint32_t version);
    void setSubOutput(bool present);
    tvam_param image() const;
    void setImage(const tvam_param &image);
    // Storage for ten slots, whatever the model; a model with fewer refuses commands for the others.
    tvam_scene slot(int n) const;
    void setSlot(int n, const tvam_scene &scene); // also marks the slot occupied
    tvam_w5param w5Param() const;
    void setW5Param(const tvam_w5param &w5);
    Mode mode() const;
    QByteArray installedFirmware(int unit) const; // what the last completed upgrade of the unit installed
    int badRequests() const;                      // requests dropped for a wrong Magic or checksum
    // Every request this amplifier refused, in order (the virtual bus keeps them for the process too).
    std::vector<violation> violations() const;

    // ---- the cable ----
    void plug();
    void unplug();
    bool isPlugged() const;
    void setLatencyMs(int ms);
    void setRestartDelayMs(int ms); // how long a reset device stays away before it enumerates again

    // ---- misbehaviour ----
    // Applies `fault` to the packet-th request (counted from 0, from now on) whose code is `code`
    // (0: any code), and to the times-1 matching requests after it (times < 0: every one after it).
    void injectFault(Fault fault, int packet = 0, uint32_t code = 0, int times = 1);
    void clearFaults();
    // Called with each request as it arrives, outside the device's lock (it may talk to the console).
    void setRequestObserver(std::function<void(const CommPacket &)> observer);
    // Rewrites each reply before it is queued; runs under the device's lock and must not call back.
    void setReplyTamper(std::function<void(const CommPacket &request, QByteArray &reply)> tamper);

    // ---- what went over the wire ----
    std::vector<WireRecord> wireLog() const;
    void clearWireLog();
    int requestCount(uint32_t code = 0) const;

    // ---- the HID side, called by the virtual bus ----
    bool acceptsOpen(uint16_t vendorId, uint16_t productId, uint64_t *generation);
    int hidWrite(uint64_t generation, const unsigned char *data, size_t length);
    int hidRead(uint64_t generation, unsigned char *data, size_t length, int milliseconds);
    bool alive(uint64_t generation) const;

private:
    struct Rule {
        Fault fault;
        uint32_t code;
        int skip;
        int times;
    };
    struct Reply {
        QByteArray bytes;
        Clock::time_point readyAt;
        bool restartAfter;
    };

    bool aliveLocked(uint64_t generation) const;
    void settleRestartLocked();
    void unplugLocked();
    bool matchFault(uint32_t code, Fault *fault);
    void refuseLocked(const proto::packet &req, const QString &what);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;

    devicecore m_device;

    bool m_plugged = true;
    uint64_t m_generation = 1;
    int m_latencyMs = 0;
    int m_restartDelayMs = 200;
    bool m_replugPending = false;
    Mode m_replugMode = Mode::Application;
    Clock::time_point m_replugAt;
    std::deque<Reply> m_replies;

    std::vector<Rule> m_rules;
    std::function<void(const CommPacket &)> m_observer;
    std::function<void(const CommPacket &, QByteArray &)> m_tamper;
    std::vector<WireRecord> m_wire;
    std::map<uint32_t, int> m_counts;
    int m_total = 0;
    int m_badRequests = 0;
    std::vector<violation> m_violations;
};

} // namespace sim
