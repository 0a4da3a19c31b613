#pragma once

// The console's one main window and the hub every edit flows through: it owns every editor and
// secondary window, keeps the current output channel, turns each editor's change signal into the
// matching command to the amplifier, repeats edits on tied channels, and reacts to a freshly read
// image by refreshing, relaying out for the model and checking that it serves this model.

#include "usbctrl/tuninghistory.h"
#include "usbctrl/tvamparam.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QVector>

#include <array>
#include <functional>
#include <vector>

class AboutForm;
class channelMeasurements;
class eqfitdialog;
class LanguageTables;
class QLabel;
class QPushButton;
class dspctrlservice;
class eqParam;
class eqSet;
class eqwin;
class mBTL;
class mHlpf;
class mScenesManager;
class mScenesManager_com;
class mVolume;
class menuindex;
class outchn_delay;
class outchn_main;
class outchn_router;
class summedview;
struct sumTiming;
class tuningcheck;
class upgrade_firmware;

class ampform : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kBridgeToggles = kChannelCount / 2;
    // Typed on the main window, this word turns debug mode on; the exit letter turns it off again.
    static constexpr const char *kDebugWord = "kwarp";
    static constexpr char kDebugExitLetter = 'q';

    // The program's one main window, created on first use. Its owner (the start-up code) deletes it
    // once the event loop has ended; the next call after that makes a new one.
    static ampform *instance();
    // Takes the secondary windows, the top bar with the control service and its transport (which
    // closes the amplifier) with it.
    ~ampform() override;

    bool isDebugMode() const { return m_debugMode; }
    int currentChannel() const { return m_current; }
    // Whether the editors are locked because the amplifier is a model this console does not serve.
    bool isLocked() const { return m_locked; }

    // ---- for the start-up code and tests ----
    menuindex *topBar() const { return m_topBar; }
    eqwin *graph() const { return m_eqwin; }
    eqParam *bandEditors() const { return m_eqParam; }
    eqSet *eqModeButtons() const { return m_eqSet; }
    mHlpf *highPassEditor() const { return m_hpf; }
    mHlpf *lowPassEditor() const { return m_lpf; }
    outchn_main *strip(int ci) const { return m_strips[size_t(ci)]; }
    mBTL *bridgeToggle(int k) const { return m_btl[size_t(k)]; }
    mVolume *masterVolume() const { return m_masterVolume; }
    QPushButton *muteButton() const { return m_mute; }
    // The secondary windows are built the first time something needs them (most sessions never open
    // some of them, and the router alone took a sixth of the start-up), then kept, owned by this window.
    // A window built late shows what one built at start-up would: the current channel, model, language
    // and lock; until then whatever would only have refreshed it is skipped.
    outchn_router *routerWindow();
    outchn_delay *delayWindow();
    mScenesManager *sceneManager();
    upgrade_firmware *firmwareWindow();
    AboutForm *aboutDialog();
    // The secondary windows built so far; asking for one of them by its accessor builds it.
    QList<QWidget *> builtWindows() const;
    // The scene window's buffer exists from the start: it follows every image the amplifier sends,
    // whether the window was ever opened or not.
    mScenesManager_com *sceneBuffer() const { return m_sceneBuffer; }
    // The top bar's control service, the program's one.
    dspctrlservice *service() const;
    // What the close command does last: by default it ends the event loop with the code, so that the
    // start-up code returns through its normal road and deletes this window. Tests replace it so the
    // window survives.
    void setExitHandler(void (*handler)(int code)) { m_exit = handler; }

    // ---- the tuning history, the A/B comparison and the read-back check ----
    // Every edit that goes through this window's edit slots is recorded; a whole image arriving starts
    // the history afresh. Each side of an A/B comparison keeps a history of its own: a switch puts the
    // side left aside with its steps, and brings the other back with its own, so undo never crosses
    // from one tuning to the other.
    const tuningHistory &history() const { return m_history; }
    bool abKept() const { return m_abKept; }
    bool onSideA() const { return m_onA; }
    tuningcheck *checkWindow();
    // The measurement attached to each channel: the console's one store of them (ampform_measure.cpp).
    channelMeasurements *measurements() const { return m_measurements; }
    // "Fit EQ to target…", built when first opened.
    eqfitdialog *fitWindow() const { return m_fit; }
    // "Summed response…": built when first opened, then kept like the other windows; null before.
    summedview *summedView() const { return m_sum; }
    // The history's clock in milliseconds; tests set their own.
    void setHistoryClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // The tuning on screen: the live image and sub-output record, and how the bands are shown.
    tuningState shownTuning() const;
    // Applies a change of the whole tuning as one step of the history, the way an import or a fit's
    // "Apply" does: `wanted` is the tuning on screen (shownTuning()) with the change made in it. The open
    // step is closed; the engine sends only what differs, after the one check of sound values; the
    // screen then shows what the amplifier took, and that becomes one step named `key`, which one undo
    // takes back whole. The next edit starts a step of its own. `command` is the command's caption, for
    // the top bar's status when it cannot run now. Returns true when the amplifier took
    // all of it. Otherwise the user has been told: nothing was sent (a value no editor produces, or the
    // amplifier took nothing, and the screen stays), or only part was taken (the screen shows that
    // part, which is the step), or the console is no longer sure what the amplifier plays.
    bool applyAsStep(const tuningState &wanted, const QString &key, const QString &command);
    // Whether undo, redo and A/B are off because the screen may not show what the amplifier plays (a
    // change it did not confirm, a recall whose read failed) until the amplifier is read again.
    bool historyOff() const;

public slots:
    void slot_updateParamScene(tvam_param *xx);
    void slot_getVersion(tvam_param *);
    void slot_paramChanged(tvam_param *param);
    void slot_sceneChanged(tvam_scene *scene);
    void slot_channelchanged_outchn(int chn);
    void slot_channelchanged_router(int ci);
    void slot_syswinop(int status);
    void slot_moveWin(QPoint pos);
    void slot_indexSelected(int index, QString text);
    void slot_inSourceChanged();
    void slot_mainvol_level(float vol);
    void slot_mute(bool mute);
    void slot_InEnablesChanged_outs(int ci, int inSrc);
    void slot_ChnVolChanged_outchn(int ci);
    void slot_inLevelChanged_outs(int ci, int inSrc);
    void slot_inLevelChanged_router(int ci, int inSrc);
    void slot_channelNameIdChanged(int ci);
    void slot_outdelaychanged(int ci);
    void slot_phasechanged(int ci);
    void slot_filterchanged_params(int fi, paramfilter *pf);
    void slot_filterchanged_hlpf(int fi, paramfilter *pf);
    void slot_filterchanged_eqwin(int chnidx, int filteridx, paramfilter *filter);
    void slot_eqset_reset();
    void slot_eqset_peqmode(bool set);
    void slot_eqset_bypass(bool set);
    // Tied channels.
    void slot_linkx_vol(int ci, float delta);
    void slot_linkx_freqslope(int ci, int fi, float delta_freq, float delta_type, float delta);
    void slot_linkeq_filter(int ci, int fi, float delta_gain, float delta_freq, float delta_q,
                            int delta_enable);
    void slot_linkeq_changed(int ci, bool s);
    void slot_linkx_changed(int ci, bool s);
    void slot_btlChange(int idx, bool binded);
    // The tuning commands (ampform_history.cpp, ampform_check.cpp, ampform_eqimport.cpp).
    void slot_undo();
    void slot_redo();
    void slot_keepA();
    void slot_compareAB();
    void slot_checkAmplifier();
    void slot_checkSend();
    void slot_checkTake();
    // "Import EQ filters…": a measured filter list from a file into the current channel's bands and
    // those of its Link EQ partners, as one step of the history.
    void slot_importEq();
    // "Load measurement…", "Clear measurement" and "Fit EQ to target…" for the current channel.
    void slot_loadMeasurement();
    void slot_clearMeasurement();
    void slot_fitEq();
    // "Summed response…" opens the summed view (ampform_sum.cpp).
    void slot_summedResponse();
    void slot_subOutputEdited(int control);
    // The system asks the console to end (logout, shutdown, `kill`): the close command's road without
    // its question, as nobody is there to answer it.
    void slot_terminationRequested(int signalNumber);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Opened first thing in every edit slot. The outermost one records the edit in the history as the
    // slot ends (tied repeats and nested slots included). While a tuning is being shown the views
    // re-announce what they show; quiet() says so, and the slot then does nothing at all.
    class editScope {
    public:
        editScope(ampform *window, const QString &key);
        ~editScope();
        editScope(const editScope &) = delete;
        editScope &operator=(const editScope &) = delete;
        bool quiet() const { return m_window->m_showing; }

    private:
        ampform *m_window;
        QString m_key;
    };

    ampform();
    void createEditors();
    void createStrips();
    // Their place and size on the current layout scale; a window not built yet takes it when it is.
    void placeWindows();
    void connectEditors();

    void selectChannelFromStrip(int ci);
    void selectChannelFromRouter(int ci);
    void loadEditors(int ci);
    void reloadEditors(int ci);
    void imageArrived(const tvam_param *image);
    void repairLevels(tvam_scene *scene);
    void refreshViews();
    void fullRefresh();
    void relayoutChannels();
    void deviceCheck();
    void setLocked(bool locked);
    void factoryRestore();
    void retranslate();
    void layoutAll();
    // The close command: false when the user chose to stay. Without `ask` it never asks.
    bool closeConsole(bool ask = true);
    int outputCount() const;
    // The filter record fi (0..32) of channel ci.
    paramfilter *filterOf(int ci, int fi) const;
    void logChannelVolume(int ci) const;

    // The history's side of things (ampform_history.cpp).
    void createShortcuts();
    // Undo, redo and the A/B switch on `window`'s keys too. The router and delay windows are windows of
    // their own whose boxes give the keys to the console, so the keys work there as on the main window.
    void addHistoryShortcuts(QWidget *window);
    void startHistory();
    void noteEdit(const QString &key);
    // Which of a channel's level-record words the edit changed, so a strip's level, mute, phase and
    // delay count as different controls.
    int changedLevelWords(int ci) const;
    // How far a move to another tuning got.
    enum class moveResult { Reached, Part, Nothing };
    // Brings the amplifier and the screen to `target`: the engine's commands first, then the screen
    // shows exactly what the amplifier took. Anything short of Reached has been told to the user.
    moveResult moveTo(const tuningState &target);
    // Shows the live tuning in every view, and `graphicEq` as the band display's mode, without any
    // editor's slot running.
    void showTuning(uint32_t graphicEq);
    void showEqModes(uint32_t graphicEq);
    void updateTuningCommands();
    bool tuningBusy() const;
    // Whether the tuning command `command` (its caption) cannot run now; when it cannot, the top bar's
    // status says why. The check and its buttons work while the amplifier is unsure: they read it.
    bool tuningRefused(const QString &command, bool needsAmplifierKnown = true);
    void tellSendFailed();
    // Sends `wanted`, whose channel c holds new bands, with c's Link EQ partners taking the same bands,
    // as one step of the history; with `freeBands` the graph shows them as free filters. False (and the
    // user told) when the amplifier did not take them all; `command` names it when it is refused.
    bool sendBandsAsOneStep(int c, tuningState wanted, const QString &historyKey, bool freeBands,
                            const QString &command);
    // The measurement side (ampform_measure.cpp).
    void createMeasurements();
    void updateMeasureCommands();
    void fitApplied();
    // The screen may no longer show what the amplifier plays: history off, the top bar says so, and the
    // user is offered a fresh reading (`textKey` says what happened).
    void amplifierUnsure(const char *textKey);
    // A tuning is about to arrive whole (a synchronisation, a recall, a restore): a kept A stays A and
    // the arrival becomes B.
    void arrivalBegins();
    // The history key of an edit of filter fi of channel ci: the fields it changed, so that two controls
    // of one band or crossover are two steps. `graph`: a drag on the graph moves frequency and gain as
    // one control.
    QString filterKey(const char *prefix, int ci, int fi, bool graph) const;
    // The check's side (ampform_check.cpp): reads the amplifier and shows the comparison.
    bool readAmplifier();
    // The summed view, when it is open, takes what changed in the live image.
    void followInSum();
    // The summed view's "Apply": the proposed timings sent as one step of the history.
    void applySumTimings(const std::vector<sumTiming> &timings);
    // Everything that may signal this window (its children and the secondary windows), so that its
    // destructor can cut them off first.
    QList<QObject *> signalSources() const;

    static ampform *s_instance;

    int m_separatorY = 0;
    menuindex *m_topBar = nullptr;
    eqwin *m_eqwin = nullptr;
    eqParam *m_eqParam = nullptr;
    eqSet *m_eqSet = nullptr;
    std::array<mBTL *, kBridgeToggles> m_btl{};
    std::array<outchn_main *, kChannelCount> m_strips{};
    outchn_router *m_router = nullptr;
    outchn_delay *m_delay = nullptr;
    QLabel *m_masterCaption = nullptr;
    mVolume *m_masterVolume = nullptr;
    QPushButton *m_mute = nullptr;
    mHlpf *m_hpf = nullptr;
    mHlpf *m_lpf = nullptr;
    upgrade_firmware *m_firmware = nullptr;
    mScenesManager *m_scenes = nullptr;
    AboutForm *m_about = nullptr;
    mScenesManager_com *m_sceneBuffer = nullptr;
    int m_current = -1;
    LanguageTables *m_lang = nullptr;
    bool m_debugMode = false;
    QString m_typed;
    bool m_locked = false;
    void (*m_exit)(int code) = nullptr;
    QTimer m_settle; // refreshes the graph once the children have taken a new size

    tuningHistory m_history;
    tuningHistory m_otherHistory; // the history of the side put aside
    tuningState m_otherSide;      // the tuning put aside: A while B plays, B while A plays
    bool m_abKept = false;
    bool m_onA = false;
    int m_editDepth = 0;
    bool m_showing = false;
    bool m_batchEndPosted = false;
    QElapsedTimer m_elapsed;
    std::function<qint64()> m_clock;
    tuningcheck *m_check = nullptr;
    tuningState m_checkRead; // the amplifier's tuning as the check last read it
    channelMeasurements *m_measurements = nullptr;
    eqfitdialog *m_fit = nullptr;
    summedview *m_sum = nullptr;
};
