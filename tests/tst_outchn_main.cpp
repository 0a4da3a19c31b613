/*
 * Drives output-channel strips with simulated mouse and key input, then checks the live record and
 * link tables, the signals announced and what the widgets show. Strip and test share one record
 * inside liveParam(), so a test normally seeds that record, builds the strip, attaches signal
 * spies, acts and compares. A record or source changed after the strip is built needs a refresh()
 * before the widgets follow it. The model has to be set before a strip is built, because the strip
 * is sized for the current output count. The last test renders a whole row of strips into an
 * image.
 */
#include "channels/outchn_main.h"

#include "consoleresources.h"
#include "demotuning.h"
#include "layoutscale.h"
#include "storage/linktables.h"
#include "testfixture.h"
#include "usbctrl/deviceinfo.h"
#include "virtualamp.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/mcheckbox.h"
#include "widgets/mvolume.h"
#include "widgets/mvolume_numdb.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Stand for what a damaged image or file can leave in a float field. NaN compares unequal to
// itself, so tests that store it compare whole records with sameRecord instead of field by field.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kWidestModel = 0;          // before any device: 12 outputs, 8 inputs
constexpr uint32_t kAuxModel = 0x4800A431;    // 8 outputs, 4 inputs, aux in place of low-level
constexpr uint32_t kTenOutModel = 0x6A00A332; // 10 outputs, 6 inputs
// The small layout used by the layout and render tests; the other tests run at the design size
// that initTest sets.
constexpr int kRenderW = 1366;
constexpr int kRenderH = 768;
const QString kDegree = QString(QChar(0x00B0));

// The record fields a damaged image or file can spoil for the strip.
enum damagedField { DelayField, LevelField, PositionField, PhaseField, MuteField };

// The link colours as the installer knows them: grey, then one colour per group.
const char *const kGroupImages[] = {"hui1.png",     "EQ_blue.png",   "EQ_red.png",   "EQ_orange.png",
                                    "EQ_green.png", "EQ_purple.png", "EQ_yellow.png"};

// Returns a reference into the live parameters, the same memory whose address a strip gets through
// setChannelParam, so a strip's writes are visible to the test at once. ci is not range-checked
// and must be a valid channel index.
tvam_outchn &record(int ci)
{
    return liveParam()->scene.outchn[ci];
}

// Compares raw bytes, so a stored NaN counts as equal to an identical NaN, and a change in any
// field is caught without listing the fields.
bool sameRecord(const tvam_outchn &a, const tvam_outchn &b)
{
    return std::memcmp(&a, &b, sizeof(tvam_outchn)) == 0;
}

// Where the main window puts strip ci for N output channels, in design pixels.
QRect designStripRect(int ci, int outputs)
{
    // The 1920-pixel design width is divided evenly and b is the margin on both sides of a strip.
    // With 8 outputs the pitch is 240 and b is 8, so strip 1 starts at 8 + 240 = 248 and is 240 -
    // 16 = 224 wide. With 12 outputs a strip is 160 - 2 = 158 wide.
    const int pitch = 1920 / outputs;
    const int b = outputs == 6 ? 45 : outputs == 8 ? 8 : outputs == 10 ? 4 : 1;
    return QRect(b + ci * pitch, 663, pitch - 2 * b, 411);
}

// A strip as the main window builds it, shown at its place for the current output-channel count.
std::unique_ptr<outchn_main> makeStrip(int ci)
{
    auto strip = std::make_unique<outchn_main>();
    strip->setIndex(ci);
    strip->setChannelParam(&record(ci));
    // Only the size is taken from the design rectangle; the strip has no parent here, so its
    // offset within a row does not matter.
    const QRect r = designStripRect(ci, currentOutputChannelCount());
    strip->setGeometry(layoutRect(0, 0, r.width(), r.height()));
    strip->adaptToDevice(false);
    strip->showLinkStyles();
    strip->show();
    return strip;
}

// Writes the model and the input source into the live parameters and then derives the channel
// counts from the same id. Both steps belong together: the counts are kept apart from modelId, and
// makeStrip and designStripRect work from the counts.
void setModel(uint32_t modelId, int source)
{
    liveParam()->sys.modelId = modelId;
    liveParam()->sys.inSrc = source;
    applyModelChannelCounts(modelId);
}

// Sends a press and a release at the middle of the widget. For a plain check box the middle may
// lie outside the part that reacts, which is why clickCheckBox exists.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// A plain check box reacts only inside its indicator.
void clickCheckBox(QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect hit = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, hit.center());
}

// Delivers a press alone, without a release, straight to the box. The tests that use it therefore
// expect an mCheckBox to act on the press.
void pressBox(mCheckBox *box)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(box->rect().center()), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

// The user types a level into the strip's dB box and presses Return.
void typeLevel(outchn_main &strip, const QString &text)
{
    QLineEdit *edit = strip.volumeControl()->numdb()->lineEdit();
    // Selects the old text so that the typed characters replace it instead of being added to it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QString levelText(const outchn_main &strip)
{
    return strip.volumeControl()->numdb()->lineEdit()->text();
}

// Every signal of a strip, so a test can say "nothing was announced".
struct stripSpies {
    // Counting starts at construction, so a test creates the spies after makeStrip and after
    // seeding the record; signals from building the strip are then left out of the counts.
    explicit stripSpies(outchn_main *s)
        : channelChanged(s, &outchn_main::channelChanged), inEnables(s, &outchn_main::InEnablesChanged),
          chnVol(s, &outchn_main::ChnVolChanged), linkxVol(s, &outchn_main::linkx_vol),
          inLevel(s, &outchn_main::inLevelChanged), linkeq(s, &outchn_main::linkeq_changed),
          linkx(s, &outchn_main::linkx_changed)
    {
    }
    // Sums all seven spies, so a result of 0 proves that none of these signals was sent. A signal
    // added to the strip has to be added here too, or the silence checks would miss it.
    int total() const
    {
        return channelChanged.count() + inEnables.count() + chnVol.count() + linkxVol.count() +
               inLevel.count() + linkeq.count() + linkx.count();
    }
    QSignalSpy channelChanged;
    QSignalSpy inEnables;
    QSignalSpy chnVol;
    QSignalSpy linkxVol;
    QSignalSpy inLevel;
    QSignalSpy linkeq;
    QSignalSpy linkx;
};

// Finds the caption by its object name among the children of the box. The result is null when
// there is no such label, and the caller uses it unchecked.
QLabel *captionLabel(mCheckBox *box)
{
    return box->findChild<QLabel *>(QString::fromLatin1(mCheckBox::kTextLabelName));
}

} // namespace

// Qt Test runs the private slots in the order declared here and calls a test once for each row
// that the slot of the same name ending in _data adds. currentAndSlave has no such slot and runs
// once.
class tst_outchn_main : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;

private slots:
    void initTestCase();

    void linkButtonCycles_data();
    void linkButtonCycles();
    void linkEnableBoxParksGroup_data();
    void linkEnableBoxParksGroup();
    void levelMove_data();
    void levelMove();
    void bridgedPartnerCopy_data();
    void bridgedPartnerCopy();
    void delayEntry_data();
    void delayEntry();
    void inputBoxesPerSource_data();
    void inputBoxesPerSource();
    void inputBoxClick_data();
    void inputBoxClick();
    void refreshOnlyShows_data();
    void refreshOnlyShows();
    void updateInLevels_data();
    void updateInLevels();
    void unsafeValuesShownSafely_data();
    void unsafeValuesShownSafely();
    void layoutPerOutputCount_data();
    void layoutPerOutputCount();
    void currentAndSlave();
    void renderRow_data();
    void renderRow();
};

void tst_outchn_main::initTestCase()
{
    initConsoleResources();
}

// Puts back state that the tests change and that would leak into the next one: the channel counts
// set by setModel, the groups remembered by the Link boxes, and the small layout size chosen by
// layoutPerOutputCount and renderRow.
void tst_outchn_main::initTest()
{
    applyModelChannelCounts(liveParam()->sys.modelId);
    // What a parked Link box remembers; the fixture clears only the link tables themselves.
    for (int32_t *table : {savedLinkX, savedLinkEQ})
        std::fill(table, table + kChannelCount, 0);
    setLayoutSize(kDesignWidth, kDesignHeight);
}

void tst_outchn_main::linkButtonCycles_data()
{
    QTest::addColumn<bool>("eq");
    QTest::addColumn<int>("start");
    QTest::addRow("Link X") << false << 0;
    QTest::addRow("Link EQ") << true << 0;
    // A group number no button could have set: shown grey, and the next click starts the cycle over.
    QTest::addRow("Link X from a damaged group") << false << 99;
    QTest::addRow("Link EQ from a negative group") << true << -3;
}

// Clicks one link button through a full cycle of the seven values 0 to 6 and checks after each
// click that the table and the button image agree. The same body serves Link X and Link EQ; eq
// picks the table, the button and the signal.
void tst_outchn_main::linkButtonCycles()
{
    QFETCH(bool, eq);
    QFETCH(int, start);
    const int ci = 3;
    int32_t *table = eq ? linkEQ : linkX;
    table[ci] = start;
    auto strip = makeStrip(ci);
    QPushButton *button = eq ? strip->linkEQButton() : strip->linkXButton();
    // Checks the starting image before any click. A start outside 0 to 6, such as 99 or -3, must
    // show image 0, the grey one.
    QVERIFY(button->styleSheet().contains(QLatin1String(kGroupImages[start >= 0 && start <= 6 ? start : 0])));

    QSignalSpy changed(strip.get(), eq ? &outchn_main::linkeq_changed : &outchn_main::linkx_changed);
    QSignalSpy other(strip.get(), eq ? &outchn_main::linkx_changed : &outchn_main::linkeq_changed);
    QSignalSpy current(strip.get(), &outchn_main::channelChanged);
    for (int k = 1; k <= 7; ++k) {
        click(button);
        // From a valid start of 0 the clicks give 1, 2, ... 6 and then 0 again. From 99 or -3 the
        // first click stores (1 - 1) % 7 = 0 and the seventh stores 6, so a damaged group becomes
        // a valid one with the first click.
        const int expected = start >= 0 && start <= 6 ? (start + k) % 7 : (k - 1) % 7;
        QCOMPARE(table[ci], expected);
        QVERIFY2(button->styleSheet().contains(QLatin1String(kGroupImages[expected])),
                 qPrintable(button->styleSheet()));
    }
    // One signal per click, each carrying the channel index and false. Each click also announces
    // the channel through channelChanged, while the signal of the other link type stays silent.
    QCOMPARE(changed.count(), 7);
    for (const QList<QVariant> &args : qAsConst(changed))
        QCOMPARE(args, (QList<QVariant>{ci, false}));
    QCOMPARE(current.count(), 7);
    QCOMPARE(other.count(), 0);
}

void tst_outchn_main::linkEnableBoxParksGroup_data()
{
    QTest::addColumn<bool>("eq");
    QTest::addRow("Link X") << false;
    QTest::addRow("Link EQ") << true;
}

// Switching a Link box off moves the group from the link table to the saved table and leaves 0
// behind; switching it on moves the group back. Here group 4 goes to savedLinkX or savedLinkEQ and
// returns, and the button shows grey and then green, which is entry 4 of kGroupImages.
void tst_outchn_main::linkEnableBoxParksGroup()
{
    QFETCH(bool, eq);
    const int ci = 2;
    int32_t *table = eq ? linkEQ : linkX;
    int32_t *saved = eq ? savedLinkEQ : savedLinkX;
    int32_t *otherTable = eq ? linkX : linkEQ;
    table[ci] = 4;
    // A group in the other link table that must survive, so a box that parks the wrong table, or
    // both, is noticed.
    otherTable[ci] = 1;
    auto strip = makeStrip(ci);
    QCheckBox *box = eq ? strip->linkEQEnableBox() : strip->linkXEnableBox();
    QPushButton *button = eq ? strip->linkEQButton() : strip->linkXButton();
    QVERIFY(box->isChecked());
    stripSpies spies(strip.get());

    clickCheckBox(box);
    QVERIFY(!box->isChecked());
    QCOMPARE(table[ci], 0);
    QCOMPARE(saved[ci], 4);
    QVERIFY(!button->isEnabled());
    QVERIFY(button->styleSheet().contains(QLatin1String("hui1.png")));
    // A parked group cannot be stepped.
    click(button);
    // Without the disabled button the click would have stepped the table from 0 to 1, and the
    // channel would have joined a group while its box is off.
    QCOMPARE(table[ci], 0);

    clickCheckBox(box);
    QVERIFY(box->isChecked());
    QCOMPARE(table[ci], 4);
    QVERIFY(button->isEnabled());
    QVERIFY(button->styleSheet().contains(QLatin1String("EQ_green.png")));
    QCOMPARE(otherTable[ci], 1);
    // Covers both box clicks and the click on the disabled button: parking and restoring a group
    // sends none of the signals, not even channelChanged.
    QCOMPARE(spies.total(), 0);
}

void tst_outchn_main::levelMove_data()
{
    QTest::addColumn<int>("groupX");
    QTest::addColumn<int>("bridge");
    QTest::addColumn<float>("oldLevel");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("tied");
    QTest::addColumn<float>("delta");
    QTest::addRow("no links") << 0 << 0 << -6.0f << "-12" << false << 0.0f;
    // Either tie is enough: this row has only a Link X group and the next only a bridge, and both
    // must announce the same -6 dB step.
    QTest::addRow("Link X group") << 3 << 0 << -6.0f << "-12" << true << -6.0f;
    QTest::addRow("bridged") << 0 << 1 << -6.0f << "-12" << true << -6.0f;
    // A stored level that is no number showed as -40 dB: the tied channels move by what the user did.
    QTest::addRow("Link X from a level that is no number") << 2 << 0 << kNaN << "-30" << true << 10.0f;
    // An infinite level is shown as 0 dB, so typing -30 is a step of -30 - 0 = -30. In the row
    // above, the shown -40 gives -30 - (-40) = 10. Using the stored value instead would send NaN
    // or an infinite step to the tied channels.
    QTest::addRow("Link X from an infinite level") << 2 << 0 << kInf << "-30" << true << -30.0f;
}

// Types a new level and checks how the strip reports the change to tied channels. linkx_vol
// carries the difference between the new level and the level shown before: from -6 to -12 gives
// -12 - (-6) = -6. It is sent only when the channel has a Link X group or a bridge.
void tst_outchn_main::levelMove()
{
    QFETCH(int, groupX);
    QFETCH(int, bridge);
    QFETCH(float, oldLevel);
    QFETCH(QString, typed);
    QFETCH(bool, tied);
    QFETCH(float, delta);
    const int ci = 4;
    linkX[ci] = groupX;
    // Both halves of the pair, channels 4 and 5, get the same bridge value; 0 leaves them
    // unbridged.
    linkBTL[ci] = linkBTL[ci + 1] = bridge;
    record(ci).volOut = oldLevel;
    auto strip = makeStrip(ci);
    stripSpies spies(strip.get());

    typeLevel(*strip, typed);

    QCOMPARE(record(ci).volOut, typed.toFloat());
    QCOMPARE(spies.linkxVol.count(), tied ? 1 : 0);
    if (tied) {
        QCOMPARE(spies.linkxVol.at(0).at(0).toInt(), ci);
        QCOMPARE(spies.linkxVol.at(0).at(1).toFloat(), delta);
    }
    // The strip's own change is announced once whether or not other channels are tied to it.
    QCOMPARE(spies.chnVol.count(), 1);
    QCOMPARE(spies.chnVol.at(0).at(0).toInt(), ci);
    QCOMPARE(spies.channelChanged.count(), 1);
}

void tst_outchn_main::bridgedPartnerCopy_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("partnerIndex");
    QTest::addRow("level") << "level" << 1;
    QTest::addRow("mute") << "mute" << 1;
    QTest::addRow("phase") << "phase" << 1;
    QTest::addRow("delay") << "delay" << 1;
    // The bridge table still marks the pair in this row, but setPartner gets -1. The index alone
    // must be enough to stop the copy.
    QTest::addRow("level, pair undone") << "level" << -1;
}

// Changes one control on the first strip of a bridged pair and checks that the second record and
// the second strip follow. Whichever control is used, level, delay, phase and mute are all
// compared, because the strip copies them together as one block.
void tst_outchn_main::bridgedPartnerCopy()
{
    QFETCH(QString, action);
    QFETCH(int, partnerIndex);
    linkBTL[0] = linkBTL[1] = 1;
    record(0).volOut = -10.0f;
    record(0).delay = 2.5f;
    // A channel name that the copy must leave alone; taking over the whole record instead of the
    // level block would overwrite it.
    record(1).channelNameId = 2;
    auto first = makeStrip(0);
    auto second = makeStrip(1);
    first->setPartner(second.get(), &record(1), partnerIndex);
    second->setSlave(partnerIndex > 0);
    // Taken after both strips exist, so a later difference can only come from the action itself.
    const tvam_outchn secondBefore = record(1);
    stripSpies spies(first.get());

    if (action == QLatin1String("level"))
        typeLevel(*first, QStringLiteral("-12"));
    else if (action == QLatin1String("mute"))
        click(first->muteButton());
    else if (action == QLatin1String("phase"))
        click(first->phaseButton());
    else
        QTest::keyClick(first->delayEdit(), Qt::Key_Up);

    const tvam_outchn &a = record(0);
    const tvam_outchn &b = record(1);
    // With no partner index the second record must stay identical byte for byte, and only the
    // first channel is announced.
    if (partnerIndex < 0) {
        QVERIFY(sameRecord(b, secondBefore));
        QCOMPARE(spies.chnVol.count(), 1);
        return;
    }
    QCOMPARE(b.volOut, a.volOut);
    QCOMPARE(b.delay, a.delay);
    QCOMPARE(b.phase, a.phase);
    QCOMPARE(b.enable, a.enable);
    QCOMPARE(b.channelNameId, 2); // only the level block is shared
    // The partner is announced first, then the channel itself.
    QCOMPARE(spies.chnVol.count(), 2);
    QCOMPARE(spies.chnVol.at(0).at(0).toInt(), 1);
    QCOMPARE(spies.chnVol.at(1).at(0).toInt(), 0);
    // And the second strip shows what it now holds.
    QCOMPARE(levelText(*second), levelText(*first));
    QCOMPARE(second->muteButton()->isChecked(), first->muteButton()->isChecked());
    QCOMPARE(second->phaseButton()->text(), first->phaseButton()->text());
    // The box value is narrowed to float to match the precision the record stores; 2.5 survives
    // this exactly, but a value such as 2.6 would differ between float and double.
    QCOMPARE(float(second->delayEdit()->value()), a.delay);
}

void tst_outchn_main::delayEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<float>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("announced");
    QTest::addRow("two decimals") << "3.45" << 3.45f << "3.45" << true;
    QTest::addRow("a third decimal is refused") << "3.456" << 3.45f << "3.45" << true;
    QTest::addRow("decimal comma") << "3,2" << 3.2f << "3.20" << true;
    // Values outside 0 to 10 are not refused but pulled to the nearer end, so 12.5 is stored as 10
    // and -3 as 0, and the box then shows the stored value.
    QTest::addRow("past the range") << "12.5" << 10.0f << "10.00" << true;
    QTest::addRow("below the range") << "-3" << 0.0f << "0.00" << true;
    // Letters are refused, which leaves the box blank: blank is no delay, so the delay stays and the
    // amplifier is not sent it again.
    QTest::addRow("no number keeps the delay") << "abc" << 1.0f << "1" << false;
}

void tst_outchn_main::delayEntry()
{
    QFETCH(QString, typed);
    QFETCH(float, stored);
    QFETCH(QString, shown);
    QFETCH(bool, announced);
    const int ci = 5;
    record(ci).delay = 1.0f;
    auto strip = makeStrip(ci);
    QCOMPARE(strip->delayEdit()->text(), QStringLiteral("1"));
    stripSpies spies(strip.get());

    filterinput_lineedit *edit = strip->delayEdit();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Emptying the box first matters for the row with letters: they are refused, so Return meets a
    // blank box and the old delay of 1 has to come back.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
    // Typing alone must send nothing. Otherwise the half-typed 3 of 3.45 would be announced as a
    // delay of its own.
    QCOMPARE(spies.chnVol.count(), 0);
    QTest::keyClick(edit, Qt::Key_Return);

    QCOMPARE(record(ci).delay, stored);
    QCOMPARE(edit->text(), shown);
    QCOMPARE(spies.chnVol.count(), announced ? 1 : 0);
    QCOMPARE(spies.channelChanged.count(), announced ? 1 : 0);
}

void tst_outchn_main::inputBoxesPerSource_data()
{
    // One letter per box, down the column: high 1..8, low/aux 1..8, Bluetooth L R, optical L R.
    // '-' hidden, 'i' shown disabled and unchecked, 'a' enabled unchecked, 'A' enabled checked.
    QTest::addColumn<uint>("model");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("auxCaptions");
    QTest::addColumn<QString>("boxes");
    QTest::addRow("high") << uint(kWidestModel) << int(SrcHighLevel) << false << "aAaaaaaa --------  ii --";
    QTest::addRow("low") << uint(kWidestModel) << int(SrcLowLevel) << false << "-------- Aaaaaaaa  ii --";
    QTest::addRow("aux model, high") << uint(kAuxModel) << int(SrcHighLevel) << true
                                     << "aAaa---- ii------  ii --";
    QTest::addRow("aux model, aux") << uint(kAuxModel) << int(SrcLowLevel) << true
                                    << "iiii---- Aa------  ii --";
    QTest::addRow("bluetooth") << uint(kWidestModel) << int(SrcBluetooth) << false
                               << "iiiiiiii --------  aA --";
    QTest::addRow("optical, six inputs")
        << uint(kTenOutModel) << int(SrcOptical) << false << "iiiiii-- --------  -- Aa";
    QTest::addRow("player") << uint(kWidestModel) << int(SrcPlayer) << false << "iiiiiiii --------  ii --";
    // The boxes keep what the optical refresh before showed.
    QTest::addRow("unknown source") << uint(kWidestModel) << 7 << false << "iiiiiiii --------  -- Aa";
}

// Shows one record under different input sources and turns the state of the 20 input boxes into a
// string, one letter per box, so a failing row prints the whole column at once.
void tst_outchn_main::inputBoxesPerSource()
{
    QFETCH(uint, model);
    QFETCH(int, source);
    QFETCH(bool, auxCaptions);
    QFETCH(QString, boxes);
    const int ci = 1;
    tvam_outchn &r = record(ci);
    // Clears the enables of each source and then sets a single input in each: input 1 for high
    // level and Bluetooth, input 0 for low level and optical. The letters then show whether the
    // boxes read the right block and the right input.
    for (int src = 0; src < kSourceCount; ++src)
        for (int i = 0; i < sourceInputCount(src); ++i)
            *inEnableOf(&r, src, i) = 0.0f;
    *inEnableOf(&r, SrcHighLevel, 1) = 1.0f;
    *inEnableOf(&r, SrcLowLevel, 0) = 1.0f;
    *inEnableOf(&r, SrcBluetooth, 1) = 1.0f;
    *inEnableOf(&r, SrcOptical, 0) = 1.0f;
    // Every row comes from the optical view, so the player row shows the optical boxes being hidden.
    setModel(model, SrcOptical);
    // The strip is built while optical is still the source, and only then is the source switched
    // and refreshed. The unknown source needs this too, since its boxes keep the earlier state.
    auto strip = makeStrip(ci);
    liveParam()->sys.inSrc = source;
    strip->refresh();

    // The order has to match the expected string: high boxes 0 to 7, low boxes 0 to 7, then high
    // boxes 8 to 11, which are Bluetooth left and right and optical left and right.
    QVector<mCheckBox *> column;
    for (int i = 0; i < 8; ++i)
        column << strip->highBox(i);
    for (int i = 0; i < 8; ++i)
        column << strip->lowBox(i);
    for (int i = 8; i < 12; ++i)
        column << strip->highBox(i);
    const QString expected = QString(boxes).remove(QLatin1Char(' '));
    QCOMPARE(expected.size(), column.size());
    QString actual;
    for (mCheckBox *box : column) {
        if (box->isHidden())
            actual += QLatin1Char('-');
        else if (!box->isEnabled())
            actual += box->isChecked() ? QLatin1Char('?') : QLatin1Char('i');
        else
            actual += box->isChecked() ? QLatin1Char('A') : QLatin1Char('a');
    }
    QCOMPARE(actual, expected);
    QCOMPARE(strip->lowBox(0)->text(), auxCaptions ? QStringLiteral("Aux 1") : QStringLiteral("Low 1"));
    QCOMPARE(strip->highBox(9)->text(), QStringLiteral("BT R"));
}

void tst_outchn_main::inputBoxClick_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("lowColumn");
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("input"); // the input of `source` the click switches; -1: nothing may change
    QTest::addColumn<bool>("wasOn");
    // Box numbers and input numbers differ for the later boxes: box 9 is Bluetooth right, input 1
    // of its source, and box 10 below is optical left, input 0.
    QTest::addRow("bluetooth, BT R on") << int(SrcBluetooth) << false << 9 << 1 << false;
    QTest::addRow("high, Hi 3 on") << int(SrcHighLevel) << false << 2 << 2 << false;
    QTest::addRow("low, Low 2 on") << int(SrcLowLevel) << true << 1 << 1 << false;
    QTest::addRow("optical, Op.L off") << int(SrcOptical) << false << 10 << 0 << true;
    QTest::addRow("player, BT R is idle") << int(SrcPlayer) << false << 9 << -1 << false;
}

// Presses one input box and compares the whole record with a prepared copy, so the test also fails
// if the press writes to another input or source. Switching an input on must store enable 1 and
// level 0 dB; switching it off must store enable 0 and level -40 dB.
void tst_outchn_main::inputBoxClick()
{
    QFETCH(int, source);
    QFETCH(bool, lowColumn);
    QFETCH(int, box);
    QFETCH(int, input);
    QFETCH(bool, wasOn);
    const int ci = 6;
    setModel(kWidestModel, source);
    if (input >= 0 && wasOn) {
        *inEnableOf(&record(ci), source, input) = 1.0f;
        *inLevelOf(&record(ci), source, input) = 0.0f;
    }
    auto strip = makeStrip(ci);
    tvam_outchn expected = record(ci);
    if (input >= 0) {
        *inEnableOf(&expected, source, input) = wasOn ? 0.0f : 1.0f;
        *inLevelOf(&expected, source, input) = wasOn ? -40.0f : 0.0f;
    }
    stripSpies spies(strip.get());

    mCheckBox *target = lowColumn ? strip->lowBox(box) : strip->highBox(box);
    pressBox(target);

    QVERIFY(sameRecord(record(ci), expected));
    const int announced = input >= 0 ? 1 : 0;
    QCOMPARE(spies.inEnables.count(), announced);
    QCOMPARE(spies.inLevel.count(), announced);
    QCOMPARE(spies.channelChanged.count(), announced);
    if (announced) {
        // The signals carry the box number, not the input within the source: pressing BT R
        // announces 9, although input 1 is what changed.
        QCOMPARE(spies.inEnables.at(0), (QList<QVariant>{ci, box}));
        QCOMPARE(spies.inLevel.at(0), (QList<QVariant>{ci, box}));
        QCOMPARE(target->isChecked(), !wasOn);
    }
}

// Showing a record only shows it: the toggles take its state without their handlers, which would store
// the value a state stands for, copy the level block to a bridged partner and have it sent again.
void tst_outchn_main::refreshOnlyShows_data()
{
    QTest::addColumn<float>("phase");
    QTest::addColumn<float>("enable");
    QTest::addColumn<QString>("phaseText");
    QTest::addRow("phase 180") << 180.0f << 1.0f << QString(QStringLiteral("180") + kDegree);
    QTest::addRow("muted") << 0.0f << 0.0f << QString(QStringLiteral("0") + kDegree);
    QTest::addRow("phase 180 and muted") << 180.0f << 0.0f << QString(QStringLiteral("180") + kDegree);
    QTest::addRow("nothing changed") << 0.0f << 1.0f << QString(QStringLiteral("0") + kDegree);
}

void tst_outchn_main::refreshOnlyShows()
{
    QFETCH(float, phase);
    QFETCH(float, enable);
    QFETCH(QString, phaseText);
    const int ci = 7;
    // The strip is built before the new values are stored, so refresh() really has to move the
    // toggles. Built afterwards, it would already show them and a handler that runs on a change
    // would go unnoticed.
    auto strip = makeStrip(ci);
    record(ci).phase = phase;
    record(ci).enable = enable;
    stripSpies spies(strip.get());

    strip->refresh();

    QCOMPARE(strip->phaseButton()->text(), phaseText);
    QCOMPARE(strip->phaseButton()->isChecked(), phase > 0);
    QCOMPARE(strip->muteButton()->isChecked(), enable < 1);
    QCOMPARE(record(ci).phase, phase);
    QCOMPARE(record(ci).enable, enable);
    QCOMPARE(spies.chnVol.count(), 0);
    QCOMPARE(spies.channelChanged.count(), 0);
}

void tst_outchn_main::updateInLevels_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("inSrc");
    QTest::addColumn<int>("input"); // input of `source` that the level belongs to; -1: none
    QTest::addColumn<float>("level");
    QTest::addColumn<float>("before");
    QTest::addColumn<float>("after");
    // A level of -40 dB counts as silent and must clear the enable; the rows with -10, -12 and -3
    // dB must set it.
    QTest::addRow("high input silenced") << int(SrcHighLevel) << 3 << 3 << -40.0f << 1.0f << 0.0f;
    QTest::addRow("low input raised") << int(SrcLowLevel) << 2 << 2 << -10.0f << 0.0f << 1.0f;
    QTest::addRow("bluetooth right raised") << int(SrcBluetooth) << 9 << 1 << -12.0f << 0.0f << 1.0f;
    QTest::addRow("optical left by box 10") << int(SrcOptical) << 10 << 0 << -3.0f << 0.0f << 1.0f;
    QTest::addRow("already matching") << int(SrcHighLevel) << 1 << 1 << -10.0f << 1.0f << 1.0f;
    QTest::addRow("player is not followed") << int(SrcPlayer) << 0 << 0 << -40.0f << 1.0f << 1.0f;
    QTest::addRow("input past the block") << int(SrcHighLevel) << 14 << -1 << 0.0f << 0.0f << 0.0f;
    QTest::addRow("negative input") << int(SrcBluetooth) << -1 << -1 << 0.0f << 0.0f << 0.0f;
}

// Checks that the enable of an input follows its level after updateInLevels. inSrc uses the box
// numbering, so 9 under Bluetooth means input 1, while input tells the test which record entry to
// read.
void tst_outchn_main::updateInLevels()
{
    QFETCH(int, source);
    QFETCH(int, inSrc);
    QFETCH(int, input);
    QFETCH(float, level);
    QFETCH(float, before);
    QFETCH(float, after);
    const int ci = 0;
    setModel(kWidestModel, source);
    if (input >= 0) {
        *inLevelOf(&record(ci), source, input) = level;
        *inEnableOf(&record(ci), source, input) = before;
    }
    auto strip = makeStrip(ci);
    const tvam_outchn untouched = record(ci);
    stripSpies spies(strip.get());

    strip->updateInLevels(inSrc);

    // An index that belongs to no input, such as 14 or -1, must leave the record untouched and
    // send nothing.
    if (input < 0) {
        QVERIFY(sameRecord(record(ci), untouched));
        QCOMPARE(spies.total(), 0);
        return;
    }
    QCOMPARE(*inEnableOf(&record(ci), source, input), after);
    QCOMPARE(*inLevelOf(&record(ci), source, input), level);
    // Only a real change of the enable is announced. With level -10 and an enable already at 1
    // there is no signal.
    QCOMPARE(spies.inEnables.count(), before != after ? 1 : 0);
    if (before != after) {
        QCOMPARE(spies.inEnables.at(0), (QList<QVariant>{ci, inSrc}));
        // The box was refreshed with the new enable.
        mCheckBox *box = source == SrcLowLevel ? strip->lowBox(inSrc) : strip->highBox(inSrc);
        QCOMPARE(box->isChecked(), after > 0);
    }
}

void tst_outchn_main::unsafeValuesShownSafely_data()
{
    // What the widget of the damaged field shows; the other widgets keep showing the sound values.
    QTest::addColumn<int>("field");
    // A double holds each value used here, from NaN and the infinities to the smallest 32-bit
    // integer, without loss, so one column serves both float and integer fields.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::addRow("delay NaN") << int(DelayField) << double(kNaN) << "0";
    QTest::addRow("delay +inf") << int(DelayField) << double(kInf) << "10";
    QTest::addRow("delay -inf") << int(DelayField) << double(-kInf) << "0";
    QTest::addRow("level NaN") << int(LevelField) << double(kNaN) << "-40.0";
    QTest::addRow("level +inf") << int(LevelField) << double(kInf) << "0.0";
    QTest::addRow("level -inf") << int(LevelField) << double(-kInf) << "-40.0";
    QTest::addRow("position 25") << int(PositionField) << 25.0 << "SUB1";
    QTest::addRow("position -1") << int(PositionField) << -1.0 << "SUB1";
    QTest::addRow("position INT_MIN")
        << int(PositionField) << double(std::numeric_limits<int32_t>::min()) << "SUB1";
    // The delay window sets any phase from 0 to 180; the strip's button knows only 0 and 180.
    QTest::addRow("phase 90") << int(PhaseField) << 90.0 << QString(QStringLiteral("90") + kDegree);
    QTest::addRow("phase -inf") << int(PhaseField) << double(-kInf) << QString(QStringLiteral("0") + kDegree);
    QTest::addRow("mute flag 0.5") << int(MuteField) << 0.5 << "muted";
}

// Damages one field after the strip has shown sound values, then runs the calls that redraw it.
// The widget has to show a usable value while the stored one stays as it is: a refresh that wrote
// the shown value back would change the record without the user doing anything.
void tst_outchn_main::unsafeValuesShownSafely()
{
    QFETCH(int, field);
    QFETCH(double, value);
    QFETCH(QString, shown);
    const int ci = 8;
    tvam_outchn &r = record(ci);
    r.volOut = -6.0f;
    r.delay = 1.5f;
    r.channelNameId = 17;
    // The strip gets a real partner so that a toggle handler set off by a refresh would have a
    // record to copy into; partnerStored below reveals such a copy.
    auto partner = makeStrip(ci + 1);
    auto strip = makeStrip(ci);
    strip->setPartner(partner.get(), &record(ci + 1), ci + 1);
    // Confirms the caption before the damage. The position rows expect the same text afterwards,
    // so an index out of range leaves the caption as it was.
    QCOMPARE(strip->channelButton()->text(), QStringLiteral("SUB1"));

    if (field == DelayField)
        r.delay = float(value);
    else if (field == LevelField)
        r.volOut = float(value);
    else if (field == PhaseField)
        r.phase = float(value);
    else if (field == MuteField)
        r.enable = float(value);
    else
        r.channelNameId = int32_t(value);
    const tvam_outchn stored = r;
    const tvam_outchn partnerStored = record(ci + 1);
    stripSpies spies(strip.get());

    // Every road that shows the record: a refresh, a relayout, becoming current.
    strip->refresh();
    strip->adaptToDevice(false);
    strip->setCurrent(true);

    QVERIFY(sameRecord(r, stored));
    QVERIFY(sameRecord(record(ci + 1), partnerStored));
    QCOMPARE(spies.total(), 0);
    QCOMPARE(strip->delayEdit()->text(), field == DelayField ? shown : QStringLiteral("1.5"));
    QCOMPARE(levelText(*strip), field == LevelField ? shown : QStringLiteral("-6.0"));
    QCOMPARE(strip->channelButton()->text(), field == PositionField ? shown : QStringLiteral("SUB1"));
    QCOMPARE(strip->phaseButton()->text(),
             field == PhaseField ? shown : QString(QStringLiteral("0") + kDegree));
    QCOMPARE(strip->muteButton()->isChecked(), field == MuteField);
    QVERIFY(!strip->grab().isNull());
}

void tst_outchn_main::layoutPerOutputCount_data()
{
    QTest::addColumn<uint>("model");
    QTest::addColumn<int>("indent");
    QTest::addColumn<int>("boxWidth");
    QTest::addColumn<int>("fontPoints");
    QTest::addRow("6 outputs") << 0x46000001u << 25 << 110 << 12;
    QTest::addRow("8 outputs") << 0x48000001u << 15 << 100 << 12;
    QTest::addRow("10 outputs") << 0x6A000001u << 5 << 85 << 10;
    QTest::addRow("12 outputs, 8 inputs") << uint(kWidestModel) << 0 << 65 << 10;
}

// Checks sizes, fonts and positions on the last strip of each model, at the small layout size. The
// indent, width and font columns are design values, so the width and font are scaled through the
// layout functions before they are compared.
void tst_outchn_main::layoutPerOutputCount()
{
    QFETCH(uint, model);
    QFETCH(int, indent);
    QFETCH(int, boxWidth);
    QFETCH(int, fontPoints);
    setLayoutSize(kRenderW, kRenderH);
    setModel(model, SrcBluetooth);
    const int n = currentOutputChannelCount();

    // Adapted while hidden, as the main window does before it shows the strips of a new model.
    outchn_main strip;
    strip.setIndex(n - 1);
    strip.setChannelParam(&record(n - 1));
    const QRect design = designStripRect(n - 1, n);
    strip.setGeometry(layoutRect(0, 0, design.width(), design.height()));
    strip.adaptToDevice(false);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));

    QCOMPARE(strip.inputPanel()->width(), int(layoutX(boxWidth)));
    QCOMPARE(strip.phaseButton()->font().pointSize(), layoutFontSize(fontPoints));
    int lastBottom = 0;
    for (int i = 0; i < outchn_main::kHighBoxes; ++i) {
        mCheckBox *box = strip.highBox(i);
        QCOMPARE(box->textOffset(), indent);
        if (box->isHidden())
            continue;
        // Down the column without overlap, inside the panel, in the strip's own font.
        QVERIFY(box->geometry().top() >= lastBottom);
        // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first free
        // row. A box with top 0 and height 20 has bottom 19, and the next one may start at 20.
        lastBottom = box->geometry().bottom() + 1;
        QVERIFY(lastBottom <= strip.inputPanel()->height());
        QCOMPARE(captionLabel(box)->font().pointSize(), strip.inputBoxFont().pointSize());
    }
    for (int i = 0; i < outchn_main::kLowBoxes; ++i)
        QCOMPARE(strip.lowBox(i)->textOffset(), indent);
    for (QWidget *w : std::initializer_list<QWidget *>{strip.volumeControl(), strip.linkXButton(),
                                                       strip.linkEQButton(), strip.delayEdit()}) {
        QVERIFY(w->geometry().left() >= strip.inputPanel()->geometry().right());
        QVERIFY(strip.rect().contains(w->geometry()));
    }
}

// Follows the strip through asking to be current, being made current, becoming the silent half of
// a bridge and being released. The delay box is writable while the strip is current and read-only
// once it no longer is.
void tst_outchn_main::currentAndSlave()
{
    const int ci = 1;
    auto strip = makeStrip(ci);
    // Grabs the strip anew on each call and reads a pixel two columns in from the left at half
    // height, where the frame is drawn: grey when not current, orange when current.
    auto frameColour = [&strip] { return strip->grab().toImage().pixelColor(2, strip->height() / 2); };
    QCOMPARE(frameColour(), QColor(66, 66, 66));
    QSignalSpy asked(strip.get(), &outchn_main::channelChanged);

    // Asking to become current does not make the strip look current before the main window agrees.
    click(strip->channelButton());
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toInt(), ci);
    QVERIFY(!strip->channelButton()->isChecked());

    strip->setCurrent(true);
    QVERIFY(strip->channelButton()->isChecked());
    QVERIFY(!strip->delayEdit()->isReadOnly());
    QCOMPARE(frameColour(), QColor(255, 89, 0));

    // The silent half of a bridge keeps its flag until it is released.
    strip->setSlave(true);
    strip->setCurrent(false);
    QVERIFY(strip->isCurrent());
    QVERIFY(strip->channelButton()->styleSheet().contains(QLatin1String("#808080")));
    strip->setSlave(false);
    // Leaving the slave state does not clear the flag by itself, and the earlier setCurrent(false)
    // was ignored, so the request has to be made again.
    strip->setCurrent(false);
    QVERIFY(!strip->isCurrent());
    QVERIFY(strip->delayEdit()->isReadOnly());
    QVERIFY(strip->channelButton()->styleSheet().contains(QLatin1String("#ffffff")));
}

void tst_outchn_main::renderRow_data()
{
    QTest::addColumn<uint>("model");
    QTest::addColumn<int>("source");
    QTest::addRow("6") << 0x46000001u << int(SrcHighLevel);
    QTest::addRow("8-aux") << uint(kAuxModel) << int(SrcLowLevel);
    QTest::addRow("10") << 0x6A00A331u << int(SrcHighLevel);
    QTest::addRow("12") << 0x6C00A001u << int(SrcBluetooth);
}

// The demo amplifier's tuning on a row of strips at the smallest laptop scale, for each strip width.
// Set SORVANTI_RENDER_DIR to keep the pictures.
void tst_outchn_main::renderRow()
{
    QFETCH(uint, model);
    QFETCH(int, source);
    {
        sim::VirtualAmp amp;
        // The amplifier is only needed to produce the tuning; its image is copied into the live
        // parameters before the block ends. setModel has to follow, since the copy also replaces
        // the model id and the input source.
        sim::seedDemoTuning(amp);
        *liveParam() = amp.image();
    }
    setModel(model, source);
    setLayoutSize(kRenderW, kRenderH);
    const int n = currentOutputChannelCount();
    // Groups and a bridge make the link colours and a paired strip appear in the picture. The
    // highest index used is 5, which exists even in the 6-output row.
    linkX[0] = linkX[1] = 1;
    linkEQ[2] = linkEQ[3] = 4;
    linkBTL[4] = linkBTL[5] = 3;

    QWidget row;
    row.setAutoFillBackground(true);
    QPalette palette = row.palette();
    palette.setColor(QPalette::Window, QColor(22, 24, 30));
    row.setPalette(palette);
    row.setGeometry(layoutRect(0, 0, 1920, 411));
    // Declared after row so that it is destroyed first. The strips are children of row and also
    // owned here; a strip deleted first removes itself from its parent, while the other order
    // would delete it twice.
    std::vector<std::unique_ptr<outchn_main>> strips;
    for (int ci = 0; ci < n; ++ci) {
        auto strip = std::make_unique<outchn_main>(&row);
        strip->setIndex(ci);
        strip->setChannelParam(&record(ci));
        const QRect r = designStripRect(ci, n);
        // Keeps the horizontal place of each strip but drops the vertical offset of 663, because
        // row holds nothing but the strips and starts at 0.
        strip->setGeometry(layoutRect(r.x(), 0, r.width(), r.height()));
        strip->adaptToDevice(false);
        strip->showLinkStyles();
        strips.push_back(std::move(strip));
    }
    strips[4]->setPartner(strips[5].get(), &record(5), 5);
    strips[5]->setSlave(true);
    strips[5]->setEnabled(false);
    strips[2]->setCurrent(true);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));

    const QImage image = row.grab().toImage();
    QVERIFY(!image.isNull());
    QTemporaryDir scratch;
    // Without the variable the picture goes to a temporary folder that is removed at the end of
    // the test, so saving is still exercised. A folder named by the variable must already exist,
    // or the save fails and the test with it. The row name, such as 8-aux, keeps the files apart.
    const QString folder = qEnvironmentVariableIsSet("SORVANTI_RENDER_DIR")
                               ? qEnvironmentVariable("SORVANTI_RENDER_DIR")
                               : scratch.path();
    QVERIFY(image.save(QDir(folder).filePath(
        QStringLiteral("outchn_main_%1.png").arg(QLatin1String(QTest::currentDataTag())))));
    strips.clear();
}

SORVANTI_TEST_MAIN(tst_outchn_main)
#include "tst_outchn_main.moc"
