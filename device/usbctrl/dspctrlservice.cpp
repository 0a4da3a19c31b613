/*
 * Turns edits, preset operations and queries into single request and reply exchanges with the
 * amplifier. Each request is built in m_commSend and answered in m_commRecv, one pair of packets
 * for the whole service, so a reply has to be used before the next exchange. Most parameter
 * commands take their values from the live image, which must therefore hold the edit before the
 * command is called. The waits run pending events, so other methods of the service can be entered
 * while one is pausing. The 10 ms tick turns whatever progress the transfers have noted into a
 * signal for the bar.
 */
#include "usbctrl/dspctrlservice.h"

#include "usbctrl/consoletick.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

uint8_t g_pollStatus[dspctrlservice::kPollStatusBytes];

namespace {

dspctrlservice *g_service = nullptr;

// The end of a pause is one sleep to its deadline; events that come meanwhile wait for the next pause
// or the event loop, at most this long. A chunk's 1 ms pause is all last stretch.
constexpr std::chrono::milliseconds kLastStretch(2);

constexpr uint32_t kRemoteResetCode = 0x60000103;

void logPacketWords(const CommPacket &p)
{
    qDebug("%x, %x, %x, %x", p.DevAddr, p.Magic, p.CmdCode, p.Crc);
    const uint32_t *w = reinterpret_cast<const uint32_t *>(&p);
    for (int i = 0; i < kPacketWords; ++i)
        qDebug("%x", w[i]);
}

} // namespace

dspctrlservice *dspctrl()
{
    return g_service;
}

dspctrlservice::dspctrlservice(QObject *parent)
    : QObject(parent), m_usbPtr(&m_usb), m_transferBuf(kParamBytes, '\0'), m_rate(new RateOfProgress(this))
{
    // Zeroed by hand because the constructor's initialiser list leaves these plain structs out; a
    // log line or a partly filled image then shows zeros rather than stray memory.
    std::memset(&m_recvImage, 0, sizeof(m_recvImage));
    std::memset(&m_commSend, 0, sizeof(m_commSend));
    std::memset(&m_commRecv, 0, sizeof(m_commRecv));
    connect(m_usbPtr, &USBAPI::UsbHidStatusChanged, this, &dspctrlservice::slot_usbstatuschanged);
    connect(&consoletick::instance(), &consoletick::tick, this, &dspctrlservice::Event10Ms);
    if (!g_service)
        g_service = this;
}

dspctrlservice::~dspctrlservice()
{
    // The pointer is cleared first, so dspctrl() stops handing out this object before the rest of
    // the teardown begins.
    if (g_service == this)
        g_service = nullptr;
    // The transport goes before this object's signals do: no status slot may run half-destroyed.
    disconnect(m_usbPtr, nullptr, this, nullptr);
}

// ---- slots and progress ----------------------------------------------------------------------------

void dspctrlservice::slot_usbstatuschanged(bool s)
{
    // Stored before the signal, so a listener that asks LastUsbStatus() gets the new state.
    // m_connected is a separate flag and does not change here.
    m_lastStatus = s;
    emit usbstatuschanged(s);
}

void dspctrlservice::Event10Ms()
{
    // The progress is written from several places (the transfers, the preset procedures' byte
    // counter); the tick notices a change wherever it came from, and says nothing while it stays.
    const float f = barFraction();
    // An exact comparison is enough, since an unchanged state gives the same float again, and
    // barFraction() never returns a NaN, which would differ from itself on every tick. The
    // starting value of -1 lies outside the range, so the first tick always announces.
    if (f == m_shownFraction)
        return;
    // Remembered before the signal goes out, so a tick that arrives while a listener handles it
    // does not announce the same value twice.
    m_shownFraction = f;
    emit progressChanged(f);
}

float dspctrlservice::barFraction() const
{
    // For whole-image devices this value is all that counts, and the initial 33 is clamped to a
    // full bar. Channel-pair devices replace it by the byte count: 6036 of 12072 bytes gives 0.5.
    // A zero total is caught before the division.
    float f = progress;
    if (m_usb.Pid() == kPidChannelPairs) {
        // Nothing counted is an empty bar even when no run is under way (finished is set from the
        // start), as the scene window shows it.
        if (m_rate->done == 0)
            f = 0.0f;
        else if (m_rate->finished || m_rate->total == 0)
            f = 1.0f;
        else
            f = float(m_rate->done) / float(m_rate->total);
    }
    // The finite test has to come before the clamp, because std::clamp hands a NaN back unchanged.
    return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
}

// ---- connection --------------------------------------------------------------------------------------

bool dspctrlservice::ConnectUsb()
{
    // Leaves m_connected as it was, and dspSync() goes by that flag: RefreshUsbStatus() or
    // SetUsbConnection(true) must run before a synchronisation can start.
    m_usb.OpenDevice();
    return m_usb.IsConnected();
}

bool dspctrlservice::RefreshUsbStatus()
{
    m_connected = m_usb.IsConnected();
    return m_connected;
}

bool dspctrlservice::SetUsbConnection(bool on)
{
    if (on) {
        m_usb.OpenDevice();
        m_connected = m_usb.IsConnected();
        return m_connected;
    }
    // Returns the resulting state rather than success, so switching off gives false even when it
    // went well. The device is closed only if the flag says it was open, whereas CloseUsb() closes
    // it regardless.
    if (m_connected)
        m_usb.CloseDevice();
    m_connected = false;
    return false;
}

void dspctrlservice::CloseUsb()
{
    m_usb.CloseDevice();
    m_connected = false;
    qDebug("USB HID Closed!!!");
}

int dspctrlservice::UsbPid() const
{
    return m_usb.Pid();
}

namespace {
double g_pauseScale = 1.0;
}

void dspctrlservice::setPauseScale(double factor)
{
    // A zero, negative, infinite or NaN factor is ignored and the previous scale stays in force.
    if (std::isfinite(factor) && factor > 0.0)
        g_pauseScale = factor;
}

std::chrono::milliseconds dspctrlservice::scaledPause(int ms)
{
    // The product is cut to whole milliseconds: 25 ms at 0.1 becomes 2 ms, and 1 ms at 0.5 becomes
    // none. The block transfers' chunk pauses pass through here too, so the scale shortens them as
    // well. A negative pause counts as zero.
    if (ms > 0 && g_pauseScale != 1.0)
        ms = int(ms * g_pauseScale);
    return std::chrono::milliseconds(std::max(ms, 0));
}

void dspctrlservice::WaitMs(int ms)
{
    // A pause scaled away still lets waiting events through, as every pause does: the deadline has
    // passed, so the wait only runs them.
    WaitUntil(precisewait::clock::now() + scaledPause(ms));
}

void dspctrlservice::WaitUntil(precisewait::clock::time_point deadline)
{
    // Each round first runs the waiting events, then measures what is left, so time spent in
    // handlers counts towards the pause. A handler that runs past the deadline makes the wait end
    // late, never early. A 50 ms pause spends about 48 ms in the event loop and then sleeps
    // through the rest.
    for (;;) {
        QCoreApplication::processEvents();
        const auto left = deadline - precisewait::clock::now();
        if (left <= precisewait::clock::duration::zero())
            return;
        if (left <= kLastStretch) {
            precisewait::sleepUntil(deadline);
            return;
        }
        // A local event loop handles events the moment they come and sleeps in between; its timer
        // hands over before the deadline, as it counts in whole milliseconds.
        QEventLoop loop;
        // Rounding up keeps the timer at 1 ms or more, so the outer loop does not spin on
        // zero-length timers. With 3.4 ms left the timer is set to 2 ms, which leaves about 1.4 ms
        // for the final sleep.
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(left - kLastStretch),
                           Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// ---- request primitives ------------------------------------------------------------------------------

bool dspctrlservice::exchange()
{
    // True means only that the transport delivered an answer; the callers judge what the answer
    // says.
    return m_usb.Com_WriteReadData(&m_commSend, kPacketWords, &m_commRecv);
}

bool dspctrlservice::SendParamCmd(uint32_t code, const void *payload, int bytes)
{
    m_commSend = buildRequest(code, payload, bytes, m_devAddr);
    // The reply is examined only after a good exchange, since otherwise m_commRecv may still hold
    // the answer to an earlier command. Parameter commands are held to the echo test, control
    // commands to the checksum test.
    return exchange() && replyPassesEcho(m_commRecv, code);
}

bool dspctrlservice::SendCtrlCmd(uint32_t code, const void *payload, int bytes)
{
    m_commSend = buildRequest(code, payload, bytes, m_devAddr);
    return exchange() && replyPassesChecksum(m_commRecv, code);
}

bool dspctrlservice::WriteReadData(const CommPacket *packet, void *reply)
{
    // The caller's packet goes out exactly as given, with no address or checksum filled in here,
    // and the reply comes back unjudged. The reply buffer needs room for kPacketBytes and is left
    // alone when the exchange fails.
    m_commSend = *packet;
    if (!exchange())
        return false;
    std::memcpy(reply, &m_commRecv, kPacketBytes);
    return true;
}

bool dspctrlservice::RequestCmdData(uint32_t code, void *dst, int bytes)
{
    m_commSend = buildRequest(code, nullptr, 0, m_devAddr);
    // This one command is logged word by word: the request before it goes out, and the reply if it
    // is not accepted.
    const bool remoteReset = code == kRemoteResetCode;
    if (remoteReset)
        logPacketWords(m_commSend);
    bool ok = false;
    if (!exchange())
        qDebug("wirteReadDataError!");
    else if (!replyChecksumValid(m_commRecv))
        qDebug("crc error");
    else if (m_commRecv.CmdCode != code)
        qDebug("RequestCmdData-> CmdCode err: commRecv.CmdCode=%X", m_commRecv.CmdCode);
    else
        ok = true;
    if (!ok) {
        qDebug("RequestCmdData-> recv 0");
        if (remoteReset)
            logPacketWords(m_commRecv);
        return false;
    }
    // At most one payload is copied. A larger destination keeps its remaining bytes, and the call
    // still returns true. A null destination suits a request whose reply data is not wanted.
    if (dst && bytes > 0)
        std::memcpy(dst, m_commRecv.Data, size_t(std::min(bytes, kPayloadBytes)));
    return true;
}

bool dspctrlservice::RequestCmdDataEx(uint32_t code, const void *src, int srcBytes, void *dst, int dstBytes)
{
    // Works as RequestCmdData() does, but the request carries data of its own. The destination is
    // written only after the reply has passed, so a false result leaves it as it was.
    m_commSend = buildRequest(code, src, srcBytes, m_devAddr);
    if (!exchange()) {
        qDebug("RequestCmdData-> recv 0");
        return false;
    }
    if (!replyPassesChecksum(m_commRecv, code)) {
        qDebug("RequestCmdData-> CmdCode err: commRecv.CmdCode=%X", m_commRecv.CmdCode);
        return false;
    }
    if (dst && dstBytes > 0)
        std::memcpy(dst, m_commRecv.Data, size_t(std::min(dstBytes, kPayloadBytes)));
    return true;
}

// ---- parameter commands ------------------------------------------------------------------------------

bool dspctrlservice::sendParam(uint32_t code, const ParamPayload &pl)
{
    // Does not ask whether an image has been read; the Send methods in this file test that before
    // they call it.
    return SendParamCmd(code, pl.words, pl.bytes);
}

// A parameter command goes out only once the image has come from a device, and only for a channel
// the image has: an index from elsewhere never reads past the record.
bool dspctrlservice::channelReady(int ci) const
{
    // The bound is the image's full channel count, not the connected model's, so a channel beyond
    // the model's own outputs still passes.
    return liveParam()->sys.Version != 0 && ci >= 0 && ci < kChannelCount;
}

bool dspctrlservice::SendMainVolume()
{
    // Logged before the Version test, so an edit made with no device read still shows in the log.
    const tvam_sys &s = liveParam()->sys;
    qDebug("SendMainVolume->vol_input=%f,vol_output=%f,on_input=%f,on_output=%f", double(s.vol_input),
           double(s.vol_output), double(s.on_input), double(s.on_output));
    if (s.Version == 0)
        return false;
    return sendParam(CmdCode_MainVolume, payloadMainVolume(*liveParam()));
}

bool dspctrlservice::SenOutChnVol(int ci)
{
    // The log line reads the channel's record before channelReady() is asked, so it needs a range
    // check of its own.
    if (ci >= 0 && ci < kChannelCount) {
        const tvam_outchn &c = liveParam()->scene.outchn[ci];
        qDebug("SenOutChnVol ci=%d,volOut=%f,enable=%f,phase=%f,eq_bypass=%f,delay=%f", ci, double(c.volOut),
               double(c.enable), double(c.phase), double(c.eq_bypass), double(c.delay));
    }
    if (!channelReady(ci))
        return false;
    return sendParam(CmdCode_OutChnVol, payloadOutChnVol(*liveParam(), ci));
}

bool dspctrlservice::SendInEnables(int ci)
{
    if (!channelReady(ci))
        return false;
    return sendParam(CmdCode_InEnables, payloadInEnables(*liveParam(), ci));
}

bool dspctrlservice::SendInLevel(int ci, int input)
{
    if (!channelReady(ci))
        return false;
    // Index and level are logged from the finished payload, so the log shows what goes out. The
    // level lies in a 32-bit word as a float's bits, and memcpy reads it back without converting
    // it.
    const ParamPayload pl = payloadInLevel(*liveParam(), ci, input);
    float level;
    std::memcpy(&level, &pl.words[3], 4);
    qDebug("%s:%d SendInLevel ci=%d,index=%d,level=%f,inSrc=%d", __FILE__, __LINE__, ci, int(pl.words[2]),
           double(level), liveParam()->sys.inSrc);
    return sendParam(CmdCode_InLevel, pl);
}

bool dspctrlservice::SendPeqBand(int ci, int band)
{
    if (!channelReady(ci) || band < 0 || band >= kPeqBands)
        return false;
    return sendParam(CmdCode_PeqBand, payloadPeqBand(*liveParam(), ci, band));
}

bool dspctrlservice::SendHpf(int ci, int fi)
{
    if (!channelReady(ci))
        return false;
    return sendParam(CmdCode_Hpf, payloadHpf(*liveParam(), ci, fi));
}

bool dspctrlservice::SendLpf(int ci, int fi)
{
    if (!channelReady(ci))
        return false;
    return sendParam(CmdCode_Lpf, payloadLpf(*liveParam(), ci, fi));
}

bool dspctrlservice::SendInSource()
{
    if (liveParam()->sys.Version == 0)
        return false;
    return sendParam(CmdCode_InSource, payloadInSource(*liveParam()));
}

bool dspctrlservice::SendChannelNameId(int ci)
{
    if (!channelReady(ci))
        return false;
    return sendParam(CmdCode_ChannelNameId, payloadChannelNameId(*liveParam(), ci));
}

bool dspctrlservice::SendSubSource(int src)
{
    if (src < 0 || src >= kSourceCount)
        return false;
    // The choice is stored before it is known whether it can be sent, so a false result may still
    // have changed the record; only a source out of range leaves it alone. The command is built
    // from this same record for source and gain alike, which is why both methods store first.
    tvam_w5param &w5 = *liveW5Param();
    w5.subSource = src;
    if (liveParam()->sys.Version == 0 || !subInfoSendable(w5))
        return false;
    return sendParam(CmdCode_SubInfo, payloadSubInfo(w5));
}

bool dspctrlservice::SendSubGain(float gain, bool on)
{
    tvam_w5param &w5 = *liveW5Param();
    // NaN is handled apart because the clamp would let it through: NaN and -0.2 both become 0, and
    // 1.7 becomes 1.
    w5.subGain = std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f);
    w5.subOn = on ? 1.0f : 0.0f;
    if (liveParam()->sys.Version == 0 || !subInfoSendable(w5))
        return false;
    return sendParam(CmdCode_SubInfo, payloadSubInfo(w5));
}

bool dspctrlservice::RestoreFinish()
{
    if (liveParam()->sys.Version == 0)
        return false;
    return SendParamCmd(CmdCode_Restore_Finish, nullptr, 0);
}

// ---- presets and restore -----------------------------------------------------------------------------

bool dspctrlservice::SetSceneIndex(int slot)
{
    // The preset commands take the slot from the caller, not from the live image, so they go out
    // without the Version test that the parameter commands make.
    return SendCtrlCmd(CmdCode_SceneIndex_Set, &slot, 4);
}

bool dspctrlservice::RecallSceneIdx(int slot)
{
    return SendCtrlCmd(CmdCode_SceneIndex_Recall, &slot, 4);
}

bool dspctrlservice::DeleteSceneIdx(int slot)
{
    return SendCtrlCmd(CmdCode_SceneIndex_Delete, &slot, 4);
}

bool dspctrlservice::SetSceneTransIdx(int slot)
{
    return SendCtrlCmd(CmdCode_SceneIndex_Trans, &slot, 4);
}

bool dspctrlservice::FactoryRestore()
{
    const uint32_t zero = 0;
    return SendCtrlCmd(CmdCode_FactoryRestore, &zero, 4);
}

bool dspctrlservice::PollStatus()
{
    // The status block changes only on a good reply; after a failed poll it still holds the one
    // before.
    return RequestCmdData(CmdCode_Poll, g_pollStatus, kPollStatusBytes);
}
