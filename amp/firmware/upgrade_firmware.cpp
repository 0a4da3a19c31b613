#include "firmware/upgrade_firmware.h"
#include "firmware/upgrade_firmware_look.h"

#include "dialogs.h"
#include "eq/eqset.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "usbctrl/tvamparam.h"
#include "widgets/captionfit.h"
#include "widgets/mlabel.h"
#include "widgets/windowchrome.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QStringList>

#include <utility>

namespace {

using namespace firmwarelook;

constexpr int kPercent = 100;

// ---- file names and settings ----
const char *const kAmpFolderKey = "AmpFirwarePwd";
const char *const kRemoteFolderKey = "SpdifFirwarePwd";
const char *const kDefaultFolder = ".";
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

upgrade_firmware::upgrade_firmware()
    : MoveableWidget(kTitleRowHeight), m_procedure(new firmwareupgrade(this)), m_titleBar(new QLabel(this)),
      m_frame(new QWidget(this)), m_title(new mLabel(this)), m_close(new mLabel(this)),
      m_caption(new QLabel(this)), m_path(new QLineEdit(this)), m_browse(new eqBtn(BrowseButton, this)),
      m_upgrade(new eqBtn(UpgradeButton, this)), m_progress(new QProgressBar(this)),
      m_status(new QLabel(this)), m_backupLabel(new QLabel(this))
{
    styleWindowChrome(this, {m_titleBar, m_frame, m_title, m_close});
    m_caption->setStyleSheet(QString::fromLatin1(kTextStyle));
    m_status->setStyleSheet(QString::fromLatin1(kStatusStyle));
    m_backupLabel->setStyleSheet(QString::fromLatin1(kTextStyle));
    // The path is there to be found again, so it can be copied.
    m_backupLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
    connect(m_procedure, &firmwareupgrade::progressChanged, m_progress, &QProgressBar::setValue);
    connect(m_procedure, &firmwareupgrade::backupSaved, this, &upgrade_firmware::showBackup);
    // From its reset state the bar announces the 0, which puts up the standby text.
    m_progress->setValue(0);

    retranslate();
    resize(int(layoutX(kWindowWidth)), int(layoutY(kWindowHeight)));
    layoutContent();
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
        captionfit::setCaption(m_status, QString());
        // The backup belongs to the amplifier's own upgrade.
        showBackup(QString());
    }
    applyTitle();
}

void upgrade_firmware::applyTitle()
{
    captionfit::setCaption(m_title, lang(m_mode == ModeRemote ? "spdif upgrade.title" : "upgrade.title"));
}

void upgrade_firmware::retranslate()
{
    applyTitle();
    captionfit::setCaption(m_caption, lang("upgrade.filepath"));
    m_path->setPlaceholderText(lang("upgrade.selectupgradefile"));
    captionfit::setCaption(m_browse, lang("upgrade.browser"));
    captionfit::setCaption(m_upgrade, lang("upgrade.upgradebutton"));
    // A cleared status stays clear; any other says the same again in the new language.
    if (!captionfit::caption(m_status).isEmpty())
        slot_progressChanged(m_progress->value());
    showBackup(m_backupPath);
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

void upgrade_firmware::layoutContent()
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
        captionfit::setDesignFont(place.first, text);
    }
    m_backupLabel->setGeometry(scaled(kBackupRect));
    captionfit::setDesignFont(m_backupLabel, scaledFont(kBackupFontSize));
    captionfit::setDesignFont(m_browse, scaledFont(kButtonFontSize));
    captionfit::setDesignFont(m_upgrade, scaledFont(kButtonFontSize, true));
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
    m_procedure->releasePolling();
}

// ---- status and close --------------------------------------------------------------------------------

void upgrade_firmware::slot_progressChanged(int v)
{
    if (v >= kPercent)
        captionfit::setCaption(m_status, lang("upgrade.updateok"));
    else if (v > 0)
        captionfit::setCaption(m_status, QString::number(v) + QStringLiteral("% ..."));
    else
        captionfit::setCaption(m_status, lang("upgrade.standby"));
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
        if (isRemoteFirmwareName(name))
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
    m_procedure->finish();
    m_busy = false;
    emit upgradeFinished(ok);
}

bool upgrade_firmware::runUpgrade()
{
    if (!m_procedure->begin())
        return false;
    const QString path = m_path->text();
    if (m_mode == ModeRemote && !isRemoteFirmwareName(fileNameOf(path))) {
        dialogs::message(this, dialogs::Kind::Warning, lang("Tips"), lang("not remote file"),
                         QMessageBox::Ok);
        return false;
    }
    // Another amplifier may have been plugged in since the file was chosen: the name is held against
    // the model on the cable now. After a failed attempt nothing has read that one yet, so it is read
    // first. With no file chosen there is no name to hold; the file step fails on its own.
    if (m_mode == ModeAmplifier && !path.isEmpty()) {
        if (!m_procedure->readAmplifierAgain()) {
            dialogs::message(this, dialogs::Kind::Warning, lang("Tips"), lang("upgrade.notRead"),
                             QMessageBox::Ok);
            return false;
        }
        if (!fileNameAccepted(fileNameOf(path)))
            return false;
    }
    const firmwareupgrade::Outcome outcome =
        m_procedure->run(path, m_mode == ModeRemote ? IapRemote : IapAmplifier);
    explainRefusal(outcome);
    if (outcome != firmwareupgrade::Upgraded)
        return false;
    if (m_procedure->backupMade()) {
        checkPresetsAfterUpgrade();
        m_procedure->releasePolling();
    }
    return true;
}

void upgrade_firmware::explainRefusal(firmwareupgrade::Outcome outcome)
{
    QString text;
    switch (outcome) {
    case firmwareupgrade::FileTooLarge:
        text = QStringLiteral("The firmware file is too large: %1 bytes. At most %2 bytes can be upgraded.")
                   .arg(m_procedure->fileSize())
                   .arg(kImageBufferBytes);
        break;
    case firmwareupgrade::FileGrewTooLarge:
        text = QStringLiteral("The firmware file is too large. At most %1 bytes can be upgraded.")
                   .arg(kImageBufferBytes);
        break;
    case firmwareupgrade::FileEmpty:
        text = QStringLiteral("The firmware file is empty.");
        break;
    case firmwareupgrade::BackupFailed:
        text = backupRefusal();
        break;
    default:
        return;
    }
    dialogs::message(this, dialogs::Kind::Warning, lang("Tips"), text, QMessageBox::Ok);
}
