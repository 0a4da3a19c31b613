#pragma once

// The scene manager: the amplifier's preset slots as a row of buttons, and the operations on the slot
// the user selects (recall, write, delete, save to a file, load from a file) or on all slots at once
// (save all, load all). One operation runs at a time; every button is disabled while it talks to the
// amplifier, and the window cannot be closed until it ends. The progress bar keeps moving in the pauses
// between transfers.

#include "usbctrl/tvamparam.h"
#include "widgets/moveablewidget.h"

#include <QString>
#include <QTimer>

#include <array>

class QLabel;
class QProgressBar;
class eqBtn;
class mLabel;
class mScenesManager_com;

class mScenesManager : public MoveableWidget {
    Q_OBJECT
public:
    static constexpr int kPresetButtons = 10;
    enum Operation {
        OpPreset = 0,
        OpRead = 1,
        OpWrite = 2,
        OpDelete = 3,
        OpSaveFile = 4,
        OpLoadFile = 5,
        OpSaveAll = 6,
        OpLoadAll = 7,
        kOperationCount = 8
    };
    static constexpr int kProgressMs = 33;

    // The scene buffer belongs to whoever must follow the amplifier before the window is first opened
    // (the main window); without one the window keeps a buffer of its own.
    explicit mScenesManager(mScenesManager_com *sceneBuffer = nullptr);

    // Captions, enabling and colours from the live image and the selection; the row follows the
    // connected model's slot count.
    void refresh();

    // For the main window: whether the live scene has drifted from the last one the amplifier had,
    // and reading slot n into the live scene (after a factory restore). The read announces
    // `sceneChanged` only when it succeeded; returns whether it did.
    bool SceneDiffers() const;
    bool ReadPresetAndAnnounce(int n);

    // Preset slots of the connected model (6 or 10).
    int slotCount() const;
    int selectedSlot() const { return m_selected; }
    // Whether operation `op` may run with the current selection and slot states.
    bool operationAllowed(int op) const;
    bool isBusy() const { return m_busy; }

    mScenesManager_com *com() const { return m_com; }
    eqBtn *presetButton(int n) const;
    eqBtn *operationButton(int op) const;
    QLabel *currentLabel() const { return m_current; }
    QLabel *selectedLabel() const { return m_selectedLabel; }
    QLabel *statusLabel() const { return m_status; }
    mLabel *titleLabel() const { return m_title; }
    mLabel *closeButton() const { return m_close; }
    QProgressBar *progressBar() const { return m_progress; }

signals:
    void sceneChanged(tvam_scene *scene);
    void paramChanged(tvam_param *param);
    // The amplifier changed what it plays (it recalled a slot) but reading that back failed: the screen
    // may no longer show what it plays.
    void amplifierNotRead();

public slots:
    void slot_onclose(int i, QString title);
    void slot_numsclick(int i, QString title);
    void slot_opsclick(int i, QString title);
    void slot_Event10Ms();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Refused while an operation runs, whoever asks (the close label or the window manager).
    void closeEvent(QCloseEvent *event) override;
    QSize shownSize() const override;
    void layoutContent() override;
    // The captions and slot states are read again each time the window opens.
    void prepareShown() override;

private:
    void recallSelected();
    bool writeSelected();
    void deleteSelected();
    // The file operations (mscenesmanager_files.cpp).
    void saveSelectedToFile();
    void loadFileIntoSelected();
    void saveAll();
    void loadAll();

    void setAllButtonsEnabled(bool on);
    void showWait(const char *key, int n);
    bool slotOccupied(int n) const;
    void layoutChildren();
    void layoutPresets();

    std::array<eqBtn *, kPresetButtons> m_presets{};
    std::array<eqBtn *, kOperationCount> m_ops{};
    QLabel *m_titleBar;
    QWidget *m_frame;
    mLabel *m_title;
    mLabel *m_close;
    QLabel *m_current;
    QLabel *m_selectedLabel;
    QLabel *m_status;
    QProgressBar *m_progress;
    mScenesManager_com *m_com;
    QTimer m_progressTimer;
    int m_selected = 0;
    bool m_busy = false;
    // The scene a loaded file put into the live image, as announced: the receiver copies from here
    // into the live image, never from the live image onto itself.
    tvam_scene m_announced{};
};
