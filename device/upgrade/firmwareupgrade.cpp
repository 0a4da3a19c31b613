#include "upgrade/firmwareupgrade.h"

#include "presets/mscenesmanager_com.h"
#include "usbctrl/dspctrlservice.h"
#include "usbctrl/modeltable.h"
#include "usbctrl/tuningengine.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kStatusBytes = 6;
constexpr int kRecordWords = int(sizeof(iap_appinfo) / 4);
constexpr int kWordBytes = 4;
// Reply words of the checksum request: the device's own sum and the length it received.
constexpr int kReplyDeviceCrc = 2;
constexpr int kReplyReceivedLength = 3;
// Packet Data words of a data chunk.
constexpr int kDataOffsetWord = 0;
constexpr int kDataWordsWord = 1;
constexpr int kDataBytesWord = 2;
constexpr int kDataTotalWord = 10;
constexpr double kTransferShare = 0.96;
constexpr int kPercent = 100;

const char *const kFirmwareNameMiddle = "_APP_V1.";
constexpr int kMinorShift = 8;
constexpr uint32_t kByteMask = 0xFF;
const char *const kRemotePrefix = "Remote";

} // namespace

QString requiredFirmwareNamePart(uint32_t modelId, uint32_t version)
{
    const QString stem = QString::fromLatin1(modelFacts(modelId).firmwareStem);
    if (stem.isEmpty())
        return QString();
    return stem + QLatin1String(kFirmwareNameMiddle) + QString::number((version >> kMinorShift) & kByteMask);
}

bool isRemoteFirmwareName(const QString &fileName)
{
    return fileName.startsWith(QLatin1String(kRemotePrefix));
}

uint32_t firmwareWordSum(const uint8_t *image, int size)
{
    uint32_t sum = 0;
    for (int i = 0; i + kWordBytes <= size; i += kWordBytes)
        sum += qFromLittleEndian<uint32_t>(image + i);
    return sum;
}

firmwareupgrade::firmwareupgrade(QObject *parent) : QObject(parent), m_presets(new mScenesManager_com(this))
{
}

bool firmwareupgrade::begin()
{
    m_svc = dspctrl();
    if (!m_svc) {
        qDebug("Usb Not Connected!!!");
        return false;
    }
    // Still held from an earlier attempt: nothing has read the amplifier since.
    m_imageStale = m_holding;
    m_holding = true;
    m_svc->pollEnabled = false;
    return true;
}

bool firmwareupgrade::readAmplifierAgain()
{
    if (!m_imageStale || m_mayBeProgramming)
        return true;
    // The service notes the link as the top bar would, had it not been held off.
    if (!m_svc || !connectDevice() || !m_svc->RefreshUsbStatus() || !m_svc->dspSync()) {
        qDebug("the amplifier on the cable could not be read");
        return false;
    }
    m_imageStale = false;
    return true;
}

void firmwareupgrade::finish()
{
    if (dspctrlservice *svc = dspctrl())
        svc->CloseUsb();
}

void firmwareupgrade::releasePolling()
{
    m_holding = false;
    if (dspctrlservice *svc = dspctrl())
        svc->pollEnabled = true;
}

firmwareupgrade::Outcome firmwareupgrade::run(const QString &path, int unit)
{
    m_backupMade = false;
    m_afterRead = false;
    const Outcome outcome = runSteps(path, unit);
    if (outcome == Upgraded) {
        m_mayBeProgramming = false;
        // With a backup the presets are compared before the top bar reads the amplifier again.
        if (!m_backupMade)
            releasePolling();
    }
    return outcome;
}

firmwareupgrade::Outcome firmwareupgrade::runSteps(const QString &path, int unit)
{
    if (!m_svc) {
        qDebug("Usb Not Connected!!!");
        return NoService;
    }
    const bool remote = unit == IapRemote;
    const IapCodes &codes = iapCodes(remote ? IapRemote : IapAmplifier);
    Outcome refusal = FileUnreadable;
    if (!loadImage(path, &refusal))
        return refusal;
    if (!connectDevice()) {
        qDebug("Usb Not Connected!!!");
        return NotConnected;
    }
    // A device the last attempt may have left in its programming mode has no presets to read; the
    // backup made before that attempt holds them.
    if (!m_mayBeProgramming && presetbackup::wanted(unit, liveParam()->sys.modelId)) {
        if (!m_backup.save(*m_presets, QDateTime::currentDateTime()))
            return BackupFailed;
        m_backupMade = true;
        emit backupSaved(m_backup.path());
    }

    qDebug("Reset device ...");
    const bool reset = m_svc->RequestCmdData(codes.CmdCode_Iap_Reset, nullptr, 0);
    // A reset that reached the device may have been taken, answered or not; one that never left the
    // console (the cable pulled) cannot have been, and changes nothing of what the device may be in.
    if (reset || m_svc->usbApi()->lastRequestWritten())
        m_mayBeProgramming = true;
    if (!reset) {
        qDebug("CmdCode_Iap_Reset failed !");
        return ResetFailed;
    }
    qDebug("CmdCode_Iap_Reset OK!!!");
    m_svc->CloseUsb();
    dspctrlservice::WaitMs(kRestartWaitMs);
    // The device comes back in its programming mode.
    if (!connectDevice())
        return NotReconnected;
    if (!waitDeviceReady(codes))
        return NeverReady;
    qDebug("start upgrading, app size:%d ......", m_imageSize);

    if (!WriteFirmware(codes)) {
        qDebug("WriteFirmware failed!");
        return WriteFailed;
    }
    qDebug("WriteFirmware OK!!! codecrc=%X", codecrc);

    iap_appinfo info{};
    info.kind = remote ? kIapKindRemote : kIapKindAmplifier;
    info.size = uint32_t(m_imageSize);
    info.crc = 0;
    const uint32_t imageSum = firmwareWordSum(m_image.data(), m_imageSize);
    uint32_t reply[kRecordWords] = {};
    if (!sendRecord(codes.CmdCode_Iap_GetCrc, "CmdCode_Iap_GetCrc", false, info, reply))
        return ChecksumFailed;
    // The device owns its checksum: it is reported for the record, not held against ours.
    qDebug("CmdCode_Iap_GetCrc crc1=%X, got crc=%X,codecrc=%X,recv codelen=%d", imageSum,
           reply[kReplyDeviceCrc], codecrc, int(reply[kReplyReceivedLength]));
    emit progressChanged(kProgressChecksum);
    emit progressChanged(kProgressHandover);
    qDebug("Upgrade success!");

    info.crc = imageSum;
    if (!sendRecord(codes.CmdCode_Iap_SendAppinfo, "CmdCode_Iap_SendAppinfo", true, info, reply))
        return HandoverFailed;
    qDebug("CmdCode_Iap_SendAppinfo OK!");
    emit progressChanged(kProgressDone);
    qDebug("CodeCrc=%X,info.crc=%X", codecrc, info.crc);
    return Upgraded;
}

firmwareupgrade::presetCheck firmwareupgrade::comparePresets(QVector<int> *differing)
{
    differing->clear();
    m_afterRead = false;
    if (!m_backupMade || !m_svc)
        return presetCheck::Unreadable;
    // The hand-over restarts the amplifier with its new firmware: it goes away and comes back.
    m_svc->CloseUsb();
    dspctrlservice::WaitMs(kRestartWaitMs);
    tuningState now;
    if (!connectDevice() || !m_svc->RefreshUsbStatus() || !m_svc->readTuning(&now)) {
        qDebug("the amplifier could not be read after the upgrade");
        return presetCheck::Unreadable;
    }
    m_after = now.param.sys;
    m_afterRead = true;
    if (!m_backup.compare(*m_presets, m_after, differing))
        return presetCheck::Unreadable;
    qDebug("after the upgrade %d preset(s) differ from the backup", int(differing->size()));
    return differing->isEmpty() ? presetCheck::Same : presetCheck::Differ;
}

bool firmwareupgrade::restorePresets(QVector<int> *unwritten)
{
    unwritten->clear();
    if (!m_afterRead)
        return false;
    return m_backup.restore(*m_presets, m_after, unwritten);
}

bool firmwareupgrade::loadImage(const QString &path, Outcome *refusal)
{
    // Read only: the file may sit on read-only media, and an upgrade has no business altering it.
    QFile file(path);
    m_fileSize = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("Firmware File Error!!!");
        *refusal = FileUnreadable;
        return false;
    }
    m_fileSize = file.size();
    if (m_fileSize > kImageBufferBytes) {
        qDebug("Firmware File Error!!!");
        *refusal = FileTooLarge;
        return false;
    }
    if (m_image.empty())
        m_image.assign(size_t(kImageBufferBytes), 0);
    const qint64 read = file.read(reinterpret_cast<char *>(m_image.data()), kImageBufferBytes);
    // A file that grew since its size was taken, or whose size the system does not know, is caught by
    // the byte beyond the buffer.
    char beyond = 0;
    const bool overflow = read == kImageBufferBytes && file.read(&beyond, 1) == 1;
    qDebug("open binfilesize = %d,readbytes=%d,binfilebytes[0]=%2X", int(m_fileSize), int(read),
           read > 0 ? unsigned(m_image[0]) : 0u);
    file.close();
    if (read < 0) {
        qDebug("Firmware File Error!!!");
        *refusal = FileUnreadable;
        return false;
    }
    if (overflow) {
        qDebug("Firmware File Error!!!");
        *refusal = FileGrewTooLarge;
        return false;
    }
    if (read == 0) {
        qDebug("Firmware File Error!!!");
        *refusal = FileEmpty;
        return false;
    }
    m_imageSize = int(read);
    return true;
}

bool firmwareupgrade::connectDevice()
{
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        if (attempt > 0)
            dspctrlservice::WaitMs(kRetryPauseMs);
        if (m_svc->ConnectUsb())
            return true;
    }
    return false;
}

bool firmwareupgrade::waitDeviceReady(const IapCodes &codes)
{
    qDebug("Waiting device ready to upgrade ...");
    uint8_t status[kStatusBytes] = {};
    for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
        if (attempt > 0)
            dspctrlservice::WaitMs(kRetryPauseMs);
        if (m_svc->RequestCmdData(codes.CmdCode_Iap_GetStatus, status, kStatusBytes)) {
            qDebug("CmdCode_Iap_GetStatus OK!!!");
            return true;
        }
    }
    qDebug("CmdCode_Iap_GetStatus failed !");
    return false;
}

bool firmwareupgrade::sendRecord(uint32_t code, const char *name, bool handover, const iap_appinfo &info,
                                 uint32_t *reply)
{
    for (int attempt = 0; attempt < kRecordAttempts; ++attempt) {
        if (m_svc->RequestCmdDataEx(code, &info, int(sizeof(info)), reply, int(sizeof(info))))
            return true;
        if (attempt + 1 == kRecordAttempts)
            break;
        qDebug("%s timeout=%d!", name, attempt * kRetryPauseMs);
        if (handover)
            qDebug("appinfo kind=%X,crc=%X,size=%d", info.kind, info.crc, int(info.size));
        dspctrlservice::WaitMs(kRetryPauseMs);
    }
    qDebug("%s Failed!", name);
    return false;
}

bool firmwareupgrade::WriteFirmware(const IapCodes &codes)
{
    qDebug("upgrade_firmware::WriteFirmware->binsize=%d", m_imageSize);
    // Thousands of chunks, each with a reply and a pause to sleep through.
    const precisewait::transferSlack slack;
    codecrc = 0;
    uint32_t tag = kDataTagStart;
    const uint32_t totalWords = uint32_t(m_imageSize / kWordBytes);
    int offset = 0; // in words
    int resends = 0;
    int acknowledged = 0;
    bool counted = false;
    for (;;) {
        const int start = offset * kWordBytes;
        const int length = std::min(kChunkBytes, m_imageSize - start);
        const uint8_t *chunk = m_image.data() + start;

        CommPacket request{};
        tag += kDataTagStep;
        request.DevAddr = tag;
        request.Magic = kMagic;
        request.CmdCode = codes.CmdCode_Iap_WriteApp;
        request.Data[kDataOffsetWord] = uint32_t(offset);
        request.Data[kDataWordsWord] = uint32_t(length / kWordBytes);
        // Only the chunk's own bytes: the buffer beyond the image may still hold an earlier one.
        std::memcpy(&request.Data[kDataBytesWord], chunk, size_t(length));
        request.Data[kDataTotalWord] = totalWords;
        request.Crc = packetChecksum(request);
        // Each chunk counts once, however often it has to be sent.
        if (!counted) {
            codecrc += firmwareWordSum(chunk, length);
            counted = true;
        }

        CommPacket reply{};
        if (!m_svc->WriteReadData(&request, &reply)) {
            dspctrlservice::WaitMs(kChunkPauseMs);
            qDebug("dspctrl->WriteReadData recv bytes ... 0");
            qDebug("dspctrl->WriteReadData timeout=%d ", 1);
            return false;
        }
        if (!replyChecksumValid(reply)) {
            dspctrlservice::WaitMs(kChunkPauseMs);
            qDebug("crc error!!!");
            return false;
        }
        bool again = false;
        if (reply.CmdCode != request.CmdCode) {
            qDebug("CmdCode error!!!commRecv.CmdCode=%X", reply.CmdCode);
            again = true;
        } else {
            emit progressChanged(int(double(start + length) * kTransferShare / m_imageSize * kPercent));
            if (reply.Data[kDataOffsetWord] != uint32_t(offset)) {
                qDebug("packRecv->addr=%d", int(reply.Data[kDataOffsetWord]));
                again = true;
            }
        }
        if (again) {
            if (++resends > kMaxChunkResends) {
                qDebug("chunk at word %d refused %d times, giving up", offset, resends);
                return false;
            }
            dspctrlservice::WaitMs(kChunkPauseMs);
            continue;
        }
        ++acknowledged;
        if (start + length >= m_imageSize) {
            qDebug("recvCount=%d", acknowledged);
            return true;
        }
        dspctrlservice::WaitMs(kChunkPauseMs);
        offset += kChunkWords;
        resends = 0;
        counted = false;
    }
}
