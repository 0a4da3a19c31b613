#pragma once

// The firmware upgrade window: replaces the firmware of the amplifier, or of the remote unit attached to
// it, with an image file the user chooses. The window checks the file's name against the connected
// model and drives the upgrade procedure of the device library, showing its progress, where the
// presets were backed up before the upgrade, and telling the user when a file cannot be used. After an
// upgrade whose amplifier came back with other presets than those backed up, it offers to put the
// backed-up ones back.

#include "upgrade/firmwareupgrade.h"
#include "widgets/moveablewidget.h"

#include <QString>

#include <cstdint>
#include <functional>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class eqBtn;
class mLabel;

class upgrade_firmware : public MoveableWidget {
    Q_OBJECT
public:
    enum Mode { ModeAmplifier = 0, ModeRemote = 1 };
    enum ButtonIndex { BrowseButton = 0, UpgradeButton = 1 };

    static constexpr int kImageBufferBytes = firmwareupgrade::kImageBufferBytes;
    static constexpr int kMaxChunkResends = firmwareupgrade::kMaxChunkResends;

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
    uint32_t codeCrc() const { return m_procedure->codeCrc(); }
    firmwareupgrade *procedure() const { return m_procedure; }

    mLabel *titleLabel() const { return m_title; }
    mLabel *closeButton() const { return m_close; }
    QLabel *pathCaption() const { return m_caption; }
    QLineEdit *pathEdit() const { return m_path; }
    eqBtn *browseButton() const { return m_browse; }
    eqBtn *upgradeButton() const { return m_upgrade; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *statusLabel() const { return m_status; }
    // Says where the presets were backed up before the last upgrade of the amplifier; empty before.
    QLabel *backupLabel() const { return m_backupLabel; }

signals:
    // After every upgrade attempt, once the buttons are enabled again and the device is closed.
    void upgradeFinished(bool ok);

public slots:
    void slot_onBroswer();
    void slot_onUpgrae();
    void slot_progressChanged(int v);
    void slot_onclose(int i, QString title);

protected:
    // The window keeps the size the main window gives it; each show only lays it out and centres it.
    void layoutContent() override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool fileNameAccepted(const QString &name);
    bool runUpgrade();
    // Tells the user why the file could not be used, or the presets not backed up, when the procedure
    // stopped there.
    void explainRefusal(firmwareupgrade::Outcome outcome);
    // The backup's side (upgrade_firmware_backup.cpp).
    void showBackup(const QString &path);
    QString backupRefusal() const;
    // After an upgrade that made a backup: the amplifier's presets against it, and the offer to restore.
    void checkPresetsAfterUpgrade();
    void setButtonsEnabled(bool on);
    void applyTitle();

    int m_mode = ModeAmplifier;
    bool m_busy = false;
    std::function<bool()> m_debugMode;
    firmwareupgrade *m_procedure;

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
    QLabel *m_backupLabel;
    QString m_backupPath;
};
