/*
 * Runs the control strip of one output channel: a strip shows the record behind m_param and writes
 * each edit straight back into it. Level, mute, phase and delay edits take one path: store the
 * value, copy it to the bridged partner through copyToPartner, then announce it with signals.
 * Input boxes set an enable flag and its level together, while updateInLevels derives the flag
 * from a level changed elsewhere. Link groups live in tables shared by the strips and indexed by
 * channel, so m_index must be valid before they are touched. The way back is refresh, which
 * redraws the strip from the record without storing anything.
 */
#include "channels/outchn_main.h"

#include "channels/outchn_main_look.h"
#include "channels/outchn_main_values.h"

#include "channels/speakernames.h"
#include "languagetables.h"
#include "storage/linktables.h"
#include "usbctrl/deviceinfo.h"
#include "widgets/captionfit.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/mcheckbox.h"
#include "widgets/mvolume.h"
#include "widgets/numbercell.h"
#include "widgets/restyle.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

using namespace outchnlook;
using namespace outchnvalues;

// Groups parked while a channel's link box is unchecked, one slot per output channel.
// doLinkCheckBoxClicked fills a slot on unchecking and reads it back on checking; both tables
// start at 0, the value that stands for no group.
int32_t savedLinkX[kChannelCount] = {};
int32_t savedLinkEQ[kChannelCount] = {};

namespace {

const QChar kDegree(0x00B0);

const char *const kInitialDelayText = "0.000";
const char *const kLinkXKey = "main.linkx";
const char *const kLinkEQKey = "main.linkeq";
const char *const kDelayKey = "delay";
// Captions of the four boxes that follow the numbered inputs. The lists are read by box index, so
// the order here has to match the order of those boxes.
const char *const kSharedInputKeys[] = {"main.btleft", "main.btright", "main.optleft", "main.optright"};

// The aux-input models show the aux captions and two of the low/aux boxes.
constexpr int kAuxShownInputs = 2;

// Keys count from 1 but the list counts from 0: "main.high" yields "main.high1" at index 0,
// "main.high2" at index 1 and so on, with the shared captions appended last.
QStringList inputNames(const char *prefix)
{
    QStringList names;
    for (int i = 1; i <= outchn_main::kInputsPerBlock; ++i)
        names << getLangText(QString::fromLatin1(prefix) + QString::number(i));
    for (const char *key : kSharedInputKeys)
        names << getLangText(QLatin1String(key));
    return names;
}

// Showing a record only shows it: the button's handler would store the value its state stands for and
// copy the level block to a bridged partner, so a refresh from a tuning (an undo, an A/B switch, a
// phase the delay window set) would rewrite the partner and send the block again.
void showChecked(QPushButton *button, bool checked)
{
    const QSignalBlocker block(button);
    button->setChecked(checked);
}

QPushButton *makeButton(QWidget *parent, const QString &style)
{
    auto *button = new QPushButton(parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(style);
    return button;
}

} // namespace

outchn_main::outchn_main(QWidget *parent)
    : QWidget(parent), m_btChn(makeButton(this, QString())), m_cbLinkX(new QCheckBox(this)),
      m_cbLinkEQ(new QCheckBox(this)), m_volume(new mVolume(kLevelMin, kLevelMax, this)),
      m_btPhase(makeButton(this, QString::fromLatin1(kPhaseButtonStyle))),
      m_btMute(makeButton(this, QString::fromLatin1(kMuteButtonStyle))),
      m_btLinkX(makeButton(this, linkStyle(0))), m_btLinkEQ(makeButton(this, linkStyle(0))),
      m_lbDelay(new QLabel(this)), m_delay(new filterinput_lineedit(this)), m_inputPanel(new QWidget(this))
{
    m_btChn->setCheckable(true);
    applyChannelButtonStyle();
    connect(m_btChn, &QPushButton::clicked, this, &outchn_main::slot_clicked_btchn);

    for (int i = 0; i < kHighBoxes; ++i) {
        m_highBoxes[i] = new mCheckBox(m_inputPanel);
        m_highBoxes[i]->setIndex(i);
    }
    for (int i = 0; i < kLowBoxes; ++i) {
        m_lowBoxes[i] = new mCheckBox(m_inputPanel);
        m_lowBoxes[i]->setIndex(i);
    }
    for (mCheckBox *box : m_highBoxes)
        connect(box, &mCheckBox::onclicked, this, &outchn_main::slot_cbs_EnableChanged);
    for (mCheckBox *box : m_lowBoxes)
        connect(box, &mCheckBox::onclicked, this, &outchn_main::slot_cbs_EnableChanged);

    // Both boxes start checked, so the user's first click unchecks and fills the saved slot before
    // anything is restored from it. Since clicked is not emitted by setChecked, setting the state
    // from code never moves a group.
    for (QCheckBox *box : {m_cbLinkX, m_cbLinkEQ}) {
        box->setChecked(true);
        box->setCursor(Qt::PointingHandCursor);
        connect(box, &QCheckBox::clicked, this, &outchn_main::doLinkCheckBoxClicked);
    }

    connect(m_volume, &mVolume::valueChanged_db, this, &outchn_main::slot_level_db);
    connect(m_volume, &mVolume::focusIn, this, &outchn_main::slot_focusIn);

    m_btPhase->setCheckable(true);
    m_btPhase->setText(QLatin1Char('0') + kDegree);
    // Unlike clicked, toggled also fires when code calls setChecked. That is why a refresh has to
    // go through showChecked for the phase and mute buttons.
    connect(m_btPhase, &QPushButton::toggled, this, &outchn_main::slot_phase);
    m_btMute->setCheckable(true);
    connect(m_btMute, &QPushButton::toggled, this, &outchn_main::slot_mute);

    m_btLinkX->setText(QStringLiteral("Link X"));
    m_btLinkEQ->setText(QStringLiteral("Link EQ"));
    connect(m_btLinkX, &QPushButton::clicked, this, &outchn_main::slot_linkx);
    connect(m_btLinkEQ, &QPushButton::clicked, this, &outchn_main::slot_linkeq);

    m_lbDelay->setText(QStringLiteral("Delay"));
    m_lbDelay->setAlignment(Qt::AlignCenter);
    m_lbDelay->setStyleSheet(QString::fromLatin1(kDelayCaptionStyle));

    m_delay->setStep(kDelayStep);
    m_delay->setRange(kDelayMin, kDelayMax);
    // The same number cell as the delay window's, so "3,2" is 3.2 ms here too.
    makeNumberCell(m_delay);
    m_delay->setText(QString::fromLatin1(kInitialDelayText));
    m_delay->setAlignment(Qt::AlignCenter);
    m_delay->setStyleSheets(QString::fromLatin1(kDelayEditStyle), QString::fromLatin1(kDelayEditStyle));
    connect(m_delay, &QLineEdit::returnPressed, this, &outchn_main::slot_delayEnter);
    connect(m_delay, &filterinput_lineedit::valuechanged_wheel, this, &outchn_main::slot_delayEnter);
    connect(m_delay, &filterinput_lineedit::focusIn, this, &outchn_main::slot_focusIn);

    // This only fills the lists. The captions reach the controls with the first refresh; until
    // then the link buttons and the delay label keep the literals set above.
    buildNameLists();
}

mCheckBox *outchn_main::highBox(int i) const
{
    return i >= 0 && i < kHighBoxes ? m_highBoxes[i] : nullptr;
}

mCheckBox *outchn_main::lowBox(int i) const
{
    return i >= 0 && i < kLowBoxes ? m_lowBoxes[i] : nullptr;
}

// Guards each access to the link tables, which are plain arrays without bounds checks.
bool outchn_main::hasValidIndex() const
{
    return m_index >= 0 && m_index < kChannelCount;
}

// A group outside the image table falls back to image 0, so an unexpected number in a link table
// cannot index past the end.
QString outchn_main::linkImage(int group)
{
    return QString::fromLatin1(kLinkImages[group >= 0 && group < kLinkStyleCount ? group : 0]);
}

QString outchn_main::linkStyle(int group)
{
    return QString::fromLatin1(kLinkStyleForm).arg(linkImage(group));
}

void outchn_main::slot_clicked_btchn()
{
    // The click toggled the button, but only the main window decides which channel is current; until
    // it does, the button keeps telling the truth.
    m_btChn->setChecked(m_current);
    emit channelChanged(m_index);
}

void outchn_main::slot_focusIn()
{
    emit channelChanged(m_index);
}

// High and low boxes share the indices from 0 up, so the current input source, not the box,
// decides which block is written. Unchecking sets the level to kLevelMin and checking sets it to
// kLevelOn; a level adjusted in between is not remembered.
void outchn_main::slot_cbs_EnableChanged(int i, QString text, bool enable)
{
    Q_UNUSED(text)
    const int source = liveParam()->sys.inSrc;
    float *level = nullptr;
    float *flag = nullptr;
    if (m_param && i >= 0 && i < kInputsPerBlock && (source == SrcHighLevel || source == SrcLowLevel)) {
        level = inLevelOf(m_param, source, i);
        flag = inEnableOf(m_param, source, i);
    } else if (m_param && i >= kBluetoothLeftBox && i < kHighBoxes &&
               (source == SrcBluetooth || source == SrcOptical)) {
        // Bluetooth and optical each hold a left and a right input, so parity turns the box index
        // into 0 or 1. This agrees with the side counted in showInputBoxes as long as the left
        // boxes have even indices.
        level = inLevelOf(m_param, source, i % 2);
        flag = inEnableOf(m_param, source, i % 2);
    }
    if (level && flag) {
        *flag = enable ? kFlagOn : kFlagOff;
        *level = enable ? kLevelOn : kLevelMin;
    }
    qDebug("slot_cbs_EnableChanged-> inSrc=%d,enable=%d", i, int(enable));
    emit InEnablesChanged(m_index, i);
    emit inLevelChanged(m_index, i);
    emit channelChanged(m_index);
}

void outchn_main::slot_level_db(float vol)
{
    if (!m_param)
        return;
    // Read before the record is overwritten, because linked channels get the difference and not
    // the new level: a move from -10 to -7 is passed on as +3.
    const float old = m_param->volOut;
    m_param->volOut = vol;
    if (hasValidIndex() && (linkX[m_index] != 0 || linkBTL[m_index] != 0)) {
        // Tied channels take the same step; from a stored level that is no number the step is counted
        // from what the control showed, never passed on as NaN.
        emit linkx_vol(m_index, vol - shownLevel(old));
    }
    // Runs after linkx_vol, so with directly connected handlers the partner ends at exactly this
    // level even if the step was applied to it as well.
    copyToPartner();
    announceLevelBlock();
}

void outchn_main::slot_mute(bool mute)
{
    if (!m_param)
        return;
    // The record stores "enabled", the button shows "muted", so the value is inverted here and
    // again in refresh.
    m_param->enable = mute ? kFlagOff : kFlagOn;
    copyToPartner();
    announceLevelBlock();
}

// The argument is the button's checked state, true for inverted. The caption is built from the
// stored number, so text and record agree.
void outchn_main::slot_phase(bool mute)
{
    if (!m_param)
        return;
    m_param->phase = mute ? kPhaseInverted : kPhaseNormal;
    m_btPhase->setText(QString::number(double(m_param->phase)) + kDegree);
    copyToPartner();
    announceLevelBlock();
}

void outchn_main::slot_delayEnter()
{
    if (!m_param)
        return;
    // Must come before value() is read, so the record takes the number the cell holds after the
    // clamp. Text typed without Enter is not stored, and the next refresh replaces it with the
    // record's delay.
    m_delay->reclamp();
    m_param->delay = float(m_delay->value());
    copyToPartner();
    announceLevelBlock();
}

// Level, mute, phase and delay share one announcement, so a change to any of them ends here.
void outchn_main::announceLevelBlock()
{
    emit ChnVolChanged(m_index);
    emit channelChanged(m_index);
}

// Copies the four values of the level block; the input flags, input levels and speaker position
// stay the partner's own. The partner's refresh shows them with the button signals blocked, so it
// does not copy back and start a loop. Without a partner strip the record is still written and
// announced.
void outchn_main::copyToPartner()
{
    if (m_partnerIndex <= 0 || !m_partnerParam || !m_param)
        return;
    m_partnerParam->delay = m_param->delay;
    m_partnerParam->enable = m_param->enable;
    m_partnerParam->phase = m_param->phase;
    m_partnerParam->volOut = m_param->volOut;
    if (m_partner)
        m_partner->refresh();
    emit ChnVolChanged(m_partnerIndex);
}

void outchn_main::slot_linkx()
{
    if (!hasValidIndex())
        return;
    // The table is advanced before the signals go out, so a directly connected handler already
    // reads the new group.
    linkX[m_index] = nextLinkGroup(linkX[m_index]);
    qDebug("outchn_main::slot_linkx linkX[idx]=%d", linkX[m_index]);
    emit linkx_changed(m_index, false);
    emit channelChanged(m_index);
    // Styled last and from the table again, so the colour also follows a change a handler made to
    // this channel's group.
    restyle(m_btLinkX, linkStyle(linkX[m_index]));
}

void outchn_main::slot_linkeq()
{
    if (!hasValidIndex())
        return;
    linkEQ[m_index] = nextLinkGroup(linkEQ[m_index]);
    emit linkeq_changed(m_index, false);
    emit channelChanged(m_index);
    restyle(m_btLinkEQ, linkStyle(linkEQ[m_index]));
}

// Unchecking takes the channel out of its group without forgetting it: group 2 moves to the saved
// slot, the table gets 0 and the button is disabled. Checking again puts 2 back. The box is
// recognised through sender(), so the slot has to be reached by a signal from one of the two
// boxes.
void outchn_main::doLinkCheckBoxClicked(bool isChecked)
{
    if (!hasValidIndex())
        return;
    int32_t *table = nullptr;
    int32_t *saved = nullptr;
    QPushButton *button = nullptr;
    if (sender() == m_cbLinkX) {
        table = linkX;
        saved = savedLinkX;
        button = m_btLinkX;
    } else if (sender() == m_cbLinkEQ) {
        table = linkEQ;
        saved = savedLinkEQ;
        button = m_btLinkEQ;
    } else {
        return;
    }
    // Parked and restored without a signal: config.dat keeps the group of the last button change.
    if (isChecked) {
        table[m_index] = saved[m_index];
    } else {
        saved[m_index] = table[m_index];
        table[m_index] = 0;
    }
    button->setEnabled(isChecked);
    restyle(button, linkStyle(table[m_index]));
}

// Clears both groups and restyles the buttons without emitting a signal; a caller that needs
// others to know must tell them itself.
void outchn_main::resetLinks()
{
    if (!hasValidIndex())
        return;
    linkX[m_index] = 0;
    linkEQ[m_index] = 0;
    showLinkStyles();
}

void outchn_main::showLinkStyles()
{
    const bool valid = hasValidIndex();
    restyle(m_btLinkX, linkStyle(valid ? linkX[m_index] : 0));
    restyle(m_btLinkEQ, linkStyle(valid ? linkEQ[m_index] : 0));
}

// Does nothing on a slave strip, which keeps the state it had. Otherwise the delay cell can be
// edited just on the current strip; focusing the cell elsewhere asks for that channel through
// slot_focusIn.
void outchn_main::setCurrent(bool current)
{
    if (m_slave)
        return;
    m_current = current;
    refresh();
    update();
    m_delay->setReadOnly(!current);
}

void outchn_main::setSlave(bool slave)
{
    m_slave = slave;
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, slave ? kSlaveTextColour : kTextColour);
    setPalette(palette);
    // The channel button takes its text colour from a style sheet, which overrides the palette, so
    // it is restyled separately. m_slave has to be set by then, as the colour is chosen from it.
    applyChannelButtonStyle();
}

void outchn_main::applyChannelButtonStyle()
{
    const QColor colour = m_slave ? kSlaveTextColour : kTextColour;
    restyle(m_btChn, QString::fromLatin1(kChannelButtonStyleForm).arg(colour.name()));
}

// Registers one direction only: edits on this strip reach the partner, and the reverse needs a
// call on the other strip. The pointers are kept as given and must stay valid until they are
// replaced.
void outchn_main::setPartner(outchn_main *strip, tvam_outchn *param, int index)
{
    m_partner = strip;
    m_partnerParam = param;
    m_partnerIndex = index;
}

// Takes an input number, despite the parameter's name, and brings that input's enable flag in line
// with its level: above kLevelMin is on, otherwise off. For Bluetooth and optical the number is
// reduced by parity, so 9 selects the right input, 1.
void outchn_main::updateInLevels(int inSrc)
{
    if (!m_param)
        return;
    const int source = liveParam()->sys.inSrc;
    const bool pair = source == SrcBluetooth || source == SrcOptical;
    if (source != SrcHighLevel && source != SrcLowLevel && !pair)
        return;
    // An input number outside the block finds no level and changes nothing.
    const int input = pair ? inSrc % 2 : inSrc;
    float *level = inLevelOf(m_param, source, input);
    float *flag = inEnableOf(m_param, source, input);
    if (!level || !flag)
        return;
    const float enable = *level > kLevelMin ? kFlagOn : kFlagOff;
    if (pair)
        qDebug("updateInLevels-> InLevels[%d]=%fdb,enable=%d", inSrc, double(*level), int(enable));
    // Compared before the flag is overwritten. An unchanged flag causes neither a redraw nor a
    // signal, so repeated level steps above the minimum stay quiet.
    const bool changed = *flag != enable;
    *flag = enable;
    if (changed) {
        refresh();
        emit InEnablesChanged(m_index, inSrc);
    }
}

void outchn_main::buildNameLists()
{
    // Names are appended, so without clearing, each refresh would make the list longer. The other
    // three lists are replaced whole.
    m_speakerNames.clear();
    for (const char *key : kSpeakerNameKeys)
        m_speakerNames << getLangText(QLatin1String(key));
    m_highNames = inputNames("main.high");
    m_lowNames = inputNames("main.low");
    m_auxNames = inputNames("main.aux");
}

// Also works without a record: the boxes then show unchecked and the captions still follow the
// language. The lists are rebuilt first because the steps below read them.
void outchn_main::refresh()
{
    buildNameLists();
    showInputBoxes(liveParam()->sys.inSrc);
    placeInputBoxes();
    applyInputBoxFont();

    if (m_param) {
        // Each step below only shows; nothing is stored or announced.
        m_volume->setValue(m_param->volOut);
        showChecked(m_btMute, m_param->enable < kFlagOn);
        // Any phase above kPhaseNormal lights the button, while the caption gives the number
        // itself, so an in-between phase set in the delay window can still be told apart.
        showChecked(m_btPhase, m_param->phase > kPhaseNormal);
        m_btPhase->setText(QString::number(double(shownPhase(m_param->phase))) + kDegree);
        m_delay->setText(delayText(m_param->delay));
    }
    m_btChn->setChecked(m_current);
    showChannelName();
    showCaptions();
}

// A source outside the known range leaves the boxes as they were. The check relies on the source
// constants being ordered from SrcHighLevel to SrcPlayer.
void outchn_main::showInputBoxes(int source)
{
    if (source < SrcHighLevel || source > SrcPlayer)
        return;
    const int inputs = currentInputCount();
    const bool aux = HasAuxInput();

    // Active: enabled and checked as the record says; idle: disabled and unchecked.
    auto show = [](mCheckBox *box, bool active, const float *flag, bool shown) {
        box->setEnabled(active);
        box->setChecked(active && flag && *flag > 0.0f);
        box->setVisible(shown);
    };

    for (int i = 0; i < kInputsPerBlock; ++i) {
        const bool active = source == SrcHighLevel;
        // The low-level source hides the high boxes, except on aux models, where both kinds stay
        // visible and the idle ones are disabled.
        const bool shown = i < inputs && (source != SrcLowLevel || aux);
        show(m_highBoxes[i], active, m_param ? inEnableOf(m_param, SrcHighLevel, i) : nullptr, shown);
    }
    for (int i = 0; i < kLowBoxes; ++i) {
        const bool active = source == SrcLowLevel;
        // On an aux model the first two low boxes show for each source. On other models they
        // appear just for the low-level source, one per input, so six inputs show up to six boxes.
        const bool shown = active ? i < (aux ? kAuxShownInputs : inputs) : aux && i < kAuxShownInputs;
        show(m_lowBoxes[i], active, m_param ? inEnableOf(m_param, SrcLowLevel, i) : nullptr, shown);
    }
    // The two pairs are never visible together: Bluetooth shows for every source but optical, and
    // optical for its own source alone.
    for (int side = 0; side < kNarrowSourceInputs; ++side) {
        const bool btActive = source == SrcBluetooth;
        show(m_highBoxes[kBluetoothLeftBox + side], btActive,
             m_param ? inEnableOf(m_param, SrcBluetooth, side) : nullptr, source != SrcOptical);
        mCheckBox *optical = m_highBoxes[kOpticalLeftBox + side];
        if (source == SrcPlayer) {
            optical->setVisible(false);
        } else {
            const bool optActive = source == SrcOptical;
            show(optical, optActive, m_param ? inEnableOf(m_param, SrcOptical, side) : nullptr, optActive);
        }
    }
}

// QStringList::at() does no recovery for a bad index, so the position is tested both as a speaker
// id and against the list's length.
void outchn_main::showChannelName()
{
    QFont font(QString::fromUtf8(kChannelFontFamily));
    font.setPixelSize(kChannelFontPixels);
    captionfit::setDesignFont(m_btChn, font);
    // A position the list does not have leaves the caption as it was.
    if (m_param && validSpeakerId(m_param->channelNameId) && m_param->channelNameId < m_speakerNames.size())
        captionfit::setCaption(m_btChn, m_speakerNames.at(m_param->channelNameId));
}

// value() returns an empty string past the end of a list, so a box without a name gets a blank
// caption. The low boxes double as the aux inputs and take their names from the matching list.
void outchn_main::showCaptions()
{
    const QStringList &lowAux = HasAuxInput() ? m_auxNames : m_lowNames;
    for (int i = 0; i < kHighBoxes; ++i)
        m_highBoxes[i]->setText(m_highNames.value(i));
    for (int i = 0; i < kLowBoxes; ++i)
        m_lowBoxes[i]->setText(lowAux.value(i));
    captionfit::setCaption(m_btLinkX, getLangText(QLatin1String(kLinkXKey)));
    captionfit::setCaption(m_btLinkEQ, getLangText(QLatin1String(kLinkEQKey)));
    captionfit::setCaption(m_lbDelay, getLangText(QLatin1String(kDelayKey)));
}
