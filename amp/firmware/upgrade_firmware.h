#pragma once

// The firmware upgrade window: replaces the firmware of the amplifier, or of the remote unit attached to
// it, with an image file the user chooses. The file's name is checked against the connected model, the
// device is reset into its programming mode, the image goes out in 32-byte chunks, and the application
// record that lets the device start the new firmware closes the transfer.
//
// Everything runs on the GUI thread; the short pauses between chunks keep the progress bar and the
// status text moving.

#include "usbctrl/commpacket.h"
#include "widgets/moveablewidget.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QResizeEvent;
class QShowEvent;
class dspctrlservice;
class eqBtn;
class mLabel;

// The part a firmware file's name must contain for the model: the model's firmware name stem, then
// "_APP_V1." and the minor number of `version` (0x00MMmmpp). Empty when the model has no stem: no
// check then.
QString requiredFirmwareNamePart(uint32_t modelId, uint32_t version);

// The 32-bit wrapping sum of the image's whole little-endian words; trailing bytes do not count.
uint32_t firmwareWordSum(const uint8_t *image, int size);

class upgrade_firmware : public MoveableWidget {
    Q_OBJECT
public:
    enum Mode { ModeAmplifier = 0, ModeRemote = 1 };
    enum ButtonIndex { BrowseButton = 0, UpgradeButton = 1 };

    // The image buffer; a larger file is refused before anything is sent.
    static constexpr int kImageBufferBytes = 1048576;
    // How often one chunk is sent again after a reply with a wrong code or offset echo before the
    // upgrade gives up; a device that keeps answering that way would otherwise hold the console forever.
    static constexpr int kMaxChunkResends = 20;
    // The tag in DevAddr of every data packet: the start plus one step per packet sent, resends
    // included. The step is odd, so the tag visits every 32-bit value before one repeats: no two
    // packets of a transfer carry the same tag.
    static constexpr uint32_t kDataTagStart = 0x5EC70000;
    static constexpr uint32_t kDataTagStep = 0x9E3779B9;

    upgrade_firmware();

    // 0 amplifier, 1 remote unit. A different mode clears the file, the progress and the status; any
    // other value is refused (logged) and changes nothing, as does a change while an upgrade runs.
    void setMode(int mode);
    int mode() const { return m_mode; }
    // Captions again from the current language.
    void retranslate();
    // How the window learns whether the main window is in debug mode (a wrongly named file may then
    // still be used after a question). Without a query debug mode counts as off.
    void setDebugModeQuery(std::function<bool()> query);

    // The folder the file chooser opens in for the current mode: the one a file was last chosen from.
    QString rememberedFolder() const;
    bool isUpgrading() const { return m_busy; }
    // The sum of the image words sent in the last transfer, each chunk counted once.
    uint32_t codeCrc() const { return codecrc; }

    mLabel *titleLabel() const { return m_title; }
    mLabel *closeButton() const { return m_close; }
    QLabel *pathCaption() const { return m_caption; }
    QLineEdit *pathEdit() const { return m_path; }
    eqBtn *browseButton() const { return m_browse; }
    eqBtn *upgradeButton() const { return m_upgrade; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *statusLabel() const { return m_status; }

signals:
    // After every upgrade attempt, once the buttons are enabled again and the device is closed.
    void upgradeFinished(bool ok);

public slots:
    void slot_onBroswer();
    void slot_onUpgrae();
    void slot_progressChanged(int v);
    void slot_onclose(int i, QString title);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool fileNameAccepted(const QString &name);
    bool runUpgrade();
    bool loadImage(const QString &path);
    bool connectDevice(dspctrlservice *svc);
    bool waitDeviceReady(dspctrlservice *svc, const IapCodes &codes);
    bool WriteFirmware(dspctrlservice *svc, const IapCodes &codes);
    // Sends the application record, with up to eleven retries; `name` goes into the log lines.
    bool sendRecord(dspctrlservice *svc, uint32_t code, const char *name, const iap_appinfo &info,
                    uint32_t *reply);
    void refuseImage(const QString &text);
    void setButtonsEnabled(bool on);
    void applyTitle();
    void layoutChildren();

    int m_mode = ModeAmplifier;
    std::vector<uint8_t> m_image; // allocated on the first upgrade, kept for the window's life
    int m_imageSize = 0;
    uint32_t codecrc = 0;
    bool m_busy = false;
    std::function<bool()> m_debugMode;

    QLabel *m_titleBar;
    QWidget *m_frame;
    mLabel *m_title;
    mLabel *m_close;
    QLabel *m_caption;
    QLineEdit *m_path;
    eqBtn *m_browse;
    eqBtn *m_upgrade;
    QProgressBar *m_progress;
    QLabel *m_status;
};
