#include "menuindex.h"

#include "eq/eqset.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "usbctrl/consoletick.h"
#include "usbctrl/deviceinfo.h"
#include "usbctrl/dspctrlservice.h"
#include "usbctrl/tvamparam.h"
#include "widgets/captionfit.h"
#include "widgets/dspprogressbar.h"
#include "widgets/mlabel.h"
#include "widgets/notchwheel.h"
#include "widgets/restyle.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVector>

#include <iterator>

namespace {

// Ticks of the status poll; one program-wide count, whichever tick drives it.
int g_pollTickCount = 0;

const char *const kSourceChangedSig = "void menuindex::slot_sourceChanged(const QString&)";
const char *const kSubSourceChangedSig = "void menuindex::slot_subSourceChanged(const QString&)";
const char *const kDebugMarkerWord = "DEBUG";

const QString kButtonKeys[menuindex::kCommandButtons] = {QStringLiteral("options"), QStringLiteral("scene"),
                                                         QStringLiteral("router"), QStringLiteral("delay")};
const QString kHighKey = QStringLiteral("high");
const QString kLowKey = QStringLiteral("low");
const QString kAuxKey = QStringLiteral("aux");
const QString kBluetoothKey = QStringLiteral("bluetooth");
const QString kOpticalKey = QStringLiteral("optical");
const QString kPlayerKey = QStringLiteral("player");
const QVector<QString> kGainKeys = {QStringLiteral("OFF"), QStringLiteral("30%"), QStringLiteral("50%"),
                                    QStringLiteral("80%"), QStringLiteral("100%")};
// The options menu's entries in order, the first two in its language submenu.
struct menuEntry {
    int index;
    const char *key;
};
const menuEntry kMenuTable[] = {
    {menuindex::CmdEnglish, "english"}, {menuindex::CmdChinese, "chinese"},
    {menuindex::CmdUpgrade, "upgrade"}, {menuindex::CmdRestore, "restore"},
    {menuindex::CmdAbout, "about"},     {menuindex::CmdSpdifUpgrade, "spdifupgrade"}};
constexpr int kLanguageEntries = 2;
static_assert(std::size(kMenuTable) == menuindex::kMenuEntries, "one action per entry");
const QString kConnectedKey = QStringLiteral("connected");
const QString kDisconnectedKey = QStringLiteral("disconnected");
const QString kSyncKey = QStringLiteral("sync");

// The upper bounds that pick a gain item for a stored gain (the gains the items stand for are
// kSubGainSteps, shared with the check of a tuning's values).
constexpr float kGainItemBelow[] = {0.31f, 0.51f, 0.81f}; // "30%", "50%", "80%"; "100%" above

// Captions of the sources by number; source 1 is "aux" on the models that have one.
const QVector<QString> kAllSources = {kHighKey, kLowKey, kBluetoothKey, kOpticalKey, kPlayerKey};

const QColor kBarFill(65, 70, 63, 199);

constexpr int kLargeFont = 16;
constexpr int kSmallFont = 11;

// Design-canvas layout of the bar (1920 x 39).
constexpr int kTop = 5;
constexpr int kRowHeight = 30;
constexpr int kSelectorHeight = 33;
const QRect kLogoRect(15, kTop, 30, 30);
constexpr int kButtonX = 77;
constexpr int kButtonPitch = 118;
constexpr int kButtonWidth = 99;
constexpr int kGap = 19;
constexpr int kSourceCaptionWidth = 80;
constexpr int kSourceSelectorWidth = 139;
constexpr int kSubWidth = 130; // the sub controls and the pitch after the source selector
constexpr int kMarkerWidth = kSourceSelectorWidth;
// Each control starts a gap after the slot before it; the first after the last button's slot.
constexpr int kSourceCaptionX = kButtonX + kButtonPitch * menuindex::kCommandButtons + kGap;
constexpr int kSourceSelectorX = kSourceCaptionX + kSourceCaptionWidth + kGap;
constexpr int kMixCaptionX = kSourceSelectorX + kSubWidth + kGap;
constexpr int kSubSourceX = kMixCaptionX + kSubWidth + kGap;
constexpr int kSubGainX = kSubSourceX + kSubWidth + kGap;
constexpr int kMarkerX = kSubGainX + kSubWidth + kGap;
static_assert(kSourceCaptionX == 568 && kMarkerX == 1263, "the bar's control row");
const QRect kProgressRect(1410, 8, 150, 27);
const QRect kIndicatorRect(1570, kTop, 139, kSelectorHeight);
// The A/B indicator fills the gap between the connection indicator and the window buttons.
const QRect kAbRect(1712, kTop, 46, kSelectorHeight);
const QRect kWindowButtonRect(1764, 0, 49, 26); // the first; the others follow it edge to edge
const QString kWindowButtonImages[menuindex::kWindowButtons] = {
    QStringLiteral("min0.png"), QStringLiteral("max0.png"), QStringLiteral("close0.png")};
const QString kLogoImage = QStringLiteral("sorvanti.png");
constexpr int kMenuDrop = 2; // the options menu opens this far below its button

const QString kButtonStyle =
    QStringLiteral("QPushButton{border-image:url(:/res/imgs/hui1.png);color:white;border-radius:2px;}"
                   "QPushButton:hover{border-image:url(:/res/imgs/EQ.png);color:black;}"
                   "QPushButton:disabled{color:rgb(150,150,150);}");
const QString kIndicatorStyle = QStringLiteral("QPushButton{background-color:rgb(216,0,0);color:white;"
                                               "border:none;border-radius:3px;}"
                                               "QPushButton:hover{background-color:rgb(190,0,0);}"
                                               "QPushButton:checked{background-color:rgb(66,173,251);}");
const QString kSelectorStyle =
    QStringLiteral("QComboBox{background-color:rgb(34,37,33);color:white;border:1px solid rgb(125,132,122);"
                   "border-radius:3px;padding-left:6px;}"
                   "QComboBox:disabled{color:rgb(140,140,140);border-color:rgb(80,84,78);}"
                   "QComboBox QAbstractItemView{background-color:rgb(34,37,33);color:white;"
                   "selection-background-color:rgb(66,173,251);selection-color:white;}");
const QString kCaptionStyle = QStringLiteral("color:white;");
const QString kMarkerStyle = QStringLiteral("color:rgb(255,190,0);");

bool isAnalogue(int src)
{
    return src == SrcHighLevel || src == SrcLowLevel;
}

bool isDigital(int src)
{
    return src >= SrcBluetooth && src < kSourceCount;
}

// The language key of a source's caption; source 1 is "aux" on the models that have one. Empty for an
// index outside the source table (the image may hold anything).
QString sourceKey(int src)
{
    if (src == SrcLowLevel && HasAuxInput())
        return kAuxKey;
    return src >= 0 && src < kSourceCount ? kAllSources.at(src) : QString();
}

// A shown caption back to its source; "aux" and anything unknown count as source 1.
int sourceOfText(const QString &text)
{
    for (int src = 0; src < kSourceCount; ++src) {
        if (text == getLangText(kAllSources.at(src)))
            return src;
    }
    return SrcLowLevel;
}

// The captions of the sources the model offers, in the selector's order.
QVector<QString> sourceKeysOf(uint32_t modelId)
{
    QVector<QString> keys;
    for (int src : inputSourcesOf(modelId))
        keys.append(src == SrcLowLevel && modelFacts(modelId).has(FeatureAux) ? kAuxKey
                                                                              : kAllSources.at(src));
    return keys;
}

void place(QWidget *w, const QRect &design)
{
    w->setGeometry(layoutRect(design.x(), design.y(), design.width(), design.height()));
}

void fillSelector(QComboBox *box, const QVector<QString> &keys)
{
    QStringList texts;
    for (const QString &key : keys)
        texts << getLangText(key);
    captionfit::setItems(box, texts);
}

} // namespace

menuindex::menuindex(QWidget *parent)
    : QWidget(parent), m_indicatorStyle(kIndicatorStyle), m_buttonStyle(kButtonStyle),
      m_selectorStyle(kSelectorStyle)
{
    m_logo = new QLabel(this);
    for (int i = 0; i < kWindowButtons; ++i) {
        auto *button = new mLabel(this);
        button->setIndex(i);
        connect(button, &mLabel::onclicked, this, &menuindex::onclicked_slot_win);
        m_windowButtons[i] = button;
    }
    m_debugMarker = new QLabel(this);
    m_debugMarker->setStyleSheet(kMarkerStyle);
    m_debugMarker->setAlignment(Qt::AlignCenter);

    for (const QString &key : kButtonKeys)
        m_captions << getLangText(key);
    for (int i = 0; i < kCommandButtons; ++i) {
        auto *button = new eqBtn(i, this);
        button->setStyleSheet(m_buttonStyle);
        captionfit::setCaption(button, m_captions.at(i));
        button->setCursor(Qt::PointingHandCursor);
        if (i == 0)
            connect(button, &eqBtn::onclicked, this, &menuindex::slot_popupOptionsMenu);
        else
            connect(button, &eqBtn::onclicked, this, &menuindex::onclicked_slot);
        m_buttons[i] = button;
    }

    m_sourceCaption = new QLabel(this);
    m_sourceCaption->setStyleSheet(kCaptionStyle);
    captionfit::setCaption(m_sourceCaption, getLangText(QStringLiteral("source")));
    m_mixCaption = new QLabel(this);
    m_mixCaption->setStyleSheet(kCaptionStyle);
    m_mixCaption->setAlignment(Qt::AlignCenter);

    m_sourceSelector = new QComboBox(this);
    m_subSourceSelector = new QComboBox(this);
    m_subGainSelector = new QComboBox(this);
    fillSelector(m_sourceSelector, kAllSources);
    fillSelector(m_subSourceSelector, {kBluetoothKey, kOpticalKey, kPlayerKey});
    fillSelector(m_subGainSelector, kGainKeys);
    for (QComboBox *box : {m_sourceSelector, m_subSourceSelector, m_subGainSelector}) {
        box->setStyleSheet(m_selectorStyle);
        // Every change is sent at once: a touchpad's small turn must not switch the source.
        notchwheel::install(box);
    }

    m_service = new dspctrlservice(this);
    m_progressBar = new dspprogressbar(m_service, this);

    m_indicator = new QPushButton(this);
    m_indicator->setStyleSheet(m_indicatorStyle);
    captionfit::setCaption(m_indicator, getLangText(kDisconnectedKey));
    m_indicator->setCursor(Qt::PointingHandCursor);
    m_indicator->setCheckable(true);
    m_indicator->setEnabled(false);
    connect(m_indicator, &QPushButton::clicked, this, &menuindex::usbcon);
    createStateParts();

    // The selectors announce the chosen caption, so one mapping serves every language.
    connect(m_sourceSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { slot_sourceChanged(captionfit::itemCaption(m_sourceSelector, index)); });
    connect(
        m_subSourceSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        [this](int index) { slot_subSourceChanged(captionfit::itemCaption(m_subSourceSelector, index)); });
    connect(m_subGainSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { slot_subGainChanged(captionfit::itemCaption(m_subGainSelector, index)); });
    connect(m_service, &dspctrlservice::usbstatuschanged, this, &menuindex::slot_usbstatuschanged);
    connect(m_service, &dspctrlservice::updateSubInfo, this, &menuindex::slot_updateSubInfo);

    buildOptionsMenu();

    connect(&consoletick::instance(), &consoletick::tick, this, &menuindex::slot_Event10Ms);
    updateLang();
}

menuindex::~menuindex()
{
    // The service goes with the children; none of its last signals may reach a half-destroyed bar.
    disconnect(m_service, nullptr, this, nullptr);
}

void menuindex::buildOptionsMenu()
{
    m_optionsMenu = new QMenu(this);
    // A child of the options menu, so its choices reach the options menu's triggered() as well.
    m_languageMenu = new QMenu(m_optionsMenu);
    m_optionsMenu->addMenu(m_languageMenu);
    for (int i = 0; i < kMenuEntries; ++i) {
        m_actions[i] = (i < kLanguageEntries ? m_languageMenu : m_optionsMenu)->addAction(QString());
        m_actions[i]->setData(kMenuTable[i].index);
    }
    addTuningEntries();
    // Only the options menu is connected: a language choice also fires the submenu's triggered(),
    // and listening to both would announce it twice.
    connect(m_optionsMenu, &QMenu::triggered, this, &menuindex::slot_options_menu_clicked);
}

// ---- operations for the main window ------------------------------------------------------------------

void menuindex::refresh()
{
    updateLang();
    qDebug("index %d", m_sourceSelector->count());
    restyle(m_buttons[CmdScene], m_buttonStyle);
}

void menuindex::updateLang()
{
    m_captions.clear();
    for (const QString &key : kButtonKeys)
        m_captions << getLangText(key);
    for (int i = 0; i < kCommandButtons; ++i)
        captionfit::setCaption(m_buttons[i], m_captions.at(i));
    captionfit::setCaption(m_sourceCaption, getLangText(QStringLiteral("source")));

    {
        const QSignalBlocker block(m_sourceSelector);
        fillSelector(m_sourceSelector, sourceKeysOf(liveParam()->sys.modelId));
    }
    const bool sub = hasSubOutput(liveParam()->sys.modelId);
    m_mixCaption->setVisible(sub);
    m_subSourceSelector->setVisible(sub);
    m_subGainSelector->setVisible(sub);
    if (sub) {
        captionfit::setCaption(m_mixCaption, getLangText(QStringLiteral("Mix Source")));
        slot_updateSubInfo();
    }

    selectCurrentSource();
    qDebug("updateLang inSrc=%d index=%d text=%s", liveParam()->sys.inSrc, m_sourceSelector->currentIndex(),
           qPrintable(m_sourceSelector->currentText()));

    m_languageMenu->setTitle(getLangText(QStringLiteral("language")));
    for (int i = 0; i < kMenuEntries; ++i)
        m_actions[i]->setText(getLangText(QString::fromLatin1(kMenuTable[i].key)));
    updateTuningEntries();

    captionfit::setCaption(m_indicator,
                           getLangText(m_indicator->isChecked() ? kConnectedKey : kDisconnectedKey));
    retranslateStateParts();
}

// Shows inSrc without announcing it; a source the list does not offer leaves the selection empty.
void menuindex::selectCurrentSource()
{
    const QSignalBlocker block(m_sourceSelector);
    const int src = liveParam()->sys.inSrc;
    const QString key = sourceKey(src);
    const QString text = key.isEmpty() ? QString() : getLangText(key);
    const int index = text.isEmpty() ? -1 : captionfit::findItem(m_sourceSelector, text);
    captionfit::setCurrentItem(m_sourceSelector, index);
    if (index < 0)
        qDebug("????? %s %d", qPrintable(text), src);
}

void menuindex::enableControls(bool on)
{
    for (int i = CmdScene; i < kCommandButtons; ++i)
        m_buttons[i]->setEnabled(on);
    m_sourceSelector->setEnabled(on);
    for (QAction *action : m_actions) {
        const int index = action->data().toInt();
        if (index == CmdRestore || index == CmdAbout)
            action->setVisible(on);
    }
}

void menuindex::setDebugMarker(bool on)
{
    m_debugMarker->setText(on ? QString::fromLatin1(kDebugMarkerWord) : QString());
}

void menuindex::setInputSource(int index)
{
    if (index < 0 || index >= kSourceCount) {
        qDebug("setInputSource: no source %d", index);
        return;
    }
    liveParam()->sys.inSrc = index;
    const int shown = captionfit::findItem(m_sourceSelector, getLangText(sourceKey(index)));
    if (shown >= 0) {
        m_sourceSelector->setCurrentIndex(shown);
        return;
    }
    // A source this model's list lacks: an empty selection must not be taken for a choice of source 1.
    selectCurrentSource();
}

// ---- buttons and menu --------------------------------------------------------------------------------

void menuindex::onclicked_slot(int i, QString title)
{
    emit indexSelected(i, title);
    qDebug("[mIndex] btn: i=%d,%s", i, qPrintable(title));
}

void menuindex::onclicked_slot_win(int i, QString)
{
    emit syswin(i);
}

void menuindex::slot_options_menu_clicked(QAction *pAction)
{
    if (pAction)
        onclicked_slot(pAction->data().toInt(), pAction->text());
}

void menuindex::slot_popupOptionsMenu(int, QString)
{
    eqBtn *options = m_buttons[0];
    m_optionsMenu->popup(options->mapToGlobal(options->rect().bottomLeft()) + QPoint(0, kMenuDrop));
}

// ---- sources -----------------------------------------------------------------------------------------

void menuindex::slot_sourceChanged(const QString &text)
{
    const int src = sourceOfText(text);
    qDebug("%s text=%s inSrc=%d", kSourceChangedSig, qPrintable(text), src);
    liveParam()->sys.inSrc = src;
    emit inSourceChanged();

    // The main source and the sub source stay in different families: a sub source of the chosen
    // family moves to the last one used of the other family.
    const int sub = liveW5Param()->subSource;
    qDebug("%s subSource=%d lastAnalogue=%d lastDigital=%d", kSourceChangedSig, sub, m_lastAnalogueSub,
           m_lastDigitalSub);
    if (isAnalogue(sub)) {
        m_lastAnalogueSub = sub;
        if (isAnalogue(src)) {
            qDebug("%s SendSubSource(%d)", kSourceChangedSig, m_lastDigitalSub);
            m_service->SendSubSource(m_lastDigitalSub);
        }
    } else if (isDigital(sub)) {
        m_lastDigitalSub = sub;
        if (isDigital(src)) {
            qDebug("%s SendSubSource(%d)", kSourceChangedSig, m_lastAnalogueSub);
            m_service->SendSubSource(m_lastAnalogueSub);
        }
    } else {
        // A record from the device with no source we know: remembering it would send it back later.
        qDebug("%s subSource %d out of range", kSourceChangedSig, sub);
    }
    slot_updateSubInfo();
    emit subOutputEdited(SubFollowsSource);
}

void menuindex::slot_subSourceChanged(const QString &text)
{
    const int src = sourceOfText(text);
    qDebug("%s text=%s subSource=%d", kSubSourceChangedSig, qPrintable(text), src);
    m_service->SendSubSource(src);
    emit subOutputEdited(SubSourceSelector);
}

void menuindex::slot_subGainChanged(const QString &text)
{
    for (int i = 0; i < kGainKeys.size(); ++i) {
        if (text == getLangText(kGainKeys[i])) {
            m_service->SendSubGain(kSubGainSteps[i], i != 0);
            emit subOutputEdited(SubGainSelector);
            return;
        }
    }
    m_service->SendSubGain(0.0f, false);
    emit subOutputEdited(SubGainSelector);
}

void menuindex::slot_updateSubInfo()
{
    const tvam_w5param &w5 = *liveW5Param();
    {
        const QSignalBlocker block(m_subGainSelector);
        fillSelector(m_subGainSelector, kGainKeys);
        int item = 1;
        while (item < kGainKeys.size() - 1 && !(w5.subGain < kGainItemBelow[item - 1]))
            ++item;
        captionfit::setCurrentItem(m_subGainSelector, w5.subOn == 0.0f ? 0 : item);
    }
    {
        const QSignalBlocker block(m_subSourceSelector);
        if (liveParam()->sys.inSrc < SrcBluetooth)
            fillSelector(m_subSourceSelector, {kBluetoothKey, kOpticalKey, kPlayerKey});
        else
            fillSelector(m_subSourceSelector, {kHighKey, HasAuxInput() ? kAuxKey : kLowKey});
        const QString key = sourceKey(w5.subSource);
        captionfit::setCurrentItem(
            m_subSourceSelector,
            key.isEmpty() ? -1 : captionfit::findItem(m_subSourceSelector, getLangText(key)));
    }
}

// ---- connection --------------------------------------------------------------------------------------

void menuindex::showConnected(bool connected)
{
    m_indicator->setChecked(connected);
    captionfit::setCaption(m_indicator, getLangText(connected ? kConnectedKey : kDisconnectedKey));
}

void menuindex::finishSync(bool ok)
{
    // The image may have arrived and the link gone in the optional read after it (the sub-output
    // record): a closed link is never shown as connected.
    ok = ok && m_service->RefreshUsbStatus();
    // What has just been read is what the amplifier holds.
    if (ok) {
        m_unsure = false;
        m_indicatorWasEnabled = m_indicator->isEnabled();
    }
    setSynchronised(ok);
    if (ok) {
        // A device this console does not serve is never shown as connected.
        showConnected(!m_mismatch);
        return;
    }
    m_service->CloseUsb();
    qDebug("dspSync failed, close usb!");
    showConnected(false);
}

void menuindex::slot_usbstatuschanged(bool)
{
    if (!m_service->pollEnabled) {
        // The firmware window holds the link and nothing is read into the views meanwhile; a link it
        // has closed is still shown as closed.
        if (!m_service->RefreshUsbStatus()) {
            showConnected(false);
            setSynchronised(false);
        }
        return;
    }
    if (m_service->RefreshUsbStatus()) {
        m_indicator->setEnabled(false);
        dspctrlservice::WaitMs(kSyncSettleMs);
        finishSync(m_service->dspSync());
        return;
    }
    showConnected(false);
    setSynchronised(false);
}

void menuindex::usbcon(bool s)
{
    qDebug("usbcon s=%s", s ? "true" : "false");
    m_service->SetUsbConnection(s);
    if (!m_service->RefreshUsbStatus()) {
        showConnected(false);
        setSynchronised(false);
        return;
    }
    m_indicator->setEnabled(false);
    captionfit::setCaption(m_indicator, getLangText(kSyncKey));
    const bool ok = m_service->dspSync();
    m_indicator->setEnabled(true);
    // A failed read must not leave "connected" on show: it ends like a failed automatic one.
    finishSync(ok);
}

void menuindex::slot_Event10Ms()
{
    // A tick's work can run nested event loops (a new connection starts a synchronisation); the ticks
    // that fall inside it are dropped, so the work never runs inside itself.
    if (m_inTick)
        return;
    const QScopedValueRollback<bool> busy(m_inTick, true);
    if (m_service->pollEnabled) {
        m_tickMs += kTickMs;
        if (m_tickMs >= kConnectCheckMs) {
            m_tickMs = 0;
            if (!m_service->RefreshUsbStatus() && !m_service->ConnectUsb())
                return;
        }
    }
    if (m_service->pollEnabled && m_synchronised) {
        if (++g_pollTickCount > kPollTicks) {
            m_service->PollStatus();
            g_pollTickCount = 0;
        }
    }
}

// ---- painting, layout and dragging -------------------------------------------------------------------

void menuindex::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBarFill);
}

void menuindex::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QFont large = scaledFont(kLargeFont, true);
    const QFont small = scaledFont(kSmallFont, true);

    place(m_logo, kLogoRect);
    m_logo->setPixmap(resPixmap(kLogoImage, m_logo->size()));
    for (int i = 0; i < kCommandButtons; ++i) {
        place(m_buttons[i], QRect(kButtonX + kButtonPitch * i, kTop, kButtonWidth, kRowHeight));
        captionfit::setDesignFont(m_buttons[i], large);
    }
    place(m_sourceCaption, QRect(kSourceCaptionX, kTop, kSourceCaptionWidth, kRowHeight));
    captionfit::setDesignFont(m_sourceCaption, large);
    place(m_sourceSelector, QRect(kSourceSelectorX, kTop, kSourceSelectorWidth, kSelectorHeight));
    place(m_mixCaption, QRect(kMixCaptionX, kTop, kSubWidth, kSelectorHeight));
    place(m_subSourceSelector, QRect(kSubSourceX, kTop, kSubWidth, kSelectorHeight));
    place(m_subGainSelector, QRect(kSubGainX, kTop, kSubWidth, kSelectorHeight));
    place(m_debugMarker, QRect(kMarkerX, kTop, kMarkerWidth, kSelectorHeight));
    place(m_progressBar, kProgressRect);
    place(m_indicator, kIndicatorRect);
    for (QWidget *w : std::initializer_list<QWidget *>{m_sourceSelector, m_mixCaption, m_subSourceSelector,
                                                       m_subGainSelector, m_debugMarker, m_indicator})
        captionfit::setDesignFont(w, small);
    // The status note takes the debug marker's place while it is shown.
    layoutStateParts(QRect(kMarkerX, kTop, kMarkerWidth, kSelectorHeight), kAbRect, small);
    for (int i = 0; i < kWindowButtons; ++i) {
        mLabel *button = m_windowButtons[i];
        place(button, kWindowButtonRect.translated(kWindowButtonRect.width() * i, 0));
        button->setPixmap(resPixmap(kWindowButtonImages[i], button->size()));
    }
}

void menuindex::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint offset = event->globalPos() - mapToGlobal(QPoint(0, 0));
    m_dragX = offset.x();
    m_dragY = offset.y();
    m_dragging = true;
}

void menuindex::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        emit moveWin(event->globalPos() - QPoint(m_dragX, m_dragY));
    event->accept();
}

void menuindex::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    event->accept();
}
