#pragma once

// The virtual amplifier: the device side of the command protocol, in-process. It keeps the state a
// real amplifier keeps (its image, ten preset slots, the sub-output record, its firmware), does to it
// what every command does, and answers through the same HID seam the real device is reached by. Tests
// and the demo plug it in instead of hardware; it can also misbehave on purpose (see Fault).
//
// Thread safety: every public member may be called from any thread; a test can pull the cable from a
// second thread while the console waits for a reply.

#include "commpacket.h"
#include "tvamparam.h"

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
    enum class Mode { Application, Programming };
    using Clock = std::chrono::steady_clock;

    // Plugged in and attached to the virtual HID bus from construction until destruction.
    explicit VirtualAmp(uint16_t productId = kPidWholeImage, uint32_t modelId = 0x6A00A331,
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
    tvam_scene slot(int n) const;
    void setSlot(int n, const tvam_scene &scene); // also marks the slot occupied
    tvam_w5param w5Param() const;
    void setW5Param(const tvam_w5param &w5);
    Mode mode() const;
    QByteArray installedFirmware(int unit) const; // what the last completed upgrade of the unit installed
    int badRequests() const;                      // requests dropped for a wrong Magic or checksum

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
    struct Selection {
        int slot = 0;
        int pair = 0;
    };

    bool aliveLocked(uint64_t generation) const;
    void settleRestartLocked();
    void unplugLocked();
    bool matchFault(uint32_t code, Fault *fault);
    QByteArray handleRequest(const CommPacket &req, bool *restart);
    QByteArray handleProgramming(const CommPacket &req, bool *restart);
    QByteArray handleParameter(const CommPacket &req);
    void serveChunk(const void *block, int bytes, const CommPacket &req, CommPacket *reply) const;
    void takeChunk(void *block, int bytes, const CommPacket &req) const;
    tvam_scene sceneForPairRead(int slot) const;
    void factoryRestore();

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;

    uint16_t m_pid;
    bool m_hasW5;
    tvam_param m_image;
    tvam_scene m_slots[kPresetSlots];
    tvam_w5param m_w5;
    Mode m_mode = Mode::Application;
    int m_iapUnit = IapAmplifier;
    QByteArray m_flash[2]; // firmware received in programming mode
    int m_flashLength[2] = {0, 0};
    QByteArray m_installed[2];

    int m_transSlot = 0;
    Selection m_readSel, m_writeSel;
    tvam_scene m_sceneStaging;
    chnpair_block m_pairStaging;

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
    uint32_t m_polls = 0;
};

} // namespace sim
