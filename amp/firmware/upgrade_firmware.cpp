#include "firmware/upgrade_firmware.h"
#include "firmware/upgrade_firmware_look.h"

#include "dialogs.h"
#include "eq/eqset.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "usbctrl/dspctrlservice.h"
#include "usbctrl/modeltable.h"
#include "usbctrl/tvamparam.h"
#include "widgets/mlabel.h"
#include "widgets/windowchrome.h"

#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSettings>
#include <QShowEvent>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using namespace firmwarelook;

// ---- the procedure ----
constexpr int kConnectAttempts = 30;
constexpr int kStatusAttempts = 31;
constexpr int kRecordAttempts = 12; // one try and eleven retries
constexpr int kRetryPauseMs = 100;
constexpr int kRestartWaitMs = 1000;
constexpr int kChunkPauseMs = 1;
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

// The transfer fills the bar up to 96 %; the checksum and the hand-over take it to 100.
constexpr double kTransferShare = 0.96;
constexpr int kPercent = 100;
constexpr int kProgressChecksum = 96;
constexpr int kProgressHandover = 98;

// ---- file names and settings ----
const char *const kAmpFolderKey = "AmpFirwarePwd";
const char *const kRemoteFolderKey = "SpdifFirwarePwd";
const char *const kDefaultFolder = ".";
const char *const kRemotePrefix = "Remote";
const char *const kFirmwareNameMiddle = "_APP_V1.";
constexpr int kMinorShift = 8;
constexpr uint32_t kByteMask = 0xFF;
const char *const kDialogCaption = "Open File";
const char *const kDialogFilter = "BIN Files(*.bin)";

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

const char *folderKey(int mode)
{
    return mode == upgrade_firmware::ModeRemote ? kRemoteFolderKey : kAmpFolderKey;
}

QString fileNameOf(const QString &path)
{
    return path.split(QLatin1Char('/')).last();
}

} // namespace

QString requiredFirmwareNamePart(uint32_t modelId, uint32_t version)
{
    const QString stem = QString::fromLatin1(modelFacts(modelId).firmwareStem);
    if (stem.isEmpty())
        return QString();
    return stem + QLatin1String(kFirmwareNameMiddle) + QString::number((version >> kMinorShift) & kByteMask);
}

uint32_t firmwareWordSum(const uint8_t *image, int size)
{
    uint32_t sum = 0;
    for (int i = 0; i + kWordBytes <= size; i += kWordBytes)
        sum += qFromLittleEndian<uint32_t>(image + i);
    return sum;
}

upgrade_firmware::upgrade_firmware()
    : m_titleBar(new QLabel(this)), m_frame(new QWidget(this)), m_title(new mLabel(this)),
      m_close(new mLabel(this)), m_caption(new QLabel(this)), m_path(new QLineEdit(this)),
      m_browse(new eqBtn(BrowseButton, this)), m_upgrade(new eqBtn(UpgradeButton, this)),
      m_progress(new QProgressBar(this)), m_status(new QLabel(this))
{
    styleWindowChrome(this, {m_titleBar, m_frame, m_title, m_close});
    m_caption->setStyleSheet(QString::fromLatin1(kTextStyle));
    m_status->setStyleSheet(QString::fromLatin1(kStatusStyle));
    // The field shows the file Browse chose and checked against the model; typing a name in would
    // slip past that check.
    m_path->setReadOnly(true);
    m_path->setStyleSheet(QString::fromLatin1(kPathStyle));
    QPalette pathPal = m_path->palette();
    pathPal.setColor(QPalette::Text, kPathTextColour);
    pathPal.setColor(QPalette::PlaceholderText, kPlaceholderColour);
    m_path->setPalette(pathPal);
    for (eqBtn *button : {m_browse, m_upgrade}) {
        button->setStyleSheet(QString::fromLatin1(kButtonStyle));
        button->setCursor(Qt::PointingHandCursor);
    }
    m_progress->setRange(0, kPercent);
    m_progress->setStyleSheet(QString::fromLatin1(kProgressStyle));
    // The frame lies under everything but the title bar's lower edge; title and close button on top.
    m_titleBar->lower();
    m_title->raise();
    m_close->raise();

    connect(m_close, &mLabel::onclicked, this, &upgrade_firmware::slot_onclose);
    connect(m_browse, &eqBtn::onclicked, this, &upgrade_firmware::slot_onBroswer);
    connect(m_upgrade, &eqBtn::onclicked, this, &upgrade_firmware::slot_onUpgrae);
    connect(m_progress, &QProgressBar::valueChanged, this, &upgrade_firmware::slot_progressChanged);
    // From its reset state the bar announces the 0, which puts up the standby text.
    m_progress->setValue(0);

    retranslate();
    resize(int(layoutX(kWindowWidth)), int(layoutY(kWindowHeight)));
    layoutChildren();
}

// ---- mode, captions, layout --------------------------------------------------------------------------

void upgrade_firmware::setMode(int mode)
{
    if (mode != ModeAmplifier && mode != ModeRemote) {
        qDebug("upgrade_firmware::setMode refused mode=%d", mode);
        return;
    }
    if (m_busy) {
        // The procedure holds the codes of the unit it started with; the window stays on that unit.
        qDebug("upgrade_firmware::setMode ignored while upgrading");
        return;
    }
    if (mode != m_mode) {
        m_mode = mode;
        m_path->clear();
        m_progress->setValue(0);
        m_status->clear();
    }
    applyTitle();
}

void upgrade_firmware::applyTitle()
{
    m_title->setText(lang(m_mode == ModeRemote ? "spdif upgrade.title" : "upgrade.title"));
}

void upgrade_firmware::retranslate()
{
    applyTitle();
    m_caption->setText(lang("upgrade.filepath"));
    m_path->setPlaceholderText(lang("upgrade.selectupgradefile"));
    m_browse->setText(lang("upgrade.browser"));
    m_upgrade->setText(lang("upgrade.upgradebutton"));
    // A cleared status stays clear; any other says the same again in the new language.
    if (!m_status->text().isEmpty())
        slot_progressChanged(m_progress->value());
}

void upgrade_firmware::setDebugModeQuery(std::function<bool()> query)
{
    m_debugMode = std::move(query);
}

void upgrade_firmware::setButtonsEnabled(bool on)
{
    m_browse->setEnabled(on);
    m_upgrade->setEnabled(on);
}

void upgrade_firmware::layoutChildren()
{
    const int w = qRound(designX(width()));
    const int h = qRound(designY(height()));
    layoutWindowChrome({m_titleBar, m_frame, m_title, m_close}, w, h, kTitleRect, kTitleFontSize);

    const QFont text = scaledFont(kTextFontSize);
    const std::pair<QWidget *, QRect> places[] = {{m_caption, kCaptionRect},   {m_path, kPathRect},
                                                  {m_progress, kProgressRect}, {m_status, kStatusRect},
                                                  {m_browse, kBrowseRect},     {m_upgrade, kUpgradeRect}};
    for (const auto &place : places) {
        place.first->setGeometry(scaled(place.second));
        place.first->setFont(text);
    }
    m_browse->setFont(scaledFont(kButtonFontSize));
    m_upgrade->setFont(scaledFont(kButtonFontSize, true));
}

void upgrade_firmware::showEvent(QShowEvent *event)
{
    MoveableWidget::showEvent(event);
    layoutChildren();
    centreOnDesktop();
}

void upgrade_firmware::resizeEvent(QResizeEvent *event)
{
    MoveableWidget::resizeEvent(event);
    setDragStripHeight(int(layoutY(kTitleBarHeight)));
    layoutChildren();
}

void upgrade_firmware::closeEvent(QCloseEvent *event)
{
    // Closing gives the top bar its polling back; in the middle of an upgrade that would reconnect
    // and synchronise with a device in its programming mode.
    if (m_busy) {
        event->ignore();
        return;
    }
    MoveableWidget::closeEvent(event);
    // However the window goes (its close label, the window manager), a failed upgrade must not leave
    // the top bar without its polling.
    if (dspctrlservice *svc = dspctrl())
        svc->pollEnabled = true;
}

// ---- status and close --------------------------------------------------------------------------------

void upgrade_firmware::slot_progressChanged(int v)
{
    if (v >= kPercent)
        m_status->setText(lang("upgrade.updateok"));
    else if (v > 0)
        m_status->setText(QString::number(v) + QStringLiteral("% ..."));
    else
        m_status->setText(lang("upgrade.standby"));
}

void upgrade_firmware::slot_onclose(int, QString)
{
    if (m_busy) {
        qDebug("onclose ignored while upgrading");
        return;
    }
    close();
    qDebug("onclose");
}

// ---- choosing the file -------------------------------------------------------------------------------

QString upgrade_firmware::rememberedFolder() const
{
    const QSettings settings;
    // A damaged entry (not text, or empty) falls back to where the chooser starts without one.
    const QString folder = settings.value(QString::fromLatin1(folderKey(m_mode))).toString();
    return folder.isEmpty() ? QString::fromLatin1(kDefaultFolder) : folder;
}

void upgrade_firmware::slot_onBroswer()
{
    if (m_busy)
        return;
    const QString path = dialogs::openFileName(this, QString::fromLatin1(kDialogCaption), rememberedFolder(),
                                               QString::fromLatin1(kDialogFilter));
    if (path.isEmpty())
        return;
    const QStringList parts = path.split(QLatin1Char('/'));
    if (!fileNameAccepted(parts.last()))
        return;
    m_path->setText(path);
    QString folder;
    for (int i = 0; i + 1 < parts.size(); ++i)
        folder += parts.at(i) + QLatin1Char('/');
    QSettings settings;
    settings.setValue(QString::fromLatin1(folderKey(m_mode)), folder);
    settings.sync();
    qDebug("btn browser clicked");
}

bool upgrade_firmware::fileNameAccepted(const QString &name)
{
    if (m_mode == ModeRemote) {
        if (name.startsWith(QLatin1String(kRemotePrefix)))
            return true;
        dialogs::message(this, dialogs::Kind::Warning, lang("Tips"),
                         QStringLiteral("Error remote firware file"), QMessageBox::Ok);
        return false;
    }
    const tvam_sys &sys = liveParam()->sys;
    const QString expected = requiredFirmwareNamePart(sys.modelId, sys.Version);
    if (expected.isEmpty())
        return true;
    qDebug("expected firmware name: %s", qPrintable(expected));
    if (name.contains(expected))
        return true;
    if (m_debugMode && m_debugMode()) {
        // No stays the default: a stray Enter does not take a file made for another model.
        return dialogs::message(this, dialogs::Kind::Question, QStringLiteral("warning"),
                                QStringLiteral("Error file, continue?"), QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
    }
    dialogs::message(this, dialogs::Kind::Warning, lang("Tips"), QStringLiteral("Error firware file"),
                     QMessageBox::Ok);
    return false;
}

// ---- the upgrade -------------------------------------------------------------------------------------

void upgrade_firmware::slot_onUpgrae()
{
    if (m_busy)
        return;
    m_busy = true;
    setButtonsEnabled(false);
    // A new attempt starts from standby: an earlier success must not stand for this one.
    m_progress->setValue(0);
    slot_progressChanged(0);
    const bool ok = runUpgrade();
    setButtonsEnabled(true);
    // Closed whatever the result, so that the top bar reconnects and synchronises afresh.
    if (dspctrlservice *svc = dspctrl())
        svc->CloseUsb();
    m_busy = false;
    emit upgradeFinished(ok);
}

bool upgrade_firmware::runUpgrade()
{
    dspctrlservice *svc = dspctrl();
    if (!svc) {
        qDebug("Usb Not Connected!!!");
        return false;
    }
    // The top bar neither reconnects nor synchronises while the device restarts.
    svc->pollEnabled = false;
    const IapCodes &codes = iapCodes(m_mode == ModeRemote ? IapRemote : IapAmplifier);

    const QString path = m_path->text();
    if (m_mode == ModeRemote && !fileNameOf(path).startsWith(QLatin1String(kRemotePrefix))) {
        dialogs::message(this, dialogs::Kind::Warning, lang("Tips"), lang("not remote file"),
                         QMessageBox::Ok);
        return false;
    }
    // Another amplifier may have been plugged in and read since the file was chosen: the name is held
    // against the model on the cable now. With no file chosen there is no name to hold; the file step
    // fails on its own.
    if (m_mode == ModeAmplifier && !path.isEmpty() && !fileNameAccepted(fileNameOf(path)))
        return false;
    if (!loadImage(path))
        return false;
    if (!connectDevice(svc)) {
        qDebug("Usb Not Connected!!!");
        return false;
    }

    qDebug("Reset device ...");
    if (!svc->RequestCmdData(codes.CmdCode_Iap_Reset, nullptr, 0)) {
        qDebug("CmdCode_Iap_Reset failed !");
        return false;
    }
    qDebug("CmdCode_Iap_Reset OK!!!");
    svc->CloseUsb();
    dspctrlservice::WaitMs(kRestartWaitMs);
    // The device comes back in its programming mode.
    if (!connectDevice(svc))
        return false;
    if (!waitDeviceReady(svc, codes))
        return false;
    qDebug("start upgrading, app size:%d ......", m_imageSize);

    if (!WriteFirmware(svc, codes)) {
        qDebug("WriteFirmware failed!");
        return false;
    }
    qDebug("WriteFirmware OK!!! codecrc=%X", codecrc);

    iap_appinfo info{};
    info.kind = m_mode == ModeRemote ? kIapKindRemote : kIapKindAmplifier;
    info.size = uint32_t(m_imageSize);
    info.crc = 0;
    const uint32_t imageSum = firmwareWordSum(m_image.data(), m_imageSize);
    uint32_t reply[kRecordWords] = {};
    if (!sendRecord(svc, codes.CmdCode_Iap_GetCrc, "CmdCode_Iap_GetCrc", info, reply))
        return false;
    // The device owns its checksum: it is reported for the record, not held against ours.
    qDebug("CmdCode_Iap_GetCrc crc1=%X, got crc=%X,codecrc=%X,recv codelen=%d", imageSum,
           reply[kReplyDeviceCrc], codecrc, int(reply[kReplyReceivedLength]));
    m_progress->setValue(kProgressChecksum);
    m_progress->setValue(kProgressHandover);
    qDebug("Upgrade success!");

    info.crc = imageSum;
    if (!sendRecord(svc, codes.CmdCode_Iap_SendAppinfo, "CmdCode_Iap_SendAppinfo", info, reply))
        return false;
    qDebug("CmdCode_Iap_SendAppinfo OK!");
    m_progress->setValue(kPercent);
    qDebug("CodeCrc=%X,info.crc=%X", codecrc, info.crc);
    svc->pollEnabled = true;
    return true;
}

void upgrade_firmware::refuseImage(const QString &text)
{
    qDebug("Firmware File Error!!!");
    dialogs::message(this, dialogs::Kind::Warning, lang("Tips"), text, QMessageBox::Ok);
}

bool upgrade_firmware::loadImage(const QString &path)
{
    // Read only: the file may sit on read-only media, and an upgrade has no business altering it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("Firmware File Error!!!");
        return false;
    }
    const qint64 fileSize = file.size();
    if (fileSize > kImageBufferBytes) {
        refuseImage(
            QStringLiteral("The firmware file is too large: %1 bytes. At most %2 bytes can be upgraded.")
                .arg(fileSize)
                .arg(kImageBufferBytes));
        return false;
    }
    if (m_image.empty())
        m_image.assign(size_t(kImageBufferBytes), 0);
    const qint64 read = file.read(reinterpret_cast<char *>(m_image.data()), kImageBufferBytes);
    // A file that grew since its size was taken, or whose size the system does not know, is caught by
    // the byte beyond the buffer.
    char beyond = 0;
    const bool overflow = read == kImageBufferBytes && file.read(&beyond, 1) == 1;
    qDebug("open binfilesize = %d,readbytes=%d,binfilebytes[0]=%2X", int(fileSize), int(read),
           read > 0 ? unsigned(m_image[0]) : 0u);
    file.close();
    if (read < 0) {
        qDebug("Firmware File Error!!!");
        return false;
    }
    if (overflow) {
        refuseImage(QStringLiteral("The firmware file is too large. At most %1 bytes can be upgraded.")
                        .arg(kImageBufferBytes));
        return false;
    }
    if (read == 0) {
        refuseImage(QStringLiteral("The firmware file is empty."));
        return false;
    }
    m_imageSize = int(read);
    return true;
}

bool upgrade_firmware::connectDevice(dspctrlservice *svc)
{
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        if (attempt > 0)
            dspctrlservice::WaitMs(kRetryPauseMs);
        if (svc->ConnectUsb())
            return true;
    }
    return false;
}

bool upgrade_firmware::waitDeviceReady(dspctrlservice *svc, const IapCodes &codes)
{
    qDebug("Waiting device ready to upgrade ...");
    uint8_t status[kStatusBytes] = {};
    for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
        if (attempt > 0)
            dspctrlservice::WaitMs(kRetryPauseMs);
        if (svc->RequestCmdData(codes.CmdCode_Iap_GetStatus, status, kStatusBytes)) {
            qDebug("CmdCode_Iap_GetStatus OK!!!");
            return true;
        }
    }
    qDebug("CmdCode_Iap_GetStatus failed !");
    return false;
}

bool upgrade_firmware::sendRecord(dspctrlservice *svc, uint32_t code, const char *name,
                                  const iap_appinfo &info, uint32_t *reply)
{
    const bool handover =
        code == iapCodes(m_mode == ModeRemote ? IapRemote : IapAmplifier).CmdCode_Iap_SendAppinfo;
    for (int attempt = 0; attempt < kRecordAttempts; ++attempt) {
        if (svc->RequestCmdDataEx(code, &info, int(sizeof(info)), reply, int(sizeof(info))))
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

bool upgrade_firmware::WriteFirmware(dspctrlservice *svc, const IapCodes &codes)
{
    qDebug("upgrade_firmware::WriteFirmware->binsize=%d", m_imageSize);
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
        if (!svc->WriteReadData(&request, &reply)) {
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
            m_progress->setValue(int(double(start + length) * kTransferShare / m_imageSize * kPercent));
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
