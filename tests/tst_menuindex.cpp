// The top bar against the virtual amplifier: it connects, synchronises and polls on its own, keeps the
// main and sub sources in different families, and turns buttons and menu entries into command indexes.

#include "consoleresources.h"
#include "eq/eqset.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "menuindex.h"
#include "testfixture.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"
#include "widgets/dspprogressbar.h"
#include "widgets/mlabel.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

using sim::Fault;

namespace {

constexpr int kReplyLimitMs = 250; // the product waits 70 s for a silent device; tests do not
// An upper limit only: the QTRY checks return as soon as their condition holds.
constexpr int kConnectTimeoutMs = 15000;
// The virtual amplifier gets this id in start(), so finding it in liveParam() shows that an image
// has come across.
constexpr uint32_t kDefaultModel = 0x6A00A331;
constexpr int kBarWidth = 1366;
constexpr int kBarHeight = 27;

// Set once in initTestCase(); debugLogOn() hands each category on to it.
QLoggingCategory::CategoryFilter s_previousFilter = nullptr;

// The failure lines are checked below; keep the "default" debug output on whatever the environment's
// logging rules say.
void debugLogOn(QLoggingCategory *category)
{
    // The earlier filter goes first so that its rules still hold for other categories, while
    // "default" is switched on after it. The pointer is null while installFilter() runs the new
    // filter over the existing categories, as it has not returned the old one yet.
    if (s_previousFilter)
        s_previousFilter(category);
    if (qstrcmp(category->categoryName(), "default") == 0)
        category->setEnabled(QtDebugMsg, true);
}

QString lang(const char *key)
{
    return getLangText(QString::fromLatin1(key));
}

QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Expected captions go through the same language lookup as the widgets, so the tests hold keys and
// not one language's text.
QStringList langList(const QStringList &keys)
{
    QStringList texts;
    for (const QString &key : keys)
        texts << getLangText(key);
    return texts;
}

// Looks at one menu level only: an action that opens a submenu is passed over and its entries are
// not searched. A separator has no data and reads as 0, so the lookup is meant for the non-zero
// command indexes.
QAction *actionWithData(const QMenu *menu, int index)
{
    for (QAction *a : menu->actions()) {
        if (!a->menu() && a->data().toInt() == index)
            return a;
    }
    return nullptr;
}

// Acts as a user's pick by caption. A combo box emits no change for the item it already shows, so
// callers choose a different one. A missing caption records a failure and returns from this helper
// alone; the calling test runs on.
void choose(QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
}

// Delivers the event straight to the widget before returning, without the window system or the
// real cursor. The global position is worked out from the widget's place at that moment. As Qt has
// it, a move carries NoButton as its button and the held ones in buttons, and a release no longer
// lists the released button.
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &local, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

// Each test builds its own bar through start(), with or without a virtual amplifier, and
// cleanupTest() takes both down. Tests with a device let the event loop run the bar's ticks, or
// call slot_Event10Ms() by hand to count them exactly. Tests without one write into liveParam() or
// liveW5Param() and ask the bar to show it. What the bar sends is read back from the amplifier's
// copy and its request counts.
class tst_menuindex : public sorvantiTestCase {
    Q_OBJECT
    void cleanupTest() override;

private slots:
    void initTestCase();

    void connectsAndSynchronisesOnItsOwn();
    void unplugAndReplugResynchronises();
    void mismatchStaysDisconnected();
    void failedSyncClosesAndRetries();
    void indicatorClick_data();
    void indicatorClick();
    void pausedPollingLeavesTheDeviceAlone();
    void pollsOnceEvery65Ticks();

    void sourceListPerModel_data();
    void sourceListPerModel();
    void setInputSource_data();
    void setInputSource();
    void mainSourceKeepsSubInOtherFamily_data();
    void mainSourceKeepsSubInOtherFamily();
    void subSourceReturnsToLastOfOtherFamily();
    void subGainShown_data();
    void subGainShown();
    void subChoicesAreSent();

    void optionsMenuEntries();
    void menuChoiceEmitsItsIndex_data();
    void menuChoiceEmitsItsIndex();
    void commandButtons();
    void windowButtons();
    void enableControls();
    void captionsFollowLanguage();
    void dragMovesWindow();
    void layout_data();
    void layout();

private:
    // The amplifier goes in before the console starts, as a cable before the program.
    void start(bool withDevice = true, uint32_t modelId = kDefaultModel);
    void waitConnected();

    // Null when the test started without a device.
    std::unique_ptr<sim::VirtualAmp> m_amp;
    // Declared after the amplifier, so it is also destroyed before it.
    std::unique_ptr<menuindex> m_bar;
};

void tst_menuindex::initTestCase()
{
    // Has to come before any test that expects a debug line; the return value is the filter to
    // pass on to.
    s_previousFilter = QLoggingCategory::installFilter(debugLogOn);
    initConsoleResources();
    // The bar's geometry is derived from this size, and layout() computes its expected rectangles
    // from the same setting.
    setLayoutSize(kBarWidth, 768);
}

void tst_menuindex::cleanupTest()
{
    // The bar goes first because its tick polls the amplifier; the other way round it could reach
    // for a device that is gone.
    m_bar.reset();
    m_amp.reset();
}

// Nothing is connected yet on return: the bar's first tick needs the event loop or a call by hand.
// Tests use that gap to set faults, flags and spies.
void tst_menuindex::start(bool withDevice, uint32_t modelId)
{
    if (withDevice)
        m_amp = std::make_unique<sim::VirtualAmp>(kPidWholeImage, modelId);
    m_bar = std::make_unique<menuindex>();
    // The service belongs to the bar, so the limits can be set only once the bar exists. They are
    // in place before the first tick opens the device.
    m_bar->service()->usbApi()->setReplyLimits(kReplyLimitMs, kReplyLimitMs);
    // What the main window does with an arriving image.
    menuindex *bar = m_bar.get();
    // The bar is the connection's context object, so the connection ends with it and the captured
    // pointer is not used afterwards.
    connect(bar->service(), &dspctrlservice::updateSceneParams, bar, [bar](tvam_param *p) {
        // The copy has to come before refresh(), which shows what liveParam() holds.
        std::memcpy(liveParam(), p, sizeof(tvam_param));
        bar->refresh();
    });
}

// Waits for the indicator, not for isSynchronised(), so it cannot serve a test that sets the
// mismatch flag. On a timeout the failure is recorded and only this helper returns.
void tst_menuindex::waitConnected()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_bar->connectionIndicator()->isChecked(), kConnectTimeoutMs);
}

// ---- connection ----------------------------------------------------------------------------------------

void tst_menuindex::connectsAndSynchronisesOnItsOwn()
{
    start();
    QPushButton *indicator = m_bar->connectionIndicator();
    QVERIFY(!indicator->isChecked());
    QCOMPARE(indicator->text(), QStringLiteral("Disconnected"));
    // Created before the event loop first runs, so that it sees the first synchronisation from its
    // start.
    QSignalSpy progress(m_bar->service(), &dspctrlservice::progressChanged);

    waitConnected();
    QCOMPARE(indicator->text(), QStringLiteral("Connected"));
    // The synchronisation runs inside the bar's own tick; the progress bar's tick, on the same clock,
    // still showed it moving part of the way.
    bool partWay = false;
    // Strictly between the ends: a jump from 0 to 1 alone would not show that progress was
    // reported during the read.
    for (const QList<QVariant> &shown : qAsConst(progress))
        partWay = partWay || (shown.at(0).toFloat() > 0.0f && shown.at(0).toFloat() < 1.0f);
    QVERIFY(partWay);
    QVERIFY(!indicator->isEnabled()); // a display, not a switch
    QVERIFY(m_bar->isSynchronised());
    QCOMPARE(liveParam()->sys.modelId, kDefaultModel);
    QCOMPARE(liveW5Param()->tag, kW5Tag); // the sub-output record came too, and is shown
    QCOMPARE(m_bar->subGainSelector()->currentText(), QStringLiteral("50%"));
    // The global accessor hands out this bar's own service, not another instance.
    QCOMPARE(dspctrl(), m_bar->service());

    // While synchronised the tick keeps polling the device's status.
    QTRY_VERIFY_WITH_TIMEOUT(m_amp->requestCount(CmdCode_Poll) >= 2, kConnectTimeoutMs);
}

void tst_menuindex::unplugAndReplugResynchronises()
{
    start();
    // Announced once each way, so the main window can follow it with what needs the amplifier's image.
    QSignalSpy announced(m_bar.get(), &menuindex::synchronisedChanged);
    waitConnected();
    // The baseline that tells a fresh read after plugging in from the one already made.
    const int reads = m_amp->requestCount(CmdCode_AllParam_Read);

    // The next status poll finds the cable gone.
    m_amp->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!m_bar->connectionIndicator()->isChecked(), kConnectTimeoutMs);
    QCOMPARE(m_bar->connectionIndicator()->text(), QStringLiteral("Disconnected"));
    QVERIFY(!m_bar->isSynchronised());

    // The stored source is changed while the cable is out. Were the old image kept, the selector
    // would not show Optical, so the checks below prove that the whole image was read again.
    tvam_param changed = m_amp->image();
    changed.sys.inSrc = SrcOptical;
    m_amp->setImage(changed);
    m_amp->plug();
    waitConnected();
    QCOMPARE(m_bar->connectionIndicator()->text(), QStringLiteral("Connected"));
    QVERIFY(m_amp->requestCount(CmdCode_AllParam_Read) > reads);
    QCOMPARE(liveParam()->sys.inSrc, int(SrcOptical));
    QCOMPARE(m_bar->sourceSelector()->currentText(), QStringLiteral("Optical"));
    // Connected, lost, connected again: true, false, true, so only the middle one is false.
    QCOMPARE(announced.size(), 3);
    for (int i = 0; i < announced.size(); ++i)
        QCOMPARE(announced.at(i).at(0).toBool(), i != 1);
}

// The mismatch flag changes what the indicator shows, not whether the image is read. Synchronised
// and shown as connected are therefore two separate states.
void tst_menuindex::mismatchStaysDisconnected()
{
    start();
    // Set before the first tick, so the indicator has no chance to turn on in between.
    m_bar->setMismatch(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_bar->isSynchronised(), kConnectTimeoutMs);
    QVERIFY(!m_bar->connectionIndicator()->isChecked());
    QCOMPARE(m_bar->connectionIndicator()->text(), QStringLiteral("Disconnected"));
    QCOMPARE(liveParam()->sys.modelId, kDefaultModel); // the image did arrive
}

void tst_menuindex::failedSyncClosesAndRetries()
{
    start();
    // Limited to the whole-image read, so opening the device still works and the failure falls in
    // the synchronisation.
    m_amp->injectFault(Fault::WrongCode, 10, CmdCode_AllParam_Read);
    // Must be registered before the message appears. QTest fails the test if the line never comes,
    // so this also checks that it is logged, and it relies on debugLogOn() keeping the category
    // enabled.
    QTest::ignoreMessage(QtDebugMsg, "dspSync failed, close usb!");
    // The fault is spent on the first attempt; a later connection check opens and reads again.
    waitConnected();
    QVERIFY(m_bar->isSynchronised());
    QCOMPARE(liveParam()->sys.modelId, kDefaultModel);
}

void tst_menuindex::indicatorClick_data()
{
    QTest::addColumn<bool>("faulty");
    QTest::addRow("read succeeds") << false;
    QTest::addRow("read fails") << true;
}

// The indicator is normally a display; when its click handler runs, a failed read must not be shown
// as a connection.
void tst_menuindex::indicatorClick()
{
    QFETCH(bool, faulty);
    start();
    m_bar->service()->pollEnabled = false; // the click alone does the work
    if (faulty)
        m_amp->injectFault(Fault::WrongCode, 3, CmdCode_AllParam_Read);

    // Called directly, since the disabled indicator would not take a mouse click.
    m_bar->usbcon(true);
    QPushButton *indicator = m_bar->connectionIndicator();
    QCOMPARE(indicator->isChecked(), !faulty);
    QCOMPARE(indicator->text(), faulty ? QStringLiteral("Disconnected") : QStringLiteral("Connected"));
    QCOMPARE(m_bar->isSynchronised(), !faulty);
    // After a failed read the device must be closed again, not just shown as disconnected.
    QCOMPARE(m_bar->service()->RefreshUsbStatus(), !faulty);
}

// Firmware work needs the device to itself. With pollEnabled off the tick must neither open the
// device nor read it, and switching it on again must be enough to connect.
void tst_menuindex::pausedPollingLeavesTheDeviceAlone()
{
    start();
    dspctrlservice *svc = m_bar->service();
    svc->pollEnabled = false;
    // Covers three connection check periods. The product is formed before the division, so no part
    // of a period is lost to rounding in between.
    for (int tick = 0; tick < 3 * menuindex::kConnectCheckMs / menuindex::kTickMs; ++tick)
        m_bar->slot_Event10Ms();
    QVERIFY(!svc->RefreshUsbStatus());

    // Someone else (the firmware window) opens the device: the bar does not read it meanwhile.
    QVERIFY(svc->SetUsbConnection(true));
    QCOMPARE(m_amp->requestCount(CmdCode_AllParam_Read), 0);
    QVERIFY(!m_bar->connectionIndicator()->isChecked());
    // Closed before polling resumes, so that the bar goes through its own opening and reading.
    svc->CloseUsb();

    // No other call is needed: the next connection check picks the device up.
    svc->pollEnabled = true;
    waitConnected();
}

// One period is kPollTicks + 1 ticks, 65 in all, so the loop runs 130 ticks and must see two
// polls. Whole periods make the result independent of where the tick counter stood after
// connecting.
void tst_menuindex::pollsOnceEvery65Ticks()
{
    start();
    waitConnected();
    // Driven by hand, no event loop runs in between: any 65 ticks in a row hold exactly one poll.
    const int before = m_amp->requestCount(CmdCode_Poll);
    for (int tick = 0; tick < 2 * (menuindex::kPollTicks + 1); ++tick)
        m_bar->slot_Event10Ms();
    QCOMPARE(m_amp->requestCount(CmdCode_Poll) - before, 2);
}

// ---- sources -------------------------------------------------------------------------------------------

void tst_menuindex::sourceListPerModel_data()
{
    // The column is unsigned, hence the u on every model id in the rows; a plain int would not
    // match.
    QTest::addColumn<uint>("modelId");
    QTest::addColumn<int>("inSrc");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("subShown");
    QTest::addColumn<QString>("current");

    // Keys in source index order, 0 to 4, for models that offer everything.
    const QStringList all = {"high", "low", "bluetooth", "optical", "player"};
    QTest::addRow("no device read yet") << 0u << 0 << all << true << "high";
    QTest::addRow("0x4800A501") << 0x4800A501u << 0 << QStringList{"high"} << false << "high";
    // The list has no entry for source 3, so nothing is selected rather than the wrong source
    // shown.
    QTest::addRow("0x4800A501, stored optical") << 0x4800A501u << 3 << QStringList{"high"} << false << "";
    // On some models source 1 is captioned aux instead of low; the index stays the same.
    QTest::addRow("0x4800A331") << 0x4800A331u << 1 << QStringList{"high", "aux", "bluetooth"} << false
                                << "aux";
    QTest::addRow("0x4800A431") << 0x4800A431u << 0 << QStringList{"high", "aux", "bluetooth"} << false
                                << "high";
    // Source 4 is the fourth item here, at position 3, so the selection cannot use the source
    // index as a list position.
    QTest::addRow("0x4800A332") << 0x4800A332u << 4 << QStringList{"high", "aux", "bluetooth", "player"}
                                << false << "player";
    QTest::addRow("0x4800B131") << 0x4800B131u << 1 << QStringList{"high", "low", "bluetooth"} << false
                                << "low";
    QTest::addRow("0x6A00A431") << 0x6A00A431u << 3
                                << QStringList{"high", "aux", "bluetooth", "optical", "player"} << true
                                << "optical";
    QTest::addRow("0x6A00A332") << 0x6A00A332u << 1 << all << true << "low";
    QTest::addRow("0x8C00AA02") << 0x8C00AA02u << 2 << all << true << "bluetooth";
    // An unknown id gets the full source list but no sub-output controls, unlike id 0.
    QTest::addRow("unknown model") << 0x12345678u << 2 << all << false << "bluetooth";
    QTest::addRow("source index past the table") << 0u << 9 << all << true << "";
    QTest::addRow("negative source index") << 0u << -1 << all << true << "";
}

// Writes a model and a source straight into the live image and checks what the bar makes of them,
// including that filling the list counts as no choice by the user.
void tst_menuindex::sourceListPerModel()
{
    QFETCH(uint, modelId);
    QFETCH(int, inSrc);
    QFETCH(QStringList, items);
    QFETCH(bool, subShown);
    QFETCH(QString, current);
    start(false);
    // Created before updateLang(), so a signal let out while the list is rebuilt would be caught.
    QSignalSpy announced(m_bar.get(), &menuindex::inSourceChanged);

    liveParam()->sys.modelId = modelId;
    liveParam()->sys.inSrc = inSrc;
    m_bar->updateLang();

    QCOMPARE(itemsOf(m_bar->sourceSelector()), langList(items));
    QCOMPARE(m_bar->sourceSelector()->currentText(), current.isEmpty() ? QString() : getLangText(current));
    // isHidden() and not isVisible(): the bar itself is never shown here, so none of its children
    // would count as visible.
    QCOMPARE(!m_bar->mixSourceCaption()->isHidden(), subShown);
    QCOMPARE(!m_bar->subSourceSelector()->isHidden(), subShown);
    QCOMPARE(!m_bar->subGainSelector()->isHidden(), subShown);
    QCOMPARE(liveParam()->sys.inSrc, inSrc); // showing never rewrites the image
    QCOMPARE(announced.count(), 0);
}

void tst_menuindex::setInputSource_data()
{
    QTest::addColumn<uint>("modelId");
    QTest::addColumn<int>("startSrc");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("inSrc");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("announced");

    // The source moves from 3 to 0 and the selector changes with it, so listeners are told once.
    QTest::addRow("after a factory restore") << 0u << 3 << 0 << 0 << "high" << 1;
    QTest::addRow("caption already shown") << 0u << 0 << 0 << 0 << "high" << 0;
    QTest::addRow("aux model, source 1") << 0x6A00A431u << 0 << 1 << 1 << "aux" << 1;
    // The index is valid and is stored, but the model's list has no entry for it: the selector
    // goes blank and nothing is announced.
    QTest::addRow("source the model lacks") << 0x4800A501u << 0 << 3 << 3 << "" << 0;
    // An index outside the table leaves source 2 as it was, in the image and on the selector.
    QTest::addRow("index past the table") << 0u << 2 << 7 << 2 << "bluetooth" << 0;
    QTest::addRow("negative index") << 0u << 2 << -1 << 2 << "bluetooth" << 0;
}

void tst_menuindex::setInputSource()
{
    QFETCH(uint, modelId);
    QFETCH(int, startSrc);
    QFETCH(int, index);
    QFETCH(int, inSrc);
    QFETCH(QString, shown);
    QFETCH(int, announced);
    start(false);
    liveParam()->sys.modelId = modelId;
    liveParam()->sys.inSrc = startSrc;
    m_bar->updateLang();
    // Created after updateLang(), so it counts only what setInputSource() causes.
    QSignalSpy spy(m_bar.get(), &menuindex::inSourceChanged);

    m_bar->setInputSource(index);
    QCOMPARE(liveParam()->sys.inSrc, inSrc);
    QCOMPARE(m_bar->sourceSelector()->currentText(), shown.isEmpty() ? QString() : getLangText(shown));
    QCOMPARE(spy.count(), announced);
}

// Sources 0 and 1 are the analogue family, 2 to 4 the digital one. The sub source moves only when
// the new main source falls into its own family, and the sub selector then offers the other
// family.
void tst_menuindex::mainSourceKeepsSubInOtherFamily_data()
{
    QTest::addColumn<int>("subBefore");
    QTest::addColumn<QString>("mainKey");
    QTest::addColumn<int>("subAfter");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QStringList>("subItems");
    QTest::addColumn<QString>("subShown"); // key of the sub selector's current item, or none

    const QStringList analogue = {"high", "low"};
    const QStringList digital = {"bluetooth", "optical", "player"};
    // Main 3 and sub 2 are both digital, so the sub goes to 0, the first analogue source, and is
    // sent.
    QTest::addRow("bluetooth sub, optical main") << 2 << "optical" << 0 << true << analogue << "high";
    // Main 1 and sub 3 are already apart, so nothing changes and nothing is sent.
    QTest::addRow("optical sub, low main") << 3 << "low" << 3 << false << digital << "optical";
    QTest::addRow("low sub, low main") << 1 << "low" << 2 << true << digital << "bluetooth";
    QTest::addRow("high sub, player main") << 0 << "player" << 0 << false << analogue << "high";
    // 9 belongs to neither family, so it is left alone and no item is selected.
    QTest::addRow("unknown sub from the device") << 9 << "optical" << 9 << false << analogue << "";
}

void tst_menuindex::mainSourceKeepsSubInOtherFamily()
{
    QFETCH(int, subBefore);
    QFETCH(QString, mainKey);
    QFETCH(int, subAfter);
    QFETCH(bool, sent);
    QFETCH(QStringList, subItems);
    QFETCH(QString, subShown);
    start();
    waitConnected();
    QCOMPARE(liveParam()->sys.inSrc, int(SrcHighLevel));
    // Written straight into the live record, past the selector, so the amplifier does not hear of
    // this starting value.
    liveW5Param()->subSource = subBefore;
    // Counted from here, so requests made while connecting play no part.
    const int sends = m_amp->requestCount(CmdCode_SubInfo);
    QSignalSpy announced(m_bar.get(), &menuindex::inSourceChanged);

    choose(m_bar->sourceSelector(), getLangText(mainKey));
    QCOMPARE(announced.count(), 1);
    QCOMPARE(liveW5Param()->subSource, subAfter);
    QCOMPARE(m_amp->requestCount(CmdCode_SubInfo) - sends, sent ? 1 : 0);
    // Without a send the amplifier still holds its own value, so its copy is compared only when
    // one was expected.
    if (sent)
        QCOMPARE(m_amp->w5Param().subSource, subAfter);
    QCOMPARE(itemsOf(m_bar->subSourceSelector()), langList(subItems));
    QCOMPARE(m_bar->subSourceSelector()->currentText(),
             subShown.isEmpty() ? QString() : getLangText(subShown));
}

// The bar remembers the last sub source of each family and returns to it when the main source
// forces a change. The sub goes low, low, bluetooth, player by the user's choice, low again, then
// player again. Without the memory the last two steps would give high and bluetooth, the first of
// each family.
void tst_menuindex::subSourceReturnsToLastOfOtherFamily()
{
    start();
    waitConnected();
    QComboBox *main = m_bar->sourceSelector();
    liveW5Param()->subSource = SrcLowLevel;

    choose(main, lang("optical")); // already apart: "low" is remembered
    QCOMPARE(liveW5Param()->subSource, int(SrcLowLevel));
    choose(main, lang("low")); // together: the first digital one, bluetooth
    QCOMPARE(m_amp->w5Param().subSource, int(SrcBluetooth));
    choose(m_bar->subSourceSelector(), lang("player"));
    QCOMPARE(m_amp->w5Param().subSource, int(SrcPlayer));
    choose(main, lang("optical")); // back to the remembered analogue one
    QCOMPARE(m_amp->w5Param().subSource, int(SrcLowLevel));
    QCOMPARE(m_bar->subSourceSelector()->currentText(), lang("low"));
    choose(main, lang("high")); // and to the digital one the user chose
    QCOMPARE(m_amp->w5Param().subSource, int(SrcPlayer));
    QCOMPARE(m_bar->subSourceSelector()->currentText(), lang("player"));
}

void tst_menuindex::subGainShown_data()
{
    QTest::addColumn<float>("subOn");
    QTest::addColumn<float>("subGain");
    QTest::addColumn<QString>("shown");

    QTest::addRow("0.8") << 1.0f << 0.8f << "80%";
    QTest::addRow("0.3") << 1.0f << 0.3f << "30%";
    QTest::addRow("0.5") << 1.0f << 0.5f << "50%";
    // 0.95 lies between two steps of the list and is shown as 100%.
    QTest::addRow("0.95") << 1.0f << 0.95f << "100%";
    // The switch wins over the gain: 0.8 is stored, yet OFF is shown.
    QTest::addRow("off") << 0.0f << 0.8f << "OFF";
    // Every comparison with NaN is false; the row fixes which item is shown then.
    QTest::addRow("not a number") << 1.0f << std::nanf("") << "100%";
}

void tst_menuindex::subGainShown()
{
    QFETCH(float, subOn);
    QFETCH(float, subGain);
    QFETCH(QString, shown);
    start(false);
    liveW5Param()->subOn = subOn;
    liveW5Param()->subGain = subGain;

    // Emitted by hand in place of an arriving record; the bar reads the values from liveW5Param().
    emit m_bar->service()->updateSubInfo();
    QCOMPARE(m_bar->subGainSelector()->currentText(), getLangText(shown));
    QCOMPARE(itemsOf(m_bar->subGainSelector()), langList({"OFF", "30%", "50%", "80%", "100%"}));
    // Showing the record does not rewrite it.
    QCOMPARE(std::memcmp(&liveW5Param()->subGain, &subGain, sizeof(float)), 0);
    QCOMPARE(liveW5Param()->subOn, subOn);
}

// A choice on the bar goes out to the amplifier at once, so each check reads the amplifier's own
// copy of the record.
void tst_menuindex::subChoicesAreSent()
{
    start();
    waitConnected();
    // The selector shows 50% after connecting, so this is a real change.
    choose(m_bar->subGainSelector(), lang("80%"));
    QCOMPARE(m_amp->w5Param().subGain, 0.8f);
    QCOMPARE(m_amp->w5Param().subOn, 1.0f);
    // OFF writes both fields, gain 0 and switch 0, where a percentage sets the switch to 1.
    choose(m_bar->subGainSelector(), lang("OFF"));
    QCOMPARE(m_amp->w5Param().subGain, 0.0f);
    QCOMPARE(m_amp->w5Param().subOn, 0.0f);
    // On offer because the main source is still high, which leaves the digital family to the sub
    // output.
    choose(m_bar->subSourceSelector(), lang("optical"));
    QCOMPARE(m_amp->w5Param().subSource, int(SrcOptical));
}

// ---- buttons and menu ----------------------------------------------------------------------------------

void tst_menuindex::optionsMenuEntries()
{
    start(false);
    const QList<QAction *> entries = m_bar->optionsMenu()->actions();
    constexpr int kFirstEntries = 5; // the language submenu and four entries, as they always were
    // Five entries, one separator and the tuning entries: 5 + 1 + 10 = 16.
    QCOMPARE(entries.size(), kFirstEntries + 1 + menuindex::kTuningEntries);
    QCOMPARE(entries.at(0)->menu(), m_bar->languageMenu());
    QCOMPARE(m_bar->languageMenu()->title(), lang("language"));

    const QList<QAction *> languages = m_bar->languageMenu()->actions();
    QCOMPARE(languages.size(), 2);
    const QList<QPair<QString, int>> expected = {{lang("english"), 20}, {lang("chinese"), 22},
                                                 {lang("upgrade"), 11}, {lang("restore"), 12},
                                                 {lang("about"), 13},   {lang("spdifupgrade"), 14}};
    // Entry 0 only opens the language submenu and carries no index, so it is left out. The two
    // languages and the next four entries line up with the six expected pairs.
    const QList<QAction *> all = languages + entries.mid(1, kFirstEntries - 1);
    for (int i = 0; i < all.size(); ++i) {
        QCOMPARE(all.at(i)->text(), expected.at(i).first);
        QCOMPARE(all.at(i)->data().toInt(), expected.at(i).second);
    }

    // The tuning entries come after them, below a separator, each naming the main window's key.
    QVERIFY(entries.at(kFirstEntries)->isSeparator());
    // QMenu draws the text behind the tab as the shortcut column.
    const QList<QPair<QString, int>> tuning = {{QStringLiteral("Undo\tCtrl+Z"), 30},
                                               {QStringLiteral("Redo\tCtrl+Shift+Z"), 31},
                                               {QStringLiteral("Keep as A"), 32},
                                               {QStringLiteral("Compare A/B\tCtrl+B"), 33},
                                               {QStringLiteral("Check amplifier"), 34},
                                               {QStringLiteral("Import EQ filters\u2026"), 35},
                                               {QStringLiteral("Load measurement\u2026"), 36},
                                               {QStringLiteral("Clear measurement"), 37},
                                               {QStringLiteral("Fit EQ to target\u2026"), 38},
                                               {QStringLiteral("Summed response\u2026"), 39}};
    QCOMPARE(tuning.size(), menuindex::kTuningEntries);
    for (int i = 0; i < tuning.size(); ++i) {
        QAction *entry = entries.at(kFirstEntries + 1 + i);
        QCOMPARE(entry->text(), tuning.at(i).first);
        QCOMPARE(entry->data().toInt(), tuning.at(i).second);
        // The lookup by index must return the very action in the menu, since its checked or
        // enabled state is changed through it.
        QCOMPARE(m_bar->commandAction(tuning.at(i).second), entry);
    }
    QVERIFY(m_bar->commandAction(menuindex::CmdCompareAB)->isCheckable());
}

void tst_menuindex::menuChoiceEmitsItsIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("inLanguageMenu");
    QTest::addRow("english") << 20 << true;
    QTest::addRow("chinese") << 22 << true;
    QTest::addRow("upgrade") << 11 << false;
    QTest::addRow("restore") << 12 << false;
    QTest::addRow("about") << 13 << false;
    QTest::addRow("spdifupgrade") << 14 << false;
    QTest::addRow("undo") << 30 << false;
    QTest::addRow("redo") << 31 << false;
    QTest::addRow("keep as A") << 32 << false;
    QTest::addRow("compare A/B") << 33 << false;
    QTest::addRow("check amplifier") << 34 << false;
    QTest::addRow("import EQ filters") << 35 << false;
    QTest::addRow("load measurement") << 36 << false;
    QTest::addRow("clear measurement") << 37 << false;
    QTest::addRow("fit EQ") << 38 << false;
    QTest::addRow("summed response") << 39 << false;
}

void tst_menuindex::menuChoiceEmitsItsIndex()
{
    QFETCH(int, index);
    QFETCH(bool, inLanguageMenu);
    start(false);
    // actionWithData() does not go into submenus, so the row says which menu to search.
    QAction *action = actionWithData(inLanguageMenu ? m_bar->languageMenu() : m_bar->optionsMenu(), index);
    QVERIFY(action);
    QSignalSpy spy(m_bar.get(), &menuindex::indexSelected);
    action->trigger();
    // A QMenu also emits triggered for the entries of its submenus, so a handler on both menus
    // would report a language twice.
    QCOMPARE(spy.count(), 1); // once, even for the submenu's entries
    QCOMPARE(spy.at(0).at(0).toInt(), index);
    QCOMPARE(spy.at(0).at(1).toString(), action->text());
}

void tst_menuindex::commandButtons()
{
    start(false);
    m_bar->resize(kBarWidth, kBarHeight);
    m_bar->show();
    QSignalSpy spy(m_bar.get(), &menuindex::indexSelected);
    const QStringList captions = langList({"options", "scene", "router", "delay"});
    // Starts at 1 because button 0 opens the menu instead of sending an index. Each click adds one
    // signal, so the count equals i.
    for (int i = 1; i < menuindex::kCommandButtons; ++i) {
        QCOMPARE(m_bar->commandButton(i)->text(), captions.at(i));
        QTest::mouseClick(m_bar->commandButton(i), Qt::LeftButton);
        QCOMPARE(spy.count(), i);
        QCOMPARE(spy.last().at(0).toInt(), i);
        QCOMPARE(spy.last().at(1).toString(), captions.at(i));
    }

    spy.clear();
    QTest::mouseClick(m_bar->commandButton(0), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    // The menu may open only after the event loop has run, so the check waits.
    QTRY_VERIFY(m_bar->optionsMenu()->isVisible());
    // An open popup takes the mouse and keyboard, so it is closed before the test ends.
    m_bar->optionsMenu()->hide();
}

void tst_menuindex::windowButtons()
{
    start(false);
    QSignalSpy spy(m_bar.get(), &menuindex::syswin);
    for (int i = 0; i < menuindex::kWindowButtons; ++i)
        sendMouse(m_bar->windowButton(i), QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton,
                  Qt::LeftButton);
    QCOMPARE(spy.count(), 3);
    for (int i = 0; i < menuindex::kWindowButtons; ++i)
        QCOMPARE(spy.at(i).at(0).toInt(), i);
}

void tst_menuindex::enableControls()
{
    start(false);
    // Kept to compare against, as the indicator's state must not follow enableControls().
    const bool indicatorEnabled = m_bar->connectionIndicator()->isEnabled();
    // Off first, then on, so the test sees the controls both taken away and given back.
    for (bool on : {false, true}) {
        m_bar->enableControls(on);
        QVERIFY(m_bar->commandButton(0)->isEnabled());
        for (int i = 1; i < menuindex::kCommandButtons; ++i)
            QCOMPARE(m_bar->commandButton(i)->isEnabled(), on);
        QCOMPARE(m_bar->sourceSelector()->isEnabled(), on);
        QCOMPARE(actionWithData(m_bar->optionsMenu(), menuindex::CmdRestore)->isVisible(), on);
        QCOMPARE(actionWithData(m_bar->optionsMenu(), menuindex::CmdAbout)->isVisible(), on);
        // Both upgrade entries stay in the menu either way, so firmware can still be loaded while
        // the other controls are off.
        QVERIFY(actionWithData(m_bar->optionsMenu(), menuindex::CmdUpgrade)->isVisible());
        QVERIFY(actionWithData(m_bar->optionsMenu(), menuindex::CmdSpdifUpgrade)->isVisible());
        QCOMPARE(m_bar->connectionIndicator()->isEnabled(), indicatorEnabled);
    }
}

// Changing the language map alters no widget by itself; refresh() rewrites the captions. The
// selected source has to survive that although all item texts change.
void tst_menuindex::captionsFollowLanguage()
{
    start(false);
    liveParam()->sys.inSrc = SrcOptical;
    m_bar->setDebugMarker(true);
    LanguageTables::instance().setLangMap(LanguageTables::Chinese);
    m_bar->refresh();

    QCOMPARE(m_bar->commandButton(2)->text(), QStringLiteral("路由"));
    QCOMPARE(m_bar->sourceSelector()->currentText(), QStringLiteral("光纤"));
    QCOMPARE(m_bar->connectionIndicator()->text(), QStringLiteral("未连接"));
    QCOMPARE(m_bar->languageMenu()->actions().at(0)->text(), QStringLiteral("英语"));
    // Checked after refresh(): the marker is kept and its text is not translated.
    QCOMPARE(m_bar->debugMarker()->text(), QStringLiteral("DEBUG"));
    m_bar->setDebugMarker(false);
    QVERIFY(m_bar->debugMarker()->text().isEmpty());
}

void tst_menuindex::dragMovesWindow()
{
    start(false);
    m_bar->resize(kBarWidth, kBarHeight);
    m_bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bar.get()));
    QSignalSpy spy(m_bar.get(), &menuindex::moveWin);
    // Between the logo and the first button: the bar itself.
    const QPoint press(int(layoutX(60)), int(layoutY(20)));
    const QPoint topLeft = m_bar->mapToGlobal(QPoint(0, 0));

    // A drag with the right button must not move the window.
    sendMouse(m_bar.get(), QEvent::MouseButtonPress, press, Qt::RightButton, Qt::RightButton);
    sendMouse(m_bar.get(), QEvent::MouseMove, press + QPoint(5, 5), Qt::NoButton, Qt::RightButton);
    QCOMPARE(spy.count(), 0);
    sendMouse(m_bar.get(), QEvent::MouseButtonRelease, press, Qt::RightButton, Qt::NoButton);

    sendMouse(m_bar.get(), QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(m_bar.get(), QEvent::MouseMove, press + QPoint(100, 40), Qt::NoButton, Qt::LeftButton);
    sendMouse(m_bar.get(), QEvent::MouseMove, press + QPoint(-30, 7), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(spy.count(), 2);
    // The window's new corner is its old one plus the mouse's way since the press.
    QCOMPARE(spy.at(0).at(0).toPoint(), topLeft + QPoint(100, 40));
    // Nothing is connected to moveWin here, so the bar has not moved and this offset too counts
    // from the first corner.
    QCOMPARE(spy.at(1).at(0).toPoint(), topLeft + QPoint(-30, 7));

    // The release ends the drag, so the move after it adds no signal.
    sendMouse(m_bar.get(), QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
    sendMouse(m_bar.get(), QEvent::MouseMove, press + QPoint(9, 9), Qt::NoButton, Qt::NoButton);
    QCOMPARE(spy.count(), 2);
}

void tst_menuindex::layout_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QRect>("design");
    // Rectangles are in design units; layout() runs them through layoutRect() to get pixels for
    // the size set in initTestCase().
    QTest::addRow("logo") << "logo" << QRect(15, 5, 30, 30);
    QTest::addRow("options button") << "button0" << QRect(77, 5, 99, 30);
    QTest::addRow("delay button") << "button3" << QRect(431, 5, 99, 30);
    QTest::addRow("source selector") << "source" << QRect(667, 5, 139, 33);
    QTest::addRow("Mix Source caption") << "mix" << QRect(816, 5, 130, 33);
    QTest::addRow("sub-source selector") << "subSource" << QRect(965, 5, 130, 33);
    QTest::addRow("sub-gain selector") << "subGain" << QRect(1114, 5, 130, 33);
    QTest::addRow("debug marker") << "marker" << QRect(1263, 5, 139, 33);
    QTest::addRow("progress display") << "progress" << QRect(1410, 8, 150, 27);
    QTest::addRow("connection indicator") << "indicator" << QRect(1570, 5, 139, 33);
    QTest::addRow("close button") << "close" << QRect(1862, 0, 49, 26);
}

void tst_menuindex::layout()
{
    QFETCH(QString, item);
    QFETCH(QRect, design);
    start(false);
    m_bar->resize(kBarWidth, kBarHeight);
    // Qt holds back a hidden widget's resize event until it is shown, so the geometry is read only
    // after both calls.
    m_bar->show();
    // The logo is taken as the first QLabel below the bar, so a label created before it would
    // break this row. value() gives null for a missing label or an unknown item name, which the
    // check on w catches.
    const QMap<QString, QWidget *> items = {
        {"logo", m_bar->findChildren<QLabel *>().value(0)},
        {"button0", m_bar->commandButton(0)},
        {"button3", m_bar->commandButton(3)},
        {"source", m_bar->sourceSelector()},
        {"mix", m_bar->mixSourceCaption()},
        {"subSource", m_bar->subSourceSelector()},
        {"subGain", m_bar->subGainSelector()},
        {"marker", m_bar->debugMarker()},
        {"progress", m_bar->progressBar()},
        {"indicator", m_bar->connectionIndicator()},
        {"close", m_bar->windowButton(2)},
    };
    QWidget *w = items.value(item);
    QVERIFY(w);
    // geometry() is relative to the parent, so the comparison holds only for direct children of
    // the bar.
    QCOMPARE(w->parentWidget(), m_bar.get());
    QVERIFY(w->isVisible());
    QCOMPARE(w->geometry(), layoutRect(design.x(), design.y(), design.width(), design.height()));
}

SORVANTI_TEST_MAIN(tst_menuindex)
#include "tst_menuindex.moc"
