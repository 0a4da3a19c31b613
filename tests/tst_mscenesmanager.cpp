// The scene manager end to end: buttons and their enabling, every preset operation against the virtual
// amplifier for both product ids, the file operations with scripted dialogs, and the progress bar.

#include "consoleresources.h"
#include "dialogs.h"
#include "eq/eqset.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "presets/mscenesmanager_com.h"
#include "presets/scenefiles.h"
#include "scenes/mscenesmanager.h"
#include "servicerig.h"
#include "testfixture.h"
#include "unsoundfiles.h"
#include "usbctrl/dspctrlservice.h"
#include "widgets/mlabel.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

using sim::Fault;

// QSignalSpy stores each signal argument in a QVariant, and value<tvam_param *>() can read the
// pointer back only for a declared metatype. What the variant holds is the pointer, not the image
// behind it, so a test must look at the image while its owner still lives and before anything
// rewrites it.
Q_DECLARE_METATYPE(tvam_param *)
Q_DECLARE_METATYPE(tvam_scene *)

namespace {

constexpr double kPauseScale = 0.1;

// The two model ids differ only in their top byte, yet the window has to draw a different row for
// each: presetRowFollowsSlotCount expects ten preset buttons for this one and six for the next.
constexpr uint32_t kTenSlotModel = 0x6A00A331;
constexpr uint32_t kSixSlotModel = 0x4800A331;

// The twelve channel records: what every preset transfer carries, whichever the product id.
QByteArray channelsOf(const tvam_scene &s)
{
    // The result is a deep copy compared byte for byte, so it stays valid after the scene changes
    // and no float rounding or NaN rule enters the comparison. sceneReserved is outside it and has
    // to be checked separately where it matters.
    return QByteArray(reinterpret_cast<const char *>(s.outchn), int(sizeof(s.outchn)));
}

// The slot each request with `code` named in its first data word, in order of first appearance.
QVector<int> slotsRequested(const sim::VirtualAmp &amp, uint32_t code)
{
    // A slot written or read in several packets appears once: six pair requests for slot 0, six
    // for slot 1 and six for slot 4 give {0, 1, 4}. The order is that of the wire log, so a test
    // can check the sequence of slots as well as the set.
    QVector<int> out;
    for (const sim::WireRecord &r : amp.wireLog()) {
        // Replies from the amplifier carry codes too and must not count as requests. The length
        // check keeps the memcpy below from reading past the end of a record shorter than a
        // packet.
        if (!r.fromConsole || r.bytes.size() < int(sizeof(CommPacket)))
            continue;
        // The bytes are copied into a real packet because a QByteArray promises no alignment for
        // CommPacket.
        CommPacket p;
        std::memcpy(&p, r.bytes.constData(), sizeof(p));
        if (p.CmdCode == code && !out.contains(int(p.Data[0])))
            out.append(int(p.Data[0]));
    }
    return out;
}

// Looks through the dialogs recorded so far for one with exactly this text, so a later dialog on
// top of it does not matter. Use lastShown() where the final message is the point.
bool wasShown(const QString &text)
{
    for (const dialogs::shownDialog &d : dialogs::shown()) {
        if (d.text == text)
            return true;
    }
    return false;
}

dialogs::shownDialog lastShown()
{
    // With no dialog recorded this gives back an empty one, so a test that compares its text fails
    // with a readable mismatch instead of running into the assertion of last() on an empty vector.
    const QVector<dialogs::shownDialog> all = dialogs::shown();
    return all.isEmpty() ? dialogs::shownDialog{} : all.last();
}

// Buttons of the window that can be clicked now: preset and operation buttons alike.
int enabledButtons(const mScenesManager &w)
{
    // isEnabled() does not depend on visibility, so preset buttons hidden beyond the slot count
    // are counted as well. A result of 0 therefore means that even those are switched off.
    int count = 0;
    for (int n = 0; n < mScenesManager::kPresetButtons; ++n)
        count += w.presetButton(n)->isEnabled() ? 1 : 0;
    for (int op = 0; op < mScenesManager::kOperationCount; ++op)
        count += w.operationButton(op)->isEnabled() ? 1 : 0;
    return count;
}

// What reaches the window in the middle of an operation.
enum BusyVisit { CloseLabel, CloseRequest, ShownAgain, Refreshed };

// Enabled state of operations 0..5 as bits.
uint enabledOps(const mScenesManager &w)
{
    // The loop stops before OpSaveAll because Save All and Load All do not depend on the selected
    // slot; the tests check those two on their own. With operations 2 and 5 enabled the result is
    // 0x04 | 0x20 = 0x24.
    uint bits = 0;
    for (int op = 0; op < mScenesManager::OpSaveAll; ++op) {
        if (w.operationButton(op)->isEnabled())
            bits |= 1u << op;
    }
    return bits;
}

} // namespace

// initTest is a plain override and not a slot, so Qt Test does not run it as a test of its own; it
// is reached through the base fixture. New test functions belong under private slots, with a
// matching _data function when they use QFETCH.
class tst_mscenesmanager : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;

private slots:
    void initTestCase();

    void enablingAndLooks_data();
    void enablingAndLooks();
    void presetRowFollowsSlotCount_data();
    void presetRowFollowsSlotCount();
    void deleteCurrentImpossibleDeleteOtherClearsSelection();
    void presetOperationsReachAmplifier_data();
    void presetOperationsReachAmplifier();
    void failedSlotCommandStops_data();
    void failedSlotCommandStops();
    void busyWindowStaysWithButtonsOff_data();
    void busyWindowStaysWithButtonsOff();
    void saveSlotToFile_data();
    void saveSlotToFile();
    void failedSaveShowsWriteErrorKeepsOldFile_data();
    void failedSaveShowsWriteErrorKeepsOldFile();
    void loadSceneFile_data();
    void loadSceneFile();
    void shortFileIsInactive_data();
    void shortFileIsInactive();
    void fileRepairedBeforeAmplifier_data();
    void fileRepairedBeforeAmplifier();
    void unsoundFileRefused_data();
    void unsoundFileRefused();
    void saveAllFromSixSlotAmplifier();
    void saveAllWhileDisconnected();
    void saveAllWithFailedReads();
    void loadAllIntoSixSlotAmplifier_data();
    void loadAllIntoSixSlotAmplifier();
    void readPresetAndAnnounce();
    void sceneDiffers_data();
    void sceneDiffers();
    void progressBar_data();
    void progressBar();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // A window shown offscreen, so that its geometry is real.
    std::unique_ptr<mScenesManager> openWindow();
    // Saves an all-scenes file with every slot marked and a tail from another amplifier.
    QString writeTenSlotFile();

    // Holds the files of the running test. QTemporaryDir deletes its directory when destroyed, so
    // replacing the pointer in initTest also removes what the previous test wrote.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_mscenesmanager::initTestCase()
{
    // The amplifier here is the virtual one, which needs no time to store, recall or restart: its pauses
    // are a tenth of a real one's, still longer than its own restart, so every step meets the device in
    // the state a real pause would.
    dspctrlservice::setPauseScale(kPauseScale);
    // Registered once before any spy is created: a spy needs the argument types of paramChanged
    // and sceneChanged known at run time to record them.
    qRegisterMetaType<tvam_param *>();
    qRegisterMetaType<tvam_scene *>();
    initConsoleResources();
    setLayoutSize(1366, 768);
}

void tst_mscenesmanager::initTest()
{
    // A fresh directory for each test keeps a file name such as in.amp, which several tests use,
    // from picking up content left by another one.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

std::unique_ptr<mScenesManager> tst_mscenesmanager::openWindow()
{
    // Callers that need a certain mask, index, model or progress put it in place before calling
    // this, so that the window opens on that state. The caller owns the window, and it closes with
    // the end of the test.
    auto w = std::make_unique<mScenesManager>();
    w->show();
    return w;
}

QString tst_mscenesmanager::writeTenSlotFile()
{
    // The block holds ten scenes of nearly 12 KB each, which is why it goes on the heap and not on
    // the stack.
    auto block = std::make_unique<allscenes_block>();
    tvam_param other;
    initDefaultParam(&other);
    // Ten set bits mark all ten slots occupied, four more than a six-slot amplifier can take.
    other.sys.sceneMask = 0x3FF;
    // This volume, source, index and model are what loadAllIntoSixSlotAmplifier expects not to
    // find in the live system block afterwards. They have to stay different from what the
    // synchronised amplifier reports, or a value leaking from the file would go unnoticed.
    other.sys.vol_output = -20.0f;
    other.sys.inSrc = SrcPlayer;
    other.sys.sceneIndex = 7;
    other.sys.modelId = kTenSlotModel;
    // Slot n carries the mark -1 - n, so slot 0 has -1 and slot 4 has -5. A scene that lands in
    // the wrong slot then shows as a mismatch; the loading test computes the same marks again, so
    // both must change together.
    scenefiles::buildAllScenes(block.get(), other, 10, [](int n, tvam_scene *dst) {
        *dst = markedScene(-1.0f - n);
        return true;
    });
    const QString file = path(QStringLiteral("ten.amx"));
    // An empty string stands for a failed write; the caller has to check it before queueing the
    // name.
    return scenefiles::writeAllScenes(file, *block) ? file : QString();
}

// ---- buttons -----------------------------------------------------------------------------------------

void tst_mscenesmanager::enablingAndLooks_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("select");
    QTest::addColumn<uint>("enabled"); // operations 0..5
    QTest::addColumn<QString>("selectedLook");

    // Mask 0x9 is binary 1001, so slots 0 and 3 are occupied. Slot 3 is selected while slot 0 is
    // current, and all six slot operations are expected on: 0x3F.
    QTest::addRow("occupied") << 0x9u << 0 << 3 << 0x3Fu << "color:red";
    // 0x37 is 0x3F without bit 3: being current costs the slot just one operation. It is Delete,
    // which the delete test also finds off for the current preset.
    QTest::addRow("occupied and current") << 0x9u << 3 << 3 << 0x37u << "color:red";
    // An empty slot keeps only two operations, bits 2 and 5. These are the ones that fill a slot:
    // later tests click Write and Load File on empty slots and expect them to work.
    QTest::addRow("empty") << 0x1u << 0 << 4 << 0x24u << "hui1.png";
    // The current index may name a slot the mask does not hold. It then counts as empty, with the
    // same buttons and look as an empty slot that is not current.
    QTest::addRow("empty and current") << 0x1u << 4 << 4 << 0x24u << "hui1.png";
}

void tst_mscenesmanager::enablingAndLooks()
{
    QFETCH(uint, mask);
    QFETCH(int, current);
    QFETCH(int, select);
    QFETCH(uint, enabled);
    QFETCH(QString, selectedLook);

    liveParam()->sys.sceneMask = mask;
    liveParam()->sys.sceneIndex = current;
    auto w = openWindow();
    QTest::mouseClick(w->presetButton(select), Qt::LeftButton);

    QCOMPARE(w->selectedSlot(), select);
    QCOMPARE(enabledOps(*w), enabled);
    QVERIFY(w->operationButton(mScenesManager::OpSaveAll)->isEnabled());
    QVERIFY(w->operationButton(mScenesManager::OpLoadAll)->isEnabled());
    // The picture has to agree with the enabled state on every operation button, since the style
    // sheet is set apart from the enabling and could fall out of step with it.
    for (int op = 0; op < mScenesManager::kOperationCount; ++op) {
        const QString look = w->operationButton(op)->styleSheet();
        QVERIFY2(look.contains(w->operationButton(op)->isEnabled() ? "EQ_orange.png" : "hui1.png"),
                 qPrintable(look));
    }
    QVERIFY(w->presetButton(select)->styleSheet().contains(selectedLook));
    // The current preset, when it is not the selected one, shows green text on orange.
    if (current != select && (mask & (1u << current)))
        QVERIFY(w->presetButton(current)->styleSheet().contains("color:rgb(0,255,0)"));
    // Checked stands for occupied, not for selected. A click toggles a checkable button by itself,
    // so after the click on empty slot 4 the window must have put its button back to unchecked.
    for (int n = 0; n < mScenesManager::kPresetButtons; ++n)
        QCOMPARE(w->presetButton(n)->isChecked(), bool(mask & (1u << n)));

    // Slots count from 0 in the code and from 1 on the screen: selecting slot 3 gives "Preset[4]"
    // and "Selected[4]".
    const QString number = QStringLiteral("[%1]").arg(select + 1);
    QCOMPARE(w->operationButton(mScenesManager::OpPreset)->text(), "Preset" + number);
    QCOMPARE(w->operationButton(mScenesManager::OpSaveFile)->text(), "Save File" + number);
    // Save All works on the whole set, so its caption carries no slot number.
    QCOMPARE(w->operationButton(mScenesManager::OpSaveAll)->text(), QStringLiteral("Save All"));
    QCOMPARE(w->currentLabel()->text(), QStringLiteral("Preset  POS[%1]").arg(current + 1));
    QCOMPARE(w->selectedLabel()->text(), "Selected" + number);
}

void tst_mscenesmanager::presetRowFollowsSlotCount_data()
{
    QTest::addColumn<uint>("modelId");
    QTest::addColumn<int>("presets");
    QTest::addRow("six-slot amplifier") << uint(kSixSlotModel) << 6;
    QTest::addRow("ten-slot amplifier") << uint(kTenSlotModel) << 10;
}

void tst_mscenesmanager::presetRowFollowsSlotCount()
{
    QFETCH(uint, modelId);
    QFETCH(int, presets);

    // The slot count follows from the model id in the live image, so it has to be set before the
    // window opens.
    liveParam()->sys.modelId = modelId;
    auto w = openWindow();
    QCOMPARE(w->slotCount(), presets);
    int shown = 0;
    for (int n = 0; n < mScenesManager::kPresetButtons; ++n) {
        eqBtn *b = w->presetButton(n);
        // isVisible() is true only when the window itself is shown, which openWindow has done.
        QCOMPARE(b->isVisible(), n < presets);
        if (!b->isVisible())
            continue;
        ++shown;
        QCOMPARE(b->text(), QString::number(n + 1));
        // Each visible button must lie wholly inside the window and, by the check below, start to
        // the right of the one before it, so neither six nor ten buttons may overlap or run off
        // the edge.
        QVERIFY(w->rect().contains(b->geometry()));
        if (n > 0)
            QVERIFY(b->geometry().left() > w->presetButton(n - 1)->geometry().right());
    }
    QCOMPARE(shown, presets);
    // A button beyond the count cannot be selected either.
    w->slot_numsclick(presets, QString());
    // Slot 0 is selected from the start and the refused click leaves it so. The six-slot row
    // passes 6, a button that exists but is hidden; the ten-slot row passes 10, for which there is
    // no button at all.
    QCOMPARE(w->selectedSlot(), 0);
}

// ---- preset operations -------------------------------------------------------------------------------

void tst_mscenesmanager::deleteCurrentImpossibleDeleteOtherClearsSelection()
{
    serviceRig rig;
    // The slot is filled before connecting, so the synchronisation brings it over: bit 3 for this
    // scene and bit 0 for the preset the rig starts with make 0x9.
    rig.amp->setSlot(3, markedScene(-3.0f));
    QVERIFY(rig.connectAndSync());
    QCOMPARE(liveParam()->sys.sceneMask, 0x9u);
    auto w = openWindow();
    eqBtn *remove = w->operationButton(mScenesManager::OpDelete);

    // The current preset: Delete is off, and reaching the slot anyway does nothing.
    QTest::mouseClick(w->presetButton(0), Qt::LeftButton);
    QVERIFY(!remove->isEnabled());
    // A disabled button swallows the click, so the slot is called directly to show that the
    // operation checks for itself and does not lean on the button state.
    w->slot_opsclick(mScenesManager::OpDelete, QString());
    QCOMPARE(rig.amp->requestCount(CmdCode_SceneIndex_Delete), 0);

    // Another preset, but the user cancels.
    QTest::mouseClick(w->presetButton(3), Qt::LeftButton);
    QVERIFY(remove->isEnabled());
    // The answer is queued before the click because the confirmation is asked and answered inside
    // it; there is no point afterwards at which to press a button.
    dialogs::queueButton(QMessageBox::Cancel);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(rig.amp->requestCount(CmdCode_SceneIndex_Delete), 0);
    QCOMPARE(w->selectedSlot(), 3);

    dialogs::queueButton(QMessageBox::Ok);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(rig.amp->requestCount(CmdCode_SceneIndex_Delete), 1);
    // Bit 3 leaves the mask on both sides, 0x9 to 0x1. Checking the amplifier and the live image
    // separately catches a console that updates only its own copy.
    QCOMPARE(rig.amp->image().sys.sceneMask, 0x1u);
    QCOMPARE(liveParam()->sys.sceneMask, 0x1u);
    QVERIFY(wasShown(QStringLiteral("Scene Deleted!")));
    // -1 means no slot is selected. All six slot operations are then off, while Save All and Load
    // All stay on because they need no selection.
    QCOMPARE(w->selectedSlot(), -1);
    QCOMPARE(enabledOps(*w), 0u);
    QVERIFY(w->operationButton(mScenesManager::OpSaveAll)->isEnabled());
    QVERIFY(w->operationButton(mScenesManager::OpLoadAll)->isEnabled());
    // The label is still the slot plus one, so no selection (-1) reads as 0.
    QCOMPARE(w->selectedLabel()->text(), QStringLiteral("Selected[0]"));
}

void tst_mscenesmanager::presetOperationsReachAmplifier_data()
{
    QTest::addColumn<int>("pid");
    QTest::addRow("whole image") << int(kPidWholeImage);
    QTest::addRow("channel pairs") << int(kPidChannelPairs);
}

void tst_mscenesmanager::presetOperationsReachAmplifier()
{
    QFETCH(int, pid);
    serviceRig rig(static_cast<uint16_t>(pid));
    const tvam_scene stored = markedScene(-3.0f);
    rig.amp->setSlot(3, stored);
    QVERIFY(rig.connectAndSync());
    auto w = openWindow();
    QSignalSpy params(w.get(), &mScenesManager::paramChanged);

    // Write the live tuning into empty slot 5.
    const tvam_scene tuning = markedScene(-5.0f);
    // The tuning goes into the live scene after the synchronisation, which would otherwise
    // overwrite it. Its mark differs from that of slot 3, so the two scenes cannot be confused in
    // the checks below.
    liveParam()->scene = tuning;
    QTest::mouseClick(w->presetButton(5), Qt::LeftButton);
    QTest::mouseClick(w->operationButton(mScenesManager::OpWrite), Qt::LeftButton);
    QCOMPARE(channelsOf(rig.amp->slot(5)), channelsOf(tuning));
    // The write adds bit 5 to the mask, 0x9 | 0x20 = 0x29, and also makes slot 5 the current
    // preset. That is why the delete at the end has to wait until slot 3 has been recalled.
    QCOMPARE(liveParam()->sys.sceneMask, 0x29u);
    QCOMPARE(liveParam()->sys.sceneIndex, 5);
    QVERIFY(rig.amp->image().sys.sceneMask & (1u << 5));

    // Recall slot 3: the amplifier plays it and the console receives it.
    QTest::mouseClick(w->presetButton(3), Qt::LeftButton);
    QTest::mouseClick(w->operationButton(mScenesManager::OpPreset), Qt::LeftButton);
    // One signal after both operations: the recall announces a new image, while the write, which
    // leaves the live tuning as it was, announces nothing.
    QCOMPARE(params.count(), 1);
    const auto *image = params.at(0).at(0).value<tvam_param *>();
    QVERIFY(image);
    QCOMPARE(channelsOf(image->scene), channelsOf(stored));
    QCOMPARE(liveParam()->sys.sceneIndex, 3);
    QCOMPARE(rig.amp->image().sys.sceneIndex, 3);
    QCOMPARE(channelsOf(rig.amp->image().scene), channelsOf(stored));

    // Delete slot 5, no longer the current one.
    QTest::mouseClick(w->presetButton(5), Qt::LeftButton);
    dialogs::queueButton(QMessageBox::Ok);
    QTest::mouseClick(w->operationButton(mScenesManager::OpDelete), Qt::LeftButton);
    QCOMPARE(rig.amp->image().sys.sceneMask & (1u << 5), 0u);
    // Clearing bit 5 again takes 0x29 back to 0x9, the mask the test started from.
    QCOMPARE(liveParam()->sys.sceneMask, 0x9u);
    QCOMPARE(w->selectedSlot(), -1);
}

void tst_mscenesmanager::failedSlotCommandStops_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<uint>("faultCode");
    // The command that would come next if the failure were ignored. Each row pairs the step that
    // fails with the step that depends on it.
    QTest::addColumn<uint>("neverSent");

    QTest::addRow("write without its slot chosen")
        << int(mScenesManager::OpWrite) << uint(CmdCode_SceneIndex_Trans)
        << uint(CmdCode_FxParam_TransferWrite);
    QTest::addRow("recall without the index set")
        << int(mScenesManager::OpPreset) << uint(CmdCode_SceneIndex_Set) << uint(CmdCode_SceneIndex_Recall);
    QTest::addRow("save file without its slot chosen")
        << int(mScenesManager::OpSaveFile) << uint(CmdCode_SceneIndex_Trans)
        << uint(CmdCode_FxParam_TransferRead);
    // The fault sits in the write and not in the recall: recalling after a failed write would play
    // whatever the slot held before as if it were the loaded file.
    QTest::addRow("load file whose write failed is not recalled")
        << int(mScenesManager::OpLoadFile) << uint(CmdCode_SceneIndex_Trans)
        << uint(CmdCode_SceneIndex_Recall);
}

void tst_mscenesmanager::failedSlotCommandStops()
{
    QFETCH(int, op);
    QFETCH(uint, faultCode);
    QFETCH(uint, neverSent);

    serviceRig rig;
    rig.amp->setSlot(3, markedScene(-3.0f));
    QVERIFY(rig.connectAndSync());
    const QString file = path(QStringLiteral("in.amp"));
    QVERIFY(scenefiles::writeScene(file, markedScene(-4.0f)));
    auto w = openWindow();
    QSignalSpy params(w.get(), &mScenesManager::paramChanged);
    QTest::mouseClick(w->presetButton(3), Qt::LeftButton);
    // The 0 picks the first packet with this code, counted from zero. It is injected after the
    // synchronisation, so that traffic cannot use up the fault.
    rig.amp->injectFault(Fault::WrongCode, 0, faultCode);
    // Only Load File asks for a name in these rows before its command goes out. Save File must
    // stop earlier, so a name queued for it would stay unused.
    if (op == mScenesManager::OpLoadFile)
        dialogs::queueFileName(file);

    w->slot_opsclick(op, QString());

    // Exactly one request: the failed command is not sent again, and the operation ends there.
    QCOMPARE(rig.amp->requestCount(faultCode), 1);
    QCOMPARE(rig.amp->requestCount(neverSent), 0);
    QCOMPARE(params.count(), 0);
    // The mask is unchanged in every row. For the failed write and the failed load this shows that
    // the slot is not claimed before the amplifier has taken it.
    QCOMPARE(liveParam()->sys.sceneMask, 0x9u);
    // A slot that could not be read is not saved as something else: no file is even asked for.
    if (op == mScenesManager::OpSaveFile)
        QVERIFY(dialogs::shown().isEmpty());
}

void tst_mscenesmanager::busyWindowStaysWithButtonsOff_data()
{
    QTest::addColumn<int>("visit");
    QTest::addRow("close label") << int(CloseLabel);
    QTest::addRow("window manager close") << int(CloseRequest);
    QTest::addRow("shown again") << int(ShownAgain);
    QTest::addRow("refreshed by the main window") << int(Refreshed);
}

void tst_mscenesmanager::busyWindowStaysWithButtonsOff()
{
    QFETCH(int, visit);
    serviceRig rig;
    QVERIFY(rig.connectAndSync());
    auto w = openWindow();
    QTest::mouseClick(w->presetButton(5), Qt::LeftButton);
    bool busy = false;
    bool visible = false;
    // Starts at -1 because 0 is the expected result: if the timer did not run during the write,
    // the comparison below would fail instead of passing on an untouched value.
    int enabled = -1;
    // Runs in the first pause of the write, as the user's click or an arriving image would.
    QTimer::singleShot(0, w.get(), [&] {
        busy = w->isBusy();
        switch (BusyVisit(visit)) {
        case CloseLabel:
            QTest::mouseClick(w->closeButton(), Qt::LeftButton);
            break;
        case CloseRequest:
            w->close();
            break;
        // Hiding and showing again runs the show handling of the window, which must not switch the
        // buttons back on while the write is under way.
        case ShownAgain:
            w->hide();
            w->show();
            break;
        case Refreshed:
            // Refreshing sets the buttons from the live image, the other way they could come back
            // on too early.
            w->refresh();
            break;
        }
        // Read after the visit and still inside the write, so these two values show what the visit
        // did and not what the end of the operation restores.
        visible = w->isVisible();
        enabled = enabledButtons(*w);
    });

    // The click returns only when the write is over. Its pauses run the event loop, and this is
    // what lets the zero timer fire in the middle.
    QTest::mouseClick(w->operationButton(mScenesManager::OpWrite), Qt::LeftButton);

    QVERIFY(busy);
    QVERIFY(visible);
    QCOMPARE(enabled, 0);
    // The write went through, and afterwards the window is the user's again.
    QCOMPARE(channelsOf(rig.amp->slot(5)), channelsOf(liveParam()->scene));
    QVERIFY(w->isVisible());
    QVERIFY(w->operationButton(mScenesManager::OpWrite)->isEnabled());
    QVERIFY(w->presetButton(0)->isEnabled());
    // The same label that was ignored during the write closes the window now, so it was the
    // running operation that held the window open and not a dead label.
    QTest::mouseClick(w->closeButton(), Qt::LeftButton);
    QVERIFY(!w->isVisible());
}

// ---- single-scene files ------------------------------------------------------------------------------

void tst_mscenesmanager::saveSlotToFile_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addRow("connected reads the slot") << true;
    QTest::addRow("disconnected writes the live scene") << false;
}

void tst_mscenesmanager::saveSlotToFile()
{
    QFETCH(bool, connected);
    serviceRig rig;
    // The stored scene and the live tuning carry different marks, -3 and -8, so the bytes in the
    // file tell which of the two was saved.
    const tvam_scene stored = markedScene(-3.0f);
    rig.amp->setSlot(3, stored);
    if (connected)
        QVERIFY(rig.connectAndSync());
    const tvam_scene tuning = markedScene(-8.0f);
    // Set after connecting, since the synchronisation replaces the live scene.
    liveParam()->scene = tuning;
    // Without a connection nothing fills the mask, and Save File is off for an empty slot, so slot
    // 3 has to be marked occupied by hand. When connected this is the value the synchronisation
    // has already brought.
    liveParam()->sys.sceneMask = 0x9;
    auto w = openWindow();

    const QString file = path(QStringLiteral("slot.amp"));
    dialogs::queueFileName(file);
    QTest::mouseClick(w->presetButton(3), Qt::LeftButton);
    QTest::mouseClick(w->operationButton(mScenesManager::OpSaveFile), Qt::LeftButton);

    QCOMPARE(readRaw(file), bytesOf(connected ? stored : tuning));
    QCOMPARE(lastShown().text, QStringLiteral("Save Scene File OK!!!"));
    // True on both sides or false on both: a connected save must ask the amplifier, a disconnected
    // one must not send a single request.
    QCOMPARE(rig.amp->requestCount() > 0, connected);
}

void tst_mscenesmanager::failedSaveShowsWriteErrorKeepsOldFile_data()
{
    QTest::addColumn<int>("op");
    QTest::addRow("save slot") << int(mScenesManager::OpSaveFile);
    QTest::addRow("save all") << int(mScenesManager::OpSaveAll);
}

void tst_mscenesmanager::failedSaveShowsWriteErrorKeepsOldFile()
{
    QFETCH(int, op);
    // Disconnected and nothing stored: no slot is read, the save goes straight to the file.
    liveParam()->sys.sceneMask = op == mScenesManager::OpSaveFile ? 0x1 : 0x0;
    auto w = openWindow();
    // Tests run as root, so no permission stops a write; a regular file in the path does.
    const QString old = path(QStringLiteral("old.amp"));
    const QByteArray oldBytes = bytesOf(markedScene(-2.0f));
    QVERIFY(writeRaw(old, oldBytes));
    // The path treats the regular file old.amp as a directory, so opening the target fails for
    // every user, and old.amp itself is what could be damaged by a careless save.
    dialogs::queueFileName(old + QStringLiteral("/new.file"));

    // No preset is clicked first; the slot selected when the window opens is 0, the one marked
    // occupied above for the single save.
    w->slot_opsclick(op, QString());

    const dialogs::shownDialog d = lastShown();
    QCOMPARE(int(d.kind), int(dialogs::Kind::Warning));
    QCOMPARE(d.title, QStringLiteral("Warning"));
    QCOMPARE(d.text, QStringLiteral("Write error on output file!"));
    QCOMPARE(readRaw(old), oldBytes);
}

void tst_mscenesmanager::loadSceneFile_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addRow("disconnected changes only the live image") << false;
    QTest::addRow("connected writes and recalls the slot") << true;
}

void tst_mscenesmanager::loadSceneFile()
{
    QFETCH(bool, connected);
    serviceRig rig(kPidChannelPairs);
    if (connected)
        QVERIFY(rig.connectAndSync());
    tvam_param &live = *liveParam();
    // These words are given values of their own after the synchronisation, so that a load which
    // touches the system block shows up in the byte comparison further down.
    live.sys.inSrc = SrcOptical;
    live.sys.modelId = kTenSlotModel;
    live.sys.Version = 0x00010203;
    const tvam_sys sysBefore = live.sys;

    const tvam_scene fromFile = markedScene(-4.0f);
    const QString file = path(QStringLiteral("in.amp"));
    QVERIFY(scenefiles::writeScene(file, fromFile));
    auto w = openWindow();
    QSignalSpy scenes(w.get(), &mScenesManager::sceneChanged);
    // Connecting has already sent requests, so the disconnected check compares with this count
    // instead of with zero.
    const int requestsBefore = rig.amp->requestCount();

    QTest::mouseClick(w->presetButton(2), Qt::LeftButton);
    dialogs::queueFileName(file);
    QTest::mouseClick(w->operationButton(mScenesManager::OpLoadFile), Qt::LeftButton);

    QVERIFY(wasShown(QStringLiteral("Read Scene File OK!!!")));
    // Holds for both rows: the live scene takes the file byte for byte, which also shows that a
    // sound scene passes through the repair of file values unchanged.
    QCOMPARE(bytesOf(live.scene), bytesOf(fromFile));
    QCOMPARE(scenes.count(), 1);
    QCOMPARE(bytesOf(*scenes.at(0).at(0).value<tvam_scene *>()), bytesOf(fromFile));
    if (!connected) {
        // Without an amplifier no slot has been written, so even the mask and the current index
        // must stay as they were; only the live scene follows the file.
        QCOMPARE(bytesOf(live.sys), bytesOf(sysBefore));
        QCOMPARE(rig.amp->requestCount(), requestsBefore);
        return;
    }
    QCOMPARE(channelsOf(rig.amp->slot(2)), channelsOf(fromFile));
    // Slot 2 joins the preset that was already there: 0x1 | 0x4 = 0x5.
    QCOMPARE(live.sys.sceneMask, 0x5u);
    QCOMPARE(live.sys.sceneIndex, 2);
    QCOMPARE(rig.amp->image().sys.sceneIndex, 2);
    QCOMPARE(rig.amp->requestCount(CmdCode_SceneIndex_Recall), 1);
}

void tst_mscenesmanager::shortFileIsInactive_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("size");
    // A full scene file is 11908 bytes and a full all-scenes file 119180, so one byte less than
    // either must be refused. The last row gives Load All a file that is complete, but of the
    // smaller kind.
    QTest::addRow("scene file one byte short") << int(mScenesManager::OpLoadFile) << 11907;
    QTest::addRow("all-scenes file one byte short") << int(mScenesManager::OpLoadAll) << 119179;
    QTest::addRow("all-scenes file given a scene file") << int(mScenesManager::OpLoadAll) << 11908;
}

void tst_mscenesmanager::shortFileIsInactive()
{
    QFETCH(int, op);
    QFETCH(int, size);
    liveParam()->scene = markedScene(-6.0f);
    liveParam()->sys.sceneMask = 0x1;
    // A copy of the whole live image, scene and system block together, so that a partial load of
    // either would be seen in the comparison at the end.
    const tvam_param before = *liveParam();
    auto w = openWindow();
    QSignalSpy scenes(w.get(), &mScenesManager::sceneChanged);
    const QString file = path(QStringLiteral("short.bin"));
    QVERIFY(writeRaw(file, QByteArray(size, char(0x11))));
    dialogs::queueFileName(file);

    w->slot_opsclick(op, QString());

    const dialogs::shownDialog d = lastShown();
    QCOMPARE(d.title, QStringLiteral("Warning"));
    QCOMPARE(d.text, QStringLiteral("Inactive file"));
    QCOMPARE(bytesOf(*liveParam()), bytesOf(before));
    QCOMPARE(scenes.count(), 0);
}

void tst_mscenesmanager::fileRepairedBeforeAmplifier_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("op");
    QTest::addRow("load file, whole image") << int(kPidWholeImage) << int(mScenesManager::OpLoadFile);
    QTest::addRow("load file, channel pairs") << int(kPidChannelPairs) << int(mScenesManager::OpLoadFile);
    QTest::addRow("load all, whole image") << int(kPidWholeImage) << int(mScenesManager::OpLoadAll);
    QTest::addRow("load all, channel pairs") << int(kPidChannelPairs) << int(mScenesManager::OpLoadAll);
}

void tst_mscenesmanager::fileRepairedBeforeAmplifier()
{
    QFETCH(int, pid);
    QFETCH(int, op);
    constexpr int kSlot = 2;
    serviceRig rig(static_cast<uint16_t>(pid));
    QVERIFY(rig.connectAndSync());
    // Levels a file may carry: out of range either way, not a number, infinite; the range's own ends stay.
    tvam_scene fromFile = markedScene(-4.0f);
    // -40 and, further down, 0 are the ends of the accepted range and must survive; -40.5 lies
    // just below it. Channels 1, 4, 7 and 9 hold the values that have to be replaced.
    fromFile.outchn[0].volOut = -40.0f;
    fromFile.outchn[1].volOut = 3.0f;
    fromFile.outchn[4].volOut = std::numeric_limits<float>::quiet_NaN();
    fromFile.outchn[7].volOut = -40.5f;
    fromFile.outchn[9].volOut = -std::numeric_limits<float>::infinity();
    fromFile.outchn[11].volOut = 0.0f;
    // And words the graph rewrites whenever it draws, as a real amplifier's unused records may hold them.
    fromFile.outchn[3].peq[20].type = 2.0f;
    fromFile.outchn[6].hpf.gain = 0.0f;
    fromFile.outchn[11].lpf.type = 1.0f;
    // Copied after the bad values went in, and then corrected only where a repair is expected.
    // Everything else in the scene, the -40 and the 0 included, must therefore reach the amplifier
    // exactly as the file has it.
    tvam_scene repaired = fromFile;
    for (int ci : {1, 4, 7, 9})
        repaired.outchn[ci].volOut = -6.0f;
    repaired.outchn[3].peq[20].type = 0.0f;
    repaired.outchn[6].hpf.gain = kXoverGain;
    repaired.outchn[11].lpf.type = kLpfType;

    QString file;
    if (op == mScenesManager::OpLoadFile) {
        file = path(QStringLiteral("levels.amp"));
        QVERIFY(scenefiles::writeScene(file, fromFile));
    } else {
        auto block = std::make_unique<allscenes_block>();
        tvam_param other;
        initDefaultParam(&other);
        // Only the slot under test is marked. Load All writes the slots the file's mask names, so
        // the others on the amplifier are left alone.
        other.sys.sceneMask = 1u << kSlot;
        scenefiles::buildAllScenes(block.get(), other, kPresetSlots, [&](int, tvam_scene *dst) {
            *dst = fromFile;
            return true;
        });
        file = path(QStringLiteral("levels.amx"));
        QVERIFY(scenefiles::writeAllScenes(file, *block));
    }
    // Taken after the synchronisation, as the scene that is playing before the load; Load All has
    // to leave it untouched.
    const tvam_scene liveBefore = liveParam()->scene;
    auto w = openWindow();
    QSignalSpy scenes(w.get(), &mScenesManager::sceneChanged);
    QTest::mouseClick(w->presetButton(kSlot), Qt::LeftButton);
    dialogs::queueFileName(file);

    w->slot_opsclick(op, QString());

    // The repair has to happen before the transfer: the slot is read from the virtual amplifier
    // itself, so mending only the console's copy would not pass.
    QCOMPARE(channelsOf(rig.amp->slot(kSlot)), channelsOf(repaired));
    QVERIFY(liveParam()->sys.sceneMask & (1u << kSlot));
    if (op == mScenesManager::OpLoadAll) {
        // Only the slots change; what plays stays.
        QCOMPARE(bytesOf(liveParam()->scene), bytesOf(liveBefore));
        QCOMPARE(scenes.count(), 0);
        return;
    }
    // The amplifier plays the slot, and the console shows and announces the same levels.
    QCOMPARE(channelsOf(rig.amp->image().scene), channelsOf(repaired));
    // Compared as the whole scene and not only the channels, because this copy comes from the file
    // and not over the wire.
    QCOMPARE(bytesOf(liveParam()->scene), bytesOf(repaired));
    QCOMPARE(scenes.count(), 1);
    QCOMPARE(bytesOf(*scenes.at(0).at(0).value<tvam_scene *>()), bytesOf(repaired));
}

// A file holding one value no editor produces is refused whole, whether a single scene or one preset
// among sound ones: the window says what is wrong, and no request, slot or live word changes.
void tst_mscenesmanager::unsoundFileRefused_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("which"); // the row of the table of unsound files
    const QVector<unsoundFile> files = unsoundFiles();
    for (int i = 0; i < files.size(); ++i) {
        // Entries that spoil something outside the scene cannot be carried by these files, so they
        // give no row here.
        if (!files[i].inScene)
            continue;
        // The row carries the index into the unfiltered table. The test calls unsoundFiles() again
        // and looks the entry up by that index, so skipped entries must not shift the numbering.
        QTest::addRow("load file, %s", files[i].name) << int(mScenesManager::OpLoadFile) << i;
        QTest::addRow("load all, %s", files[i].name) << int(mScenesManager::OpLoadAll) << i;
    }
}

void tst_mscenesmanager::unsoundFileRefused()
{
    QFETCH(int, op);
    QFETCH(int, which);
    constexpr int kSlot = 2;
    serviceRig rig(kPidWholeImage);
    QVERIFY(rig.connectAndSync());
    tuningState spoilt{*liveParam(), *liveW5Param()};
    // The scene is marked first and spoilt afterwards; the other way round the sound scene would
    // wipe out the bad value.
    spoilt.param.scene = markedScene(-4.0f);
    unsoundFiles().at(which).spoil(spoilt);

    QString file;
    if (op == mScenesManager::OpLoadFile) {
        file = path(QStringLiteral("unsound.amp"));
        QVERIFY(scenefiles::writeScene(file, spoilt.param.scene));
    } else {
        // Slot 0 of the file is sound; the spoilt preset refuses it too.
        auto block = std::make_unique<allscenes_block>();
        tvam_param other;
        initDefaultParam(&other);
        // Bits 0 and 2 are set, one sound preset and one spoilt. Slot 0 comes first, so writing
        // slot by slot and stopping at the bad one would already have changed the amplifier.
        other.sys.sceneMask = 1u | (1u << kSlot);
        scenefiles::buildAllScenes(block.get(), other, kPresetSlots, [&](int n, tvam_scene *dst) {
            *dst = n == kSlot ? spoilt.param.scene : markedScene(-1.0f);
            return true;
        });
        file = path(QStringLiteral("unsound.amx"));
        QVERIFY(scenefiles::writeAllScenes(file, *block));
    }
    QByteArray slotsBefore;
    // All slots are joined into one byte string, so a change anywhere on the amplifier shows, not
    // only in the slot the file was meant for.
    for (int n = 0; n < kPresetSlots; ++n)
        slotsBefore += bytesOf(rig.amp->slot(n));
    const tvam_param liveBefore = *liveParam();
    auto w = openWindow();
    QSignalSpy scenes(w.get(), &mScenesManager::sceneChanged);
    QTest::mouseClick(w->presetButton(kSlot), Qt::LeftButton);
    // Drops the traffic of the synchronisation, so that the request count of 0 below speaks for
    // the load alone.
    rig.amp->clearWireLog();
    dialogs::queueFileName(file);

    w->slot_opsclick(op, QString());

    const dialogs::shownDialog d = lastShown();
    QCOMPARE(int(d.kind), int(dialogs::Kind::Warning));
    QVERIFY2(d.text.startsWith(getLangText(QStringLiteral("sound.fileRefused"))), qPrintable(d.text));
    // The message has to name the place of the fault. This holds for every row only as long as the
    // in-scene entries of the table spoil that same channel; an entry added for another one needs
    // its own expectation.
    QVERIFY2(d.text.contains(QStringLiteral("Channel 2")), qPrintable(d.text));
    QCOMPARE(rig.amp->requestCount(), 0);
    QByteArray slotsAfter;
    for (int n = 0; n < kPresetSlots; ++n)
        slotsAfter += bytesOf(rig.amp->slot(n));
    QVERIFY(slotsAfter == slotsBefore);
    QCOMPARE(bytesOf(*liveParam()), bytesOf(liveBefore));
    QCOMPARE(scenes.count(), 0);
}

// ---- all-scenes files --------------------------------------------------------------------------------

void tst_mscenesmanager::saveAllFromSixSlotAmplifier()
{
    serviceRig rig(kPidChannelPairs, kSixSlotModel);
    rig.amp->setSlot(1, markedScene(-1.0f));
    rig.amp->setSlot(4, markedScene(-4.0f));
    QVERIFY(rig.connectAndSync());
    // 0x13 is binary 10011: the rig's own preset in slot 0 and the two stored above in slots 1 and
    // 4.
    QCOMPARE(liveParam()->sys.sceneMask, 0x13u);
    // A mark set only on the console, after the synchronisation. Finding it in the file shows that
    // the tail is taken from the live system block.
    liveParam()->sys.sysReserved[3] = 0xFEEDF00Du;
    auto w = openWindow();

    const QString file = path(QStringLiteral("six.amx"));
    dialogs::queueFileName(file);
    QTest::mouseClick(w->operationButton(mScenesManager::OpSaveAll), Qt::LeftButton);
    QCOMPARE(lastShown().text, QStringLiteral("Save All Scene File FinishedOK!!!"));

    auto block = std::make_unique<allscenes_block>();
    QVERIFY(scenefiles::readAllScenes(file, block.get()));
    QCOMPARE(block->slotCount, 6);
    QCOMPARE(block->sys.sceneMask, 0x13u);
    QCOMPARE(block->sys.sysReserved[3], 0xFEEDF00Du);
    QCOMPARE(block->sys.Version, 0u);
    // Only occupied slots are read, in rising order. Each is asked for once per channel pair, and
    // slotsRequested folds those requests into one entry.
    QCOMPARE(slotsRequested(*rig.amp, CmdCode_ChnPair_ReadSel), (QVector<int>{0, 1, 4}));
    QCOMPARE(channelsOf(block->scenes[1]), channelsOf(markedScene(-1.0f)));
    QCOMPARE(channelsOf(block->scenes[4]), channelsOf(markedScene(-4.0f)));
    tvam_scene defaults;
    initDefaultScene(&defaults);
    // The file has room for ten scenes whatever the amplifier. Slots 6 to 9, which this one lacks,
    // must hold the default scene and not leftover memory.
    for (int n = 6; n < 10; ++n)
        QCOMPARE(bytesOf(block->scenes[n]), bytesOf(defaults));
}

void tst_mscenesmanager::saveAllWhileDisconnected()
{
    serviceRig rig;
    rig.amp->unplug();
    // One occupied slot: each costs the full round of connection attempts.
    tvam_param &live = *liveParam();
    // The live scene is marked so that using it in place of the unreadable slot would show up: the
    // file must hold defaults. Saving a single slot without a connection is different, and there
    // the live scene is what gets written.
    live.scene = markedScene(-2.0f);
    live.sys.sceneMask = 0x1;
    live.sys.Version = 0x00010203;
    auto w = openWindow();
    const QString file = path(QStringLiteral("offline.amx"));
    dialogs::queueFileName(file);

    QString waitText;
    QTimer peek;
    // The label is empty again when the save returns, so its text has to be caught while the save
    // runs. The timer fires from the event loop in the waits and keeps the first text it sees.
    connect(&peek, &QTimer::timeout, [&] {
        if (waitText.isEmpty())
            waitText = w->statusLabel()->text();
    });
    peek.start(50);
    w->slot_opsclick(mScenesManager::OpSaveAll, QString());
    peek.stop();

    QCOMPARE(waitText, QStringLiteral("Read Scene [1] ... Please Wait ... "));
    QVERIFY(w->statusLabel()->text().isEmpty());
    QCOMPARE(rig.amp->requestCount(), 0);
    auto block = std::make_unique<allscenes_block>();
    QVERIFY(scenefiles::readAllScenes(file, block.get()));
    tvam_scene defaults;
    initDefaultScene(&defaults);
    for (const tvam_scene &s : block->scenes)
        QCOMPARE(bytesOf(s), bytesOf(defaults));
    // The file does not claim a preset it could not read; the live mask is left alone.
    QCOMPARE(block->sys.sceneMask, 0u);
    // The file counts ten slots here, although none of them could be read: the number follows the
    // model and not the mask.
    QCOMPARE(block->slotCount, 10);
    QCOMPARE(live.sys.sceneMask, 0x1u);
    // And the user is told which preset the file does not hold.
    bool told = false;
    for (const dialogs::shownDialog &d : dialogs::shown())
        told =
            told || (d.kind == dialogs::Kind::Warning && d.text == QStringLiteral("Read Scene [1] Failed"));
    QVERIFY(told);
}

void tst_mscenesmanager::saveAllWithFailedReads()
{
    serviceRig rig(kPidChannelPairs, kSixSlotModel);
    rig.amp->setSlot(1, markedScene(-1.0f));
    rig.amp->setSlot(4, markedScene(-4.0f));
    QVERIFY(rig.connectAndSync());
    QCOMPARE(liveParam()->sys.sceneMask, 0x13u);
    auto w = openWindow();
    // Slots 0, 1 and 4 are read in that order, six pairs each; the first pair of slot 4 goes unanswered.
    rig.amp->injectFault(sim::Fault::NoReply, 12, CmdCode_ChnPair_ReadSel);
    const QString file = path(QStringLiteral("partial.amx"));
    dialogs::queueFileName(file);
    // Forgets dialogs from the set-up, so the list of warnings compared below is exactly what the
    // save produced.
    dialogs::clearShown();
    w->slot_opsclick(mScenesManager::OpSaveAll, QString());

    auto block = std::make_unique<allscenes_block>();
    QVERIFY(scenefiles::readAllScenes(file, block.get()));
    QCOMPARE(block->sys.sceneMask, 0x03u); // only what was read
    QCOMPARE(channelsOf(block->scenes[1]), channelsOf(markedScene(-1.0f)));
    QStringList warnings;
    bool reportedFinished = false;
    for (const dialogs::shownDialog &d : dialogs::shown()) {
        if (d.kind == dialogs::Kind::Warning)
            warnings << d.text;
        reportedFinished = reportedFinished || d.text.contains(LanguageTables::instance().getLangText(
                                                   QStringLiteral("scene.saveAllSceneToFileFinishedNote")));
    }
    // One warning and no more, for the one slot that failed; slot 4 is shown as [5].
    QCOMPARE(warnings, QStringList{QStringLiteral("Read Scene [5] Failed")});
    // A file without every stored preset is not reported as a finished save.
    QVERIFY(!reportedFinished);

    // Loading the file back never writes a default scene over the preset it could not read.
    rig.amp->clearFaults();
    // The reads of the save are dropped here, and the fault was cleared before, so what follows is
    // only the traffic of the load.
    rig.amp->clearWireLog();
    dialogs::queueFileName(file);
    w->slot_opsclick(mScenesManager::OpLoadAll, QString());
    QCOMPARE(slotsRequested(*rig.amp, CmdCode_ChnPair_WriteSel), (QVector<int>{0, 1}));
    QCOMPARE(channelsOf(rig.amp->slot(4)), channelsOf(markedScene(-4.0f)));
}

void tst_mscenesmanager::loadAllIntoSixSlotAmplifier_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<uint>("selectCode"); // the request that names the slot written
    QTest::addColumn<uint>("faultCode");
    QTest::addColumn<int>("faultPacket"); // lands in slot 2's write

    // One slot takes 373 of these packets, so slots 0 and 1 use numbers 0 to 745 and number 846
    // falls a hundred packets into slot 2, in the middle of its transfer.
    QTest::addRow("whole image") << int(kPidWholeImage) << uint(CmdCode_SceneIndex_Trans)
                                 << uint(CmdCode_FxParam_TransferWrite) << 2 * 373 + 100;
    // With six pair requests per slot, slots 0 and 1 use numbers 0 to 11, and 12 is the first
    // request for slot 2.
    QTest::addRow("channel pairs") << int(kPidChannelPairs) << uint(CmdCode_ChnPair_WriteSel)
                                   << uint(CmdCode_ChnPair_WriteSel) << 2 * 6;
}

void tst_mscenesmanager::loadAllIntoSixSlotAmplifier()
{
    QFETCH(int, pid);
    QFETCH(uint, selectCode);
    QFETCH(uint, faultCode);
    QFETCH(int, faultPacket);

    serviceRig rig(static_cast<uint16_t>(pid), kSixSlotModel);
    QVERIFY(rig.connectAndSync());
    // The state of the system block before the load, against which each word is compared that the
    // file's tail must not change.
    const tvam_sys sysBefore = liveParam()->sys;
    const QString file = writeTenSlotFile();
    QVERIFY(!file.isEmpty());
    auto w = openWindow();
    // Cleared before the fault is set, so that the list of written slots starts with the load and
    // holds nothing from the synchronisation.
    rig.amp->clearWireLog();
    rig.amp->injectFault(Fault::WrongCode, faultPacket, faultCode);

    dialogs::queueFileName(file);
    QTest::mouseClick(w->operationButton(mScenesManager::OpLoadAll), Qt::LeftButton);

    QVERIFY(wasShown(QStringLiteral("Read All Scene To File OK!!!")));
    // Slots 6 to 9 of the file are left out because this amplifier has only six. Slots 3, 4 and 5
    // are still written after the failure in slot 2, so one bad slot does not end the load.
    QCOMPARE(slotsRequested(*rig.amp, selectCode), (QVector<int>{0, 1, 2, 3, 4, 5}));
    for (int n : {0, 1, 3, 4, 5})
        QCOMPARE(channelsOf(rig.amp->slot(n)), channelsOf(markedScene(-1.0f - n)));
    // Channel pairs carry the channel records only, so sceneReserved can be expected on the
    // amplifier just for the whole-image transfer.
    if (pid == kPidWholeImage)
        QCOMPARE(rig.amp->slot(4).sceneReserved, markedScene(-5.0f).sceneReserved);
    tvam_scene defaults;
    initDefaultScene(&defaults);
    // A transfer that broke off must not leave half a scene behind, even when, as in the
    // whole-image row, many packets had already gone through.
    QCOMPARE(bytesOf(rig.amp->slot(2)), bytesOf(defaults));

    // Slot 2 failed and stays empty; nothing but the mask came from the file's tail.
    const tvam_sys &sys = liveParam()->sys;
    // All six slots would be 0x3F; without bit 2 for the failed one this leaves 0x3B.
    QCOMPARE(sys.sceneMask, 0x3Bu);
    QCOMPARE(sys.sceneIndex, sysBefore.sceneIndex);
    QCOMPARE(sys.inSrc, sysBefore.inSrc);
    QCOMPARE(sys.modelId, sysBefore.modelId);
    QCOMPARE(sys.vol_output, sysBefore.vol_output);
    // The amplifier is put back on the preset the console shows.
    QCOMPARE(rig.amp->image().sys.sceneIndex, sysBefore.sceneIndex);
}

// ---- companion operations ----------------------------------------------------------------------------

void tst_mscenesmanager::readPresetAndAnnounce()
{
    serviceRig rig(kPidChannelPairs);
    QVERIFY(rig.connectAndSync());
    const tvam_scene stored = markedScene(-7.0f);
    // The slot is filled after the synchronisation, so the console can know this scene only
    // through the read below.
    rig.amp->setSlot(6, stored);
    auto w = openWindow();
    QSignalSpy scenes(w.get(), &mScenesManager::sceneChanged);

    QVERIFY(w->ReadPresetAndAnnounce(6));
    QCOMPARE(scenes.count(), 1);
    QCOMPARE(channelsOf(*scenes.at(0).at(0).value<tvam_scene *>()), channelsOf(stored));

    // A read that breaks off in the fourth pair announces nothing and leaves the buffer whole.
    const QByteArray buffer = bytesOf(*w->com()->buffer());
    // The slot now holds a different mark from the one in the buffer. Pairs copied over before the
    // break would therefore show in the byte comparison.
    rig.amp->setSlot(6, markedScene(-9.0f));
    // A pair takes 63 read packets, so the first three use numbers 0 to 188 and the fourth 189 to
    // 251; number 3 * 63 + 10 = 199 lies inside the fourth.
    rig.amp->injectFault(Fault::BadChecksum, 3 * 63 + 10, CmdCode_ChnPair_Read);
    QVERIFY(!w->ReadPresetAndAnnounce(6));
    QCOMPARE(scenes.count(), 1);
    QCOMPARE(bytesOf(*w->com()->buffer()), buffer);
    // The total goes back to 0 after the failure, so the progress display does not stay stuck on a
    // read that has ended.
    QCOMPARE(rig.svc->rateOfProgress()->total, 0u);

    // kPresetSlots is one past the last slot and is refused, again without an announcement.
    QVERIFY(!w->ReadPresetAndAnnounce(kPresetSlots));
    QCOMPARE(scenes.count(), 1);
}

void tst_mscenesmanager::sceneDiffers_data()
{
    QTest::addColumn<int>("offset"); // byte of the live image to change; -1: none
    QTest::addColumn<bool>("differs");
    QTest::addRow("as synchronised") << -1 << false;
    QTest::addRow("first scene byte") << 0 << true;
    // The first and the last byte of the scene are both tried, so a comparison that covers only
    // part of it fails one of the two rows.
    QTest::addRow("sceneReserved") << kSceneBytes - 1 << true;
    QTest::addRow("system block only") << kSysOffset + 4 << false;
}

void tst_mscenesmanager::sceneDiffers()
{
    QFETCH(int, offset);
    QFETCH(bool, differs);
    serviceRig rig;
    // The scene is changed on the amplifier before connecting, so both sides hold it after the
    // synchronisation, and the row without a change starts from equal scenes.
    tvam_param image = rig.amp->image();
    image.scene = markedScene(-3.0f);
    rig.amp->setImage(image);
    mScenesManager_com com;
    QVERIFY(rig.connectAndSync());

    // Flipping a bit changes the byte whatever it held, which writing a fixed value would not
    // guarantee.
    if (offset >= 0)
        reinterpret_cast<uint8_t *>(liveParam())[offset] ^= 0x40;
    QCOMPARE(com.SceneDiffers(), differs);
}

void tst_mscenesmanager::progressBar_data()
{
    // The product id decides where the bar gets its value: the whole-image rows follow the
    // progress fraction, the channel-pair rows the done and total counts. Each pair row therefore
    // expects a result its own progress value would not give.
    QTest::addColumn<int>("pid");
    QTest::addColumn<float>("progress");
    QTest::addColumn<uint>("total");
    QTest::addColumn<uint>("done");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("shown");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    QTest::addRow("whole image, a quarter") << int(kPidWholeImage) << 0.25f << 0u << 0u << true << 25;
    // A fraction of 33 would be 3300 percent; it has to be cut to 100. The rows below do the same
    // for values that are no number or infinite, which must not reach the bar as an unchecked
    // conversion to int.
    QTest::addRow("whole image, start value") << int(kPidWholeImage) << 33.0f << 0u << 0u << true << 100;
    QTest::addRow("whole image, no number") << int(kPidWholeImage) << nan << 0u << 0u << true << 0;
    QTest::addRow("whole image, infinite") << int(kPidWholeImage) << inf << 0u << 0u << true << 100;
    QTest::addRow("whole image, negative") << int(kPidWholeImage) << -inf << 0u << 0u << true << 0;
    QTest::addRow("pairs, nothing moved") << int(kPidChannelPairs) << 0.5f << 12072u << 0u << true << 0;
    // 6036 of 12072 is 50 percent; the 0.9 beside it must be ignored for this product id.
    QTest::addRow("pairs, half") << int(kPidChannelPairs) << 0.9f << 12072u << 6036u << false << 50;
    QTest::addRow("pairs, finished") << int(kPidChannelPairs) << 0.0f << 12072u << 12072u << true << 100;
    // More done than planned, 500 of 100, stops at 100 and does not overshoot the bar.
    QTest::addRow("pairs, past the total") << int(kPidChannelPairs) << 0.0f << 100u << 500u << false << 100;
    // With a total of 0 there is nothing to divide by; the bar is expected full instead.
    QTest::addRow("pairs, no total") << int(kPidChannelPairs) << 0.0f << 0u << 12u << false << 100;
}

void tst_mscenesmanager::progressBar()
{
    QFETCH(int, pid);
    QFETCH(float, progress);
    QFETCH(uint, total);
    QFETCH(uint, done);
    QFETCH(bool, finished);
    QFETCH(int, shown);

    serviceRig rig(static_cast<uint16_t>(pid));
    QVERIFY(rig.svc->SetUsbConnection(true));
    // The service's own fields are set directly and no transfer runs, so the values stand still
    // while the bar is read.
    rig.svc->progress = progress;
    RateOfProgress *rate = rig.svc->rateOfProgress();
    rate->total = total;
    rate->done = done;
    rate->finished = finished;
    auto w = openWindow();
    // The bar takes up the values on its own some time after the window opens, so the test polls
    // for up to five seconds instead of reading it once.
    QTRY_COMPARE_WITH_TIMEOUT(w->progressBar()->value(), shown, 5000);
}

SORVANTI_TEST_MAIN(tst_mscenesmanager)
#include "tst_mscenesmanager.moc"
