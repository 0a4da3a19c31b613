#pragma once

// One output channel's strip in the main window: its speaker position, level, mute, phase and delay,
// the inputs that feed it and its Link X / Link EQ groups. Every edit goes into the channel's record of
// the live image at once and is announced; the main window sends it and repeats it on tied channels.
// A strip never talks to the amplifier itself.

#include "usbctrl/tvamparam.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;
class QPushButton;
class filterinput_lineedit;
class mCheckBox;
class mVolume;

// The group a channel had while its Link X or Link EQ enable box is unchecked, so that checking the
// box again brings the group back. Process-wide like the link tables, 0 at start.
extern int32_t savedLinkX[kChannelCount];
extern int32_t savedLinkEQ[kChannelCount];

class outchn_main : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHighBoxes = 12; // high-level 1..8, Bluetooth L/R, optical L/R
    static constexpr int kLowBoxes = 8;   // low-level or aux 1..8
    static constexpr int kBluetoothLeftBox = 8;
    static constexpr int kOpticalLeftBox = 10;
    static constexpr int kInputsPerBlock = 8; // boxes 0..7 address inputs 0..7 of a wide source

    explicit outchn_main(QWidget *parent = nullptr);

    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    // Attached once by the main window, before the first refresh.
    void setChannelParam(tvam_outchn *param) { m_param = param; }
    tvam_outchn *channelParam() const { return m_param; }

    // Shows the record and the current language.
    void refresh();
    // Fits the strip to the model's output-channel count; with skipRelayout the geometry is left for
    // the next resize.
    void adaptToDevice(bool skipRelayout);
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    void setSlave(bool slave);
    bool isSlave() const { return m_slave; }
    // The second channel of this strip's bridged pair; index -1 detaches it.
    void setPartner(outchn_main *strip, tvam_outchn *param, int index);
    int partnerIndex() const { return m_partnerIndex; }
    // The channel leaves its Link X and Link EQ groups.
    void resetLinks();
    // Colours both link buttons by the channel's groups.
    void showLinkStyles();
    // The router changed input inSrc's level of this channel: the input's enable follows the level.
    void updateInLevels(int inSrc);

    // The link button style of a group; a number outside 0..6 gets the "no group" look.
    static QString linkStyle(int group);
    // The image that colours a group's link button ("hui1.png" for none or an unknown number).
    static QString linkImage(int group);

    // The parts, for the main window's tests and the gallery.
    QPushButton *channelButton() const { return m_btChn; }
    mCheckBox *highBox(int i) const;
    mCheckBox *lowBox(int i) const;
    QCheckBox *linkXEnableBox() const { return m_cbLinkX; }
    QCheckBox *linkEQEnableBox() const { return m_cbLinkEQ; }
    mVolume *volumeControl() const { return m_volume; }
    QPushButton *phaseButton() const { return m_btPhase; }
    QPushButton *muteButton() const { return m_btMute; }
    QPushButton *linkXButton() const { return m_btLinkX; }
    QPushButton *linkEQButton() const { return m_btLinkEQ; }
    QLabel *delayCaption() const { return m_lbDelay; }
    filterinput_lineedit *delayEdit() const { return m_delay; }
    QWidget *inputPanel() const { return m_inputPanel; }
    QFont inputBoxFont() const { return m_boxFont; }

signals:
    void channelChanged(int id);
    void InEnablesChanged(int ci, int inSrc);
    void ChnVolChanged(int ci);
    void linkx_vol(int ci, float delta);
    void inLevelChanged(int ci, int inSrc);
    void linkeq_changed(int ci, bool s);
    void linkx_changed(int ci, bool s);

public slots:
    void slot_clicked_btchn();
    void slot_cbs_EnableChanged(int i, QString text, bool enable);
    void slot_level_db(float vol);
    void slot_focusIn();
    void slot_mute(bool mute);
    void slot_phase(bool mute);
    void slot_delayEnter();
    void slot_linkx();
    void slot_linkeq();
    void doLinkCheckBoxClicked(bool isChecked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool hasValidIndex() const;
    void buildNameLists();
    void showInputBoxes(int source);
    void placeInputBoxes();
    void applyInputBoxFont();
    void showChannelName();
    void showCaptions();
    void copyToPartner();
    void announceLevelBlock();
    void relayout();
    void applyChannelButtonStyle();

    QPushButton *m_btChn;
    int m_index = 0;
    bool m_current = false;
    bool m_slave = false;
    mCheckBox *m_lowBoxes[kLowBoxes];
    mCheckBox *m_highBoxes[kHighBoxes];
    QCheckBox *m_cbLinkX;
    QCheckBox *m_cbLinkEQ;
    mVolume *m_volume;
    QPushButton *m_btPhase;
    QPushButton *m_btMute;
    QPushButton *m_btLinkX;
    QPushButton *m_btLinkEQ;
    QLabel *m_lbDelay;
    filterinput_lineedit *m_delay;
    QWidget *m_inputPanel;
    tvam_outchn *m_param = nullptr;
    tvam_outchn *m_partnerParam = nullptr;
    outchn_main *m_partner = nullptr;
    int m_partnerIndex = -1;
    QStringList m_speakerNames;
    QStringList m_highNames;
    QStringList m_lowNames;
    QStringList m_auxNames;
    QFont m_boxFont;
};
