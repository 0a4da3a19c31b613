#pragma once

// The strip across the top of the main window: logo, command buttons, input and sub-output source
// selectors, the connection indicator and the window buttons. It owns the program's one control
// service, keeps the amplifier connected and synchronised with its 10 ms tick, and turns every button
// and menu choice into a command index for the main window. Dragging the bar moves the main window.

#include <QKeySequence>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QComboBox;
class QFont;
class QRect;
class QTimer;
class QLabel;
class QMenu;
class QPushButton;
class dspctrlservice;
class dspprogressbar;
class eqBtn;
class mLabel;

class menuindex : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCommandButtons = 4;
    static constexpr int kWindowButtons = 3;
    static constexpr int kMenuEntries = 6;   // language submenu: 2, then 4 in the options menu
    static constexpr int kTuningEntries = 10; // after them, below a separator

    // Command indexes carried by indexSelected (button 0 opens the options menu instead).
    enum Command {
        CmdScene = 1,
        CmdRouter = 2,
        CmdDelay = 3,
        CmdUpgrade = 11,
        CmdRestore = 12,
        CmdAbout = 13,
        CmdSpdifUpgrade = 14,
        CmdEnglish = 20,
        CmdChinese = 22,
        CmdUndo = 30,
        CmdRedo = 31,
        CmdKeepA = 32,
        CmdCompareAB = 33,
        CmdCheck = 34,
        CmdImportEq = 35,
        CmdLoadMeasurement = 36,
        CmdClearMeasurement = 37,
        CmdFitEq = 38,
        CmdSummed = 39
    };
    // Which control changed the sub-output record (subOutputEdited).
    enum SubControl { SubFollowsSource = 0, SubSourceSelector = 1, SubGainSelector = 2 };
    // syswin statuses.
    enum WindowCommand { WinMinimise = 0, WinMaximise = 1, WinClose = 2 };

    static constexpr int kTickMs = 10;
    static constexpr int kConnectCheckMs = 200; // a connection check every 20 ticks
    static constexpr int kPollTicks = 64;       // a status poll when the tick count passes this (650 ms)
    static constexpr int kSyncSettleMs = 10;    // lets the open settle before the image is read

    // Creates the control service as a child and starts the tick; the first connection check comes
    // only after 200 ms of ticks, so an owner connecting its signals right after construction misses
    // nothing.
    explicit menuindex(QWidget *parent = nullptr);
    ~menuindex() override;

    // updateLang, then button 1's white caption again.
    void refresh();
    // Every caption again in the current language; the source list follows the model.
    void updateLang();
    // Buttons 1..3, the source selector and the "restore" and "about" entries.
    void enableControls(bool on);
    // Set by the main window's device check; a mismatched device is never shown as connected.
    void setMismatch(bool mismatch) { m_mismatch = mismatch; }
    void setDebugMarker(bool on);
    // Writes inSrc and shows it; a changed caption runs the same road as a user's choice. A source this
    // model does not list is written but shown as an empty selection, and not announced.
    void setInputSource(int index);

    dspctrlservice *service() const { return m_service; }
    dspprogressbar *progressBar() const { return m_progressBar; }
    bool isSynchronised() const { return m_synchronised; }
    bool isMismatch() const { return m_mismatch; }

    QPushButton *connectionIndicator() const { return m_indicator; }
    QComboBox *sourceSelector() const { return m_sourceSelector; }
    QComboBox *subSourceSelector() const { return m_subSourceSelector; }
    QComboBox *subGainSelector() const { return m_subGainSelector; }
    QLabel *mixSourceCaption() const { return m_mixCaption; }
    QLabel *debugMarker() const { return m_debugMarker; }
    // 0..3, or nullptr.
    eqBtn *commandButton(int i) const { return i >= 0 && i < kCommandButtons ? m_buttons[i] : nullptr; }
    // 0 minimise, 1 maximise, 2 close, or nullptr.
    mLabel *windowButton(int i) const { return i >= 0 && i < kWindowButtons ? m_windowButtons[i] : nullptr; }
    QMenu *optionsMenu() const { return m_optionsMenu; }
    QMenu *languageMenu() const { return m_languageMenu; }
    // The main window's key for a tuning command (Ctrl+Z, Ctrl+Shift+Z, Ctrl+B), which its entry names;
    // empty for the others.
    static QKeySequence commandKeys(int index);
    // The options menu's entry carrying command `index`, or nullptr.
    QAction *commandAction(int index) const;
    // The tuning entries follow what the main window can do at the moment; "Compare A/B" is checked
    // while side A plays.
    void setCommandEnabled(int index, bool on);
    void setCommandChecked(int index, bool on);

    // ---- what the console says of the tuning (menuindex_state.cpp) ----
    static constexpr int kStatusShownMs = 6000;
    // A short note in the bar's status (a command that cannot run now, and why); it goes by itself.
    void showStatus(const QString &text);
    QLabel *statusLabel() const { return m_status; }
    // While a kept A exists the bar shows which side plays; a click on it asks for the switch.
    void showAbSide(bool kept, bool onA);
    QPushButton *abIndicator() const { return m_abIndicator; }
    // The amplifier may hold something else than the screen shows (a change it did not confirm, a
    // recall whose read failed): the indicator says "not synchronised" and a click on it reads the
    // amplifier again. A synchronisation that succeeds ends it.
    void setAmplifierUnsure(bool unsure);
    bool isAmplifierUnsure() const { return m_unsure; }
    // Reads the amplifier again, as a click on the indicator does; true when it was read.
    bool readAmplifierAgain();

signals:
    void syswin(int status);
    void moveWin(QPoint);
    void indexSelected(int, QString);
    void inSourceChanged();
    // The sub-output record was changed from this bar (and sent when it may be), by the control given.
    void subOutputEdited(int control);
    // isSynchronised() has changed: the amplifier's image has been read, or the link is gone.
    void synchronisedChanged(bool synchronised);
    // The A/B indicator was clicked.
    void abSwitchRequested();

public slots:
    void onclicked_slot(int i, QString title);
    void onclicked_slot_win(int i, QString title);
    void usbcon(bool s);
    void slot_sourceChanged(const QString &text);
    void slot_subSourceChanged(const QString &text);
    void slot_subGainChanged(const QString &text);
    void slot_usbstatuschanged(bool);
    void slot_updateSubInfo();
    void slot_options_menu_clicked(QAction *pAction);
    void slot_popupOptionsMenu(int, QString);
    void slot_Event10Ms();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildOptionsMenu();
    // The tuning entries below the others (menuindex_tuning.cpp).
    void addTuningEntries();
    void updateTuningEntries();
    void setSynchronised(bool on);
    void selectCurrentSource();
    void showConnected(bool connected);
    // The bar's own parts for the tuning's state (menuindex_state.cpp).
    void createStateParts();
    void layoutStateParts(const QRect &statusRect, const QRect &abRect, const QFont &font);
    void retranslateStateParts();
    // A synchronisation's outcome on the indicator and the synchronised flag; a failed one closes.
    void finishSync(bool ok);

    QLabel *m_logo;
    QLabel *m_sourceCaption;
    mLabel *m_windowButtons[kWindowButtons];
    QLabel *m_debugMarker;
    QStringList m_captions;
    eqBtn *m_buttons[kCommandButtons];
    QComboBox *m_sourceSelector;
    QLabel *m_mixCaption;
    QComboBox *m_subSourceSelector;
    QComboBox *m_subGainSelector;
    QPushButton *m_indicator;
    QString m_indicatorStyle;
    QString m_buttonStyle;
    QString m_selectorStyle;
    int m_dragX = 0;
    int m_dragY = 0;
    bool m_dragging = false;
    QMenu *m_optionsMenu;
    QMenu *m_languageMenu;
    int m_tickMs = 0;
    bool m_inTick = false;
    bool m_synchronised = false;
    bool m_mismatch = false;
    int m_lastAnalogueSub = 0;
    int m_lastDigitalSub = 2;

    dspctrlservice *m_service;
    dspprogressbar *m_progressBar;
    QAction *m_actions[kMenuEntries];
    QAction *m_tuningActions[kTuningEntries] = {};
    QLabel *m_status = nullptr;
    QTimer *m_statusTimer = nullptr;
    QPushButton *m_abIndicator = nullptr;
    bool m_abOnA = false;
    bool m_unsure = false;
    bool m_indicatorWasEnabled = false;
};
