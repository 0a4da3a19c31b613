#include "scenes/mscenesmanager.h"

#include "dialogs.h"
#include "eq/eqset.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "presets/mscenesmanager_com.h"
#include "usbctrl/commpacket.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/captionfit.h"
#include "widgets/mlabel.h"
#include "widgets/restyle.h"
#include "widgets/windowchrome.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {

// Design units (1920 x 1080 canvas) of the window.
constexpr int kWindowWidth = 945;
constexpr int kWindowHeight = 480;
const QRect kTitleRect(12, 4, 400, 29);

constexpr int kContentLeft = 60;
constexpr int kContentWidth = 825;
const QRect kCurrentRect(kContentLeft, 56, 400, 40);
const QRect kSelectedRect(485, 56, 400, 40);
// The preset row hangs below the title bar; the sum of the bar's pixel edge and this gap is scaled
// again, as the row always has been placed.
constexpr int kPresetRowGap = 89;
constexpr int kPresetHeight = 60;
constexpr int kPresetWidthSix = 100;
constexpr int kPresetPitchSix = 145;
constexpr int kPresetWidthTen = 73;
constexpr int kPresetPitchTen = 82;
// Two rows of four operations under the presets.
constexpr int kOpsPerRow = 4;
constexpr int kOpTop = 222;
constexpr int kOpRowPitch = 74;
constexpr int kOpWidth = 186;
constexpr int kOpPitch = 213;
constexpr int kOpHeight = 56;
const QRect kStatusRect(kContentLeft, 372, kContentWidth, 32);
const QRect kProgressRect(kContentLeft, 414, kContentWidth, 26);

constexpr int kTitleFontSize = 16;
constexpr int kPresetFontSize = 23;
constexpr int kOpFontSize = 17;
constexpr int kLabelFontSize = 18;
constexpr int kPercent = 100;

const char *const kTextStyle = "color:white;";
const char *const kStatusStyle = "color:rgb(255,170,0);";
const char *const kProgressStyle =
    "QProgressBar{border:1px solid white;border-radius:3px;background-color:black;color:white;"
    "text-align:center;}"
    "QProgressBar::chunk{background-color:rgb(0,127,255);}";

// The button looks: operations orange when they may run and grey when not; preset buttons orange with
// the text telling selected (red) from current (green) from the rest (white), grey when the slot is
// empty. The selection outranks the current mark: selected and current looks like selected.
const char *const kOpOnStyle = "QPushButton{border-image:url(:/res/imgs/EQ_orange.png);color:white;}";
const char *const kOpOffStyle = "QPushButton{border-image:url(:/res/imgs/hui1.png);color:rgb(66,66,66);}";
const char *const kPresetSelectedStyle = "QPushButton{border-image:url(:/res/imgs/EQ_orange.png);color:red;}";
const char *const kPresetCurrentStyle =
    "QPushButton{border-image:url(:/res/imgs/EQ_orange.png);color:rgb(0,255,0);}";
const char *const kPresetPlainStyle = "QPushButton{border-image:url(:/res/imgs/EQ_orange.png);color:white;}";
const char *const kPresetEmptyStyle =
    "QPushButton{border-image:url(:/res/imgs/hui1.png);color:rgb(66,66,66);}";

// Captions before the first refresh, and the language keys the refresh puts in their place.
const char *const kProvisionalCaptions[mScenesManager::kOperationCount] = {
    "Preset [x]",  "Read [x]", "Write To [x]", "Delete [x]",
    "To File [x]", "File [x]", "Save All",     "Load All"};
const char *const kOpKeys[mScenesManager::kOperationCount] = {
    "scene.Preset",    "scene.Read",      "scene.Write",    "scene.Delete",
    "scene.Save File", "scene.Load File", "scene.Save All", "scene.Load All"};
// Operations below this index name the selected slot in their caption.
constexpr int kNumberedOps = mScenesManager::OpSaveAll;

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

// "[n]" for a slot index shown counted from one; the index may come from the amplifier, so it is
// widened before adding.
QString slotTag(qint64 index)
{
    return QStringLiteral("[") + QString::number(index + 1) + QStringLiteral("]");
}

int percentOf(double fraction)
{
    if (std::isnan(fraction))
        return 0;
    return int(std::clamp(fraction * kPercent, 0.0, double(kPercent)));
}

} // namespace

mScenesManager::mScenesManager(mScenesManager_com *sceneBuffer)
    : MoveableWidget(kTitleRowHeight), m_titleBar(new QLabel(this)), m_frame(new QWidget(this)),
      m_title(new mLabel(this)), m_close(new mLabel(this)), m_current(new QLabel(this)),
      m_selectedLabel(new QLabel(this)), m_status(new QLabel(this)), m_progress(new QProgressBar(this)),
      m_com(sceneBuffer ? sceneBuffer : new mScenesManager_com(this)), m_progressTimer(this)
{
    styleWindowChrome(this, {m_titleBar, m_frame, m_title, m_close});
    connect(m_close, &mLabel::onclicked, this, &mScenesManager::slot_onclose);
    for (QLabel *label : {m_current, m_selectedLabel})
        label->setStyleSheet(QString::fromLatin1(kTextStyle));
    m_selectedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setStyleSheet(QString::fromLatin1(kStatusStyle));
    m_progress->setRange(0, kPercent);
    m_progress->setValue(0);
    m_progress->setStyleSheet(QString::fromLatin1(kProgressStyle));

    for (int n = 0; n < kPresetButtons; ++n) {
        eqBtn *button = new eqBtn(n, this);
        button->setText(QString::number(n + 1));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &eqBtn::onclicked, this, &mScenesManager::slot_numsclick);
        m_presets[size_t(n)] = button;
    }
    for (int op = 0; op < kOperationCount; ++op) {
        eqBtn *button = new eqBtn(op, this);
        button->setText(QString::fromLatin1(kProvisionalCaptions[op]));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &eqBtn::onclicked, this, &mScenesManager::slot_opsclick);
        m_ops[size_t(op)] = button;
    }
    // The frame lies under everything but the title bar's lower edge; title and close button on top.
    m_titleBar->lower();
    m_title->raise();
    m_close->raise();

    m_progressTimer.setInterval(kProgressMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &mScenesManager::slot_Event10Ms);

    resize(shownSize());
    refresh();
}

eqBtn *mScenesManager::presetButton(int n) const
{
    return n >= 0 && n < kPresetButtons ? m_presets[size_t(n)] : nullptr;
}

eqBtn *mScenesManager::operationButton(int op) const
{
    return op >= 0 && op < kOperationCount ? m_ops[size_t(op)] : nullptr;
}

int mScenesManager::slotCount() const
{
    return std::clamp(presetSlotCount(liveParam()->sys.modelId), 0, kPresetButtons);
}

bool mScenesManager::slotOccupied(int n) const
{
    return n >= 0 && n < kPresetButtons && (liveParam()->sys.sceneMask & (1u << n));
}

bool mScenesManager::operationAllowed(int op) const
{
    if (op == OpSaveAll || op == OpLoadAll)
        return true;
    if (op < 0 || op >= kOperationCount || m_selected < 0 || m_selected >= slotCount())
        return false;
    const bool occupied = slotOccupied(m_selected);
    switch (op) {
    case OpPreset:
    case OpRead:
    case OpSaveFile:
        return occupied;
    case OpDelete:
        // The preset the amplifier plays now cannot be deleted.
        return occupied && m_selected != liveParam()->sys.sceneIndex;
    default: // write, load a file: an empty slot takes them too
        return true;
    }
}

bool mScenesManager::SceneDiffers() const
{
    return m_com->SceneDiffers();
}

bool mScenesManager::ReadPresetAndAnnounce(int n)
{
    // A failed read must not pass off the old buffer as the slot's scene.
    if (!m_com->ReadPresetToBuffer(n)) {
        qDebug("readScene Failed! SceneIndex(idx) = %d", n);
        return false;
    }
    emit sceneChanged(&m_com->buffer()->scene);
    qDebug("readScene OK! SceneIndex(idx) = %d", n);
    return true;
}

// ---- refresh and layout ------------------------------------------------------------------------------

void mScenesManager::refresh()
{
    const tvam_sys &sys = liveParam()->sys;
    qDebug("index:%d", sys.sceneIndex);
    captionfit::setCaption(m_current, lang("scene.Preset  POS") + slotTag(sys.sceneIndex));
    captionfit::setCaption(m_selectedLabel, lang("scene.Selected") + slotTag(m_selected));
    captionfit::setCaption(m_title, lang("scene.title"));

    for (int op = 0; op < kOperationCount; ++op) {
        eqBtn *button = m_ops[size_t(op)];
        const bool on = operationAllowed(op);
        // A refresh in the middle of an operation (the window shown, an image arriving) must not hand
        // the buttons back before it ends.
        button->setEnabled(on && !m_busy);
        restyle(button, QString::fromLatin1(on ? kOpOnStyle : kOpOffStyle));
        captionfit::setCaption(button, op < kNumberedOps ? lang(kOpKeys[op]) + slotTag(m_selected)
                                                         : lang(kOpKeys[op]));
    }
    for (int n = 0; n < kPresetButtons; ++n) {
        eqBtn *button = m_presets[size_t(n)];
        const bool selected = n == m_selected;
        const bool current = n == sys.sceneIndex;
        const char *style = kPresetPlainStyle;
        if (!slotOccupied(n))
            style = kPresetEmptyStyle;
        else if (selected)
            style = kPresetSelectedStyle;
        else if (current)
            style = kPresetCurrentStyle;
        restyle(button, QString::fromLatin1(style));
        button->setChecked(slotOccupied(n));
        button->setEnabled(!m_busy);
    }
    layoutPresets();
}

void mScenesManager::layoutPresets()
{
    const int count = slotCount();
    const bool six = count == kPresetSlotsReduced;
    const int width = six ? kPresetWidthSix : kPresetWidthTen;
    const int pitch = six ? kPresetPitchSix : kPresetPitchTen;
    const int top = m_titleBar->geometry().bottom() + kPresetRowGap;
    const QFont font = scaledFont(kPresetFontSize);
    for (int n = 0; n < kPresetButtons; ++n) {
        eqBtn *button = m_presets[size_t(n)];
        button->setGeometry(layoutRect(kContentLeft + pitch * n, top, width, kPresetHeight));
        button->setFont(font);
        button->setVisible(n < count);
    }
}

QSize mScenesManager::shownSize() const
{
    return QSize(int(layoutX(kWindowWidth)), int(layoutY(kWindowHeight)));
}

void mScenesManager::layoutContent()
{
    layoutChildren();
    layoutPresets();
}

void mScenesManager::prepareShown()
{
    refresh();
}

void mScenesManager::layoutChildren()
{
    const int w = qRound(designX(width()));
    const int h = qRound(designY(height()));
    layoutWindowChrome({m_titleBar, m_frame, m_title, m_close}, w, h, kTitleRect, kTitleFontSize);

    const QFont labelFont = scaledFont(kLabelFontSize);
    const std::pair<QLabel *, QRect> labels[] = {
        {m_current, kCurrentRect}, {m_selectedLabel, kSelectedRect}, {m_status, kStatusRect}};
    for (const auto &label : labels) {
        label.first->setGeometry(
            layoutRect(label.second.x(), label.second.y(), label.second.width(), label.second.height()));
        captionfit::setDesignFont(label.first, labelFont);
    }
    m_progress->setGeometry(
        layoutRect(kProgressRect.x(), kProgressRect.y(), kProgressRect.width(), kProgressRect.height()));
    m_progress->setFont(labelFont);

    for (int op = 0; op < kOperationCount; ++op) {
        const int x = kContentLeft + kOpPitch * (op % kOpsPerRow);
        const int y = kOpTop + kOpRowPitch * (op / kOpsPerRow);
        m_ops[size_t(op)]->setGeometry(layoutRect(x, y, kOpWidth, kOpHeight));
        captionfit::setDesignFont(m_ops[size_t(op)], scaledFont(kOpFontSize));
    }
}

void mScenesManager::showEvent(QShowEvent *event)
{
    MoveableWidget::showEvent(event);
    m_progressTimer.start();
}

void mScenesManager::hideEvent(QHideEvent *event)
{
    m_progressTimer.stop();
    MoveableWidget::hideEvent(event);
}

void mScenesManager::slot_Event10Ms()
{
    dspctrlservice *svc = dspctrl();
    int value = 0;
    if (svc && svc->UsbPid() == kPidWholeImage) {
        value = percentOf(double(svc->progress));
    } else if (svc) {
        const RateOfProgress *rate = svc->rateOfProgress();
        if (rate->done == 0)
            value = 0;
        else if (rate->finished || rate->total == 0)
            value = kPercent;
        else
            value = percentOf(double(rate->done) / double(rate->total));
    }
    m_progress->setValue(value);
}

// ---- buttons -----------------------------------------------------------------------------------------

void mScenesManager::closeEvent(QCloseEvent *event)
{
    // The window is modal: closed in the middle of a transfer, it would free the main window to exit,
    // restore or upgrade while the amplifier is still busy with the transfer.
    if (m_busy) {
        qDebug("close ignored while a scene operation runs");
        event->ignore();
        return;
    }
    MoveableWidget::closeEvent(event);
}

void mScenesManager::slot_onclose(int, QString)
{
    if (m_busy) {
        qDebug("onclose ignored while a scene operation runs");
        return;
    }
    close();
    qDebug("onclose");
}

void mScenesManager::slot_numsclick(int i, QString)
{
    if (m_busy || i < 0 || i >= slotCount())
        return;
    m_selected = i;
    refresh();
}

void mScenesManager::setAllButtonsEnabled(bool on)
{
    for (eqBtn *button : m_presets)
        button->setEnabled(on);
    for (eqBtn *button : m_ops)
        button->setEnabled(on);
}

void mScenesManager::showWait(const char *key, int n)
{
    captionfit::setCaption(m_status, lang(key) + QStringLiteral("[") + QString::number(n + 1) +
                                         QStringLiteral("] ... ") + lang("scene.wait"));
}

void mScenesManager::slot_opsclick(int i, QString)
{
    // The buttons are disabled meanwhile, but the slot can still be reached while a transfer pauses.
    if (m_busy || !operationAllowed(i)) {
        qDebug("slot_opsclick-> operation %d not allowed now", i);
        return;
    }
    m_busy = true;
    setAllButtonsEnabled(false);
    switch (i) {
    case OpPreset:
    case OpRead:
        recallSelected();
        break;
    case OpWrite:
        writeSelected();
        break;
    case OpDelete:
        deleteSelected();
        break;
    case OpSaveFile:
        saveSelectedToFile();
        break;
    case OpLoadFile:
        loadFileIntoSelected();
        break;
    case OpSaveAll:
        saveAll();
        break;
    default:
        loadAll();
        break;
    }
    captionfit::setCaption(m_status, QString());
    setAllButtonsEnabled(true);
    m_busy = false;
    refresh();
}

// ---- operations --------------------------------------------------------------------------------------

void mScenesManager::recallSelected()
{
    const int n = m_selected;
    // The slot becomes the current one only once the amplifier has recalled it: a failed recall leaves
    // the console on the preset it was showing.
    bool recalled = false;
    if (!m_com->RecallPreset(n, &recalled)) {
        // Recalled but not read: the amplifier plays the slot, the screen still shows the old preset and
        // keeps it, whole, until the amplifier is read again.
        if (recalled)
            emit amplifierNotRead();
        return;
    }
    liveParam()->sys.sceneIndex = n;
    emit paramChanged(m_com->buffer());
}

bool mScenesManager::writeSelected()
{
    tvam_param *live = liveParam();
    const int n = m_selected;
    if (!m_com->WritePreset(n, &live->scene))
        return false;
    live->sys.sceneMask |= 1u << n;
    live->sys.sceneIndex = n;
    return true;
}

void mScenesManager::deleteSelected()
{
    const int n = m_selected;
    if (dialogs::message(this, dialogs::Kind::Question, lang("Warning"), lang("scene.deleteinfo"),
                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Ok)
        return;
    qDebug("Comfirm To Delete!!!");
    if (!m_com->DeletePreset(n))
        return;
    liveParam()->sys.sceneMask &= ~(1u << n);
    dialogs::message(this, dialogs::Kind::Information, lang("Tips"), lang("scene.deleteFinished"));
    m_selected = -1;
}
