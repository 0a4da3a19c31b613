/*
 * Drives a real outchn_router window over the shared liveParam() record and checks both directions
 * of flow: user input that ends up in the record and in signals, and record contents that end up
 * on screen. A test first sets up the record, model id and layout size, then calls shownRouter(),
 * then attaches spies, so that signals sent while the window opens are not counted. Level edits
 * reach the record only after the cell's delayed valueChanged report, so those tests wait on a spy
 * before looking at the record. Refill tests copy the whole record and compare it afterwards,
 * which catches a stray write to any field.
 */
#include "channels/outchn_router.h"
#include "channels/outchn_router_rows.h"
#include "channels/speakernames.h"
#include "consoleresources.h"
#include "layoutscale.h"
#include "testfixture.h"
#include "usbctrl/deviceinfo.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/mlabel.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

// QtTest runs the private slots as tests; initTest() is declared outside them, so it is an
// override of the base class hook and not a test of its own.
class tst_outchn_router : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;

private slots:
    void initTestCase();

    // A slot ending in _data supplies the rows for the slot of the same name, which then runs once
    // per row and reads its columns with QFETCH by name and exact type. Renaming one of a pair
    // without the other leaves the test without data.
    void levelDrag_data();
    void levelDrag();
    void editKeysGoThroughTheWindow();
    void typedLevel_data();
    void typedLevel();
    void refillBySource_data();
    void refillBySource();
    void unsafeRecordShownSafely_data();
    void unsafeRecordShownSafely();
    void speakerPositionsInUse();
    void refillAnnouncesNoNameChange_data();
    void refillAnnouncesNoNameChange();
    void adaptToDevice_data();
    void adaptToDevice();
    void columnSelection();
    void renderAtLaptopScale();
};

namespace {

// NaN compares false with everything, so a plain min/max clamp may let it through; the tests feed
// it in to pin down what is shown for it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Generous: the window is 300 ms, but these machines are shared.
constexpr int kReportWaitMs = 5000;

// Everything the window announces, so a test can say "nothing was announced".
struct Announcements {
    // The spies connect here, so only signals sent after construction count. Create it once the
    // window has been shown and filled.
    explicit Announcements(outchn_router &r)
        : channel(&r, &outchn_router::channelchanged), level(&r, &outchn_router::inLevelChanged_chn),
          name(&r, &outchn_router::channelNameIdChanged)
    {
    }
    // Sums the three signals, so total() == 0 proves that none was sent, while a nonzero total
    // does not tell which one was.
    int total() const { return channel.count() + level.count() + name.count(); }

    QSignalSpy channel;
    QSignalSpy level;
    QSignalSpy name;
};

// Set modelId, inSrc, the channel records and the layout size before calling this: it reads the
// model id from the record and lays out and fills the window at once. The caller owns the window,
// which goes away at the end of the test.
std::unique_ptr<outchn_router> shownRouter()
{
    // The channel counts come from the model, so they are applied before the window is built and
    // adapted to the device.
    applyModelChannelCounts(liveParam()->sys.modelId);
    auto router = std::make_unique<outchn_router>();
    router->setChannelParams(liveParam()->scene.outchn);
    router->adaptToDevice(false);
    router->refresh();
    router->show();
    // QVERIFY returns without a value and cannot be used in a function that returns one, hence a
    // warning. The test goes on even if the window was never exposed.
    if (!QTest::qWaitForWindowExposed(router.get()))
        qWarning("router window not exposed");
    return router;
}

bool sameImage(const tvam_param &expected)
{
    // A byte comparison is stricter than comparing fields: a NaN level equals its own copy, and
    // -0.0 differs from 0.0 although == calls them equal.
    return std::memcmp(&expected, liveParam(), sizeof(tvam_param)) == 0;
}

tvam_outchn &record(int ci)
{
    // A reference into the live record, so a write through it changes what the window reads on its
    // next refresh.
    return liveParam()->scene.outchn[ci];
}

QListView *listOf(outchn_router_out *column)
{
    // The cast gives null if the box's popup view is not a QListView; the hidden state of a row
    // can only be asked of a list view.
    return qobject_cast<QListView *>(column->speakerBox()->view());
}

// Listed: shown in the drop-down list and reachable by wheel and keys.
bool listed(outchn_router_out *column, int id)
{
    // The position id doubles as the row number in the list. Both conditions are needed: hiding a
    // row only removes it from the popup, while the wheel and the arrow keys skip an entry only
    // when its item is disabled.
    auto *model = qobject_cast<QStandardItemModel *>(column->speakerBox()->model());
    return !listOf(column)->isRowHidden(id) && model && model->item(id)->isEnabled();
}

void wheelDown(QWidget *w)
{
    const QPoint centre = w->rect().center();
    // An angle delta of -120 is one ordinary wheel notch downwards, which moves a combo box to the
    // next enabled entry.
    QWheelEvent wheel(centre, w->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent delivers synchronously, so the box has its new index when this returns and no
    // event loop is needed.
    QApplication::sendEvent(w, &wheel);
}

// A distinct, representable level for every row of every channel, in every block that has the row.
float sampleLevel(int ci, int row)
{
    // Row 3 gives -4.0 on channel 4 and -4.5 on channel 5, so a mix-up of rows or of neighbouring
    // channels shows. Channels of equal parity share their values. Halves are exact in a float and
    // print exactly with one decimal.
    return -float(row + 1) - 0.5f * float(ci % 2);
}

void fillSampleLevels()
{
    // A row gets the same level in each source block that has it, so the expected text depends on
    // channel and row alone. rowLevel() returns null where a source has no such row, and those are
    // skipped.
    for (int ci = 0; ci < kChannelCount; ++ci)
        for (int s = SrcHighLevel; s <= SrcOptical; ++s)
            for (int row = 0; row < routerrows::kLevelRows; ++row)
                if (float *level = routerrows::rowLevel(&record(ci), row, s))
                    *level = sampleLevel(ci, row);
}

} // namespace

void tst_outchn_router::initTestCase()
{
    initConsoleResources();
}

void tst_outchn_router::initTest()
{
    // Channel counts and layout size are global, and some tests change them. Resetting both here
    // keeps the result of a test independent of which one ran before it.
    applyModelChannelCounts(0);
    setLayoutSize(kDesignWidth, kDesignHeight);
}

void tst_outchn_router::levelDrag_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<int>("sourceAtReport");
    QTest::addColumn<float>("reported");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("written");

    // Slider positions are tenths of a dB: -127 is -12.7, cut toward zero to -12.0. Rounding to
    // the nearest would give -13.0, so this row tells the two apart.
    QTest::addRow("high 4, drag to -12.7 reports -12") << int(SrcHighLevel) << 3 << QList<int>{-10, -64, -127}
                                                       << int(SrcHighLevel) << -12.0f << "-12.0" << true;
    // -5 is -0.5 dB, and cutting that toward zero yields -0.0 in floating point. The expected
    // value is a positive zero, which the sign checks in the test tell apart.
    QTest::addRow("low 2, -0.5 reports plain 0")
        << int(SrcLowLevel) << 1 << QList<int>{-5} << int(SrcLowLevel) << 0.0f << "0.0" << true;
    QTest::addRow("bluetooth right, to the bottom")
        << int(SrcBluetooth) << 9 << QList<int>{-150, -400} << int(SrcBluetooth) << -40.0f << "-40.0" << true;
    QTest::addRow("optical left") << int(SrcOptical) << 10 << QList<int>{-33} << int(SrcOptical) << -3.0f
                                  << "-3.0" << true;
    // The cell still reports its -8.0, but high-level row 2 is not a row of the Bluetooth source
    // that is active by then, so nothing may be written or announced.
    QTest::addRow("source changed before the report: dropped")
        << int(SrcHighLevel) << 2 << QList<int>{-80} << int(SrcBluetooth) << -8.0f << "-8.0" << false;
}

void tst_outchn_router::levelDrag()
{
    QFETCH(int, source);
    QFETCH(int, row);
    QFETCH(QList<int>, positions);
    QFETCH(int, sourceAtReport);
    QFETCH(float, reported);
    QFETCH(QString, shown);
    QFETCH(bool, written);
    constexpr int ci = 4;

    liveParam()->sys.inSrc = source;
    auto router = shownRouter();
    outchn_router_out_inlevel *cell = router->column(ci)->cell(row);
    QVERIFY(cell->isEnabled());
    // Copied before the drag; the test then applies the one expected change to the copy, so the
    // final comparison also proves that no other field moved.
    tvam_param expected = *liveParam();
    QSignalSpy reports(cell, &outchn_router_out_inlevel::valueChanged);
    Announcements announced(*router);

    // A drag, as the slider itself runs one: every position passes through valueChanged.
    QSlider *slider = cell->slider();
    // Holding the slider down and moving it through several positions imitates one drag, which
    // must end in a single report however many positions it passed.
    slider->setSliderDown(true);
    for (int position : positions)
        slider->setSliderPosition(position);
    // On release the box already shows the whole level that will go out, while the report itself
    // is still pending.
    slider->setSliderDown(false);
    QCOMPARE(cell->edit()->text(), shown);
    QVERIFY(cell->isPending());
    QCOMPARE(reports.count(), 0);

    // Changed while the report is pending, so the source at the time of the report differs from
    // the one at the time of the drag in the last data row. The expected copy follows, as this
    // change is the test's own.
    liveParam()->sys.inSrc = sourceAtReport;
    expected.sys.inSrc = sourceAtReport;
    QVERIFY(reports.wait(kReportWaitMs));
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports.at(0).at(0).toInt(), row);
    const float value = reports.at(0).at(1).toFloat();
    // QCOMPARE treats 0.0 and -0.0 as equal, so the sign bit has to be compared separately.
    QCOMPARE(value, reported);
    // -0 would go to the amplifier as a negative zero.
    QCOMPARE(std::signbit(value), std::signbit(reported));
    QVERIFY(!cell->isPending());
    QCOMPARE(cell->edit()->text(), shown);
    // The slider comes to rest on the whole level that went out.
    QCOMPARE(cell->slider()->value(), qRound(reported * 10.0f));

    // An accepted report writes one level, announces it once and also selects the column, which is
    // why a channel change is expected too.
    if (written) {
        *routerrows::rowLevel(&expected.scene.outchn[ci], row, source) = reported;
        QCOMPARE(std::signbit(*routerrows::rowLevel(&record(ci), row, source)), std::signbit(reported));
        QCOMPARE(announced.level.count(), 1);
        QCOMPARE(announced.level.at(0), (QList<QVariant>{ci, row}));
        QCOMPARE(announced.channel.count(), 1);
        QCOMPARE(announced.channel.at(0).at(0).toInt(), ci);
        QVERIFY(router->column(ci)->isSelected());
    } else {
        // A dropped report must not select the column either, so the channel signal counts here as
        // well.
        QCOMPARE(announced.total(), 0);
    }
    QVERIFY(sameImage(expected));
}

void tst_outchn_router::editKeysGoThroughTheWindow()
{
    auto router = shownRouter();
    outchn_router_out_inlevel *cell = router->column(1)->cell(0);
    QCOMPARE(cell->edit()->text(), QString("0.0"));
    QSignalSpy reports(cell, &outchn_router_out_inlevel::valueChanged);
    Announcements announced(*router);

    // The three presses follow each other without a wait, so they fall into one pending report
    // that carries only the final -3.0.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(cell->edit(), Qt::Key_Down);
    // Whole dB a key, as the amplifier takes them: each press moves what goes out.
    QCOMPARE(cell->edit()->text(), QString("-3.0"));
    QCOMPARE(cell->slider()->value(), -30);

    QVERIFY(reports.wait(kReportWaitMs));
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports.at(0).at(1).toFloat(), -3.0f);
    QCOMPARE(record(1).inLevels0[0], -3.0f);
    QCOMPARE(announced.level.count(), 1);
    QCOMPARE(announced.level.at(0), (QList<QVariant>{1, 0}));
}

void tst_outchn_router::typedLevel_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("reports");
    QTest::addColumn<float>("reported");

    // Cut toward 0 dB as it goes out: the box shows what the amplifier is sent.
    QTest::addRow("decimal comma") << "-12,5"
                                   << "-12.0" << true << -12.0f;
    // The x is refused as it is typed and the characters around it join up, so "-1x5" becomes -15.
    QTest::addRow("letters refused") << "-1x5"
                                     << "-15.0" << true << -15.0f;
    // A value outside -40 to 0 dB is held to the nearer end and still reported, because the level
    // did change from the starting -20.
    QTest::addRow("below the range held to -40") << "-55"
                                                 << "-40.0" << true << -40.0f;
    QTest::addRow("above the range held to 0") << "5"
                                               << "0.0" << true << 0.0f;
    // Not 0 dB, the loudest mix: text that is no level leaves the level as it was.
    QTest::addRow("blank keeps the level") << ""
                                           << "-20.0" << false << 0.0f;
    QTest::addRow("a lone minus keeps the level") << "-"
                                                  << "-20.0" << false << 0.0f;
}

void tst_outchn_router::typedLevel()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, reports);
    QFETCH(float, reported);
    constexpr int ci = 2;
    record(ci).inLevels0[0] = -20.0f;
    auto router = shownRouter();
    outchn_router_out_inlevel *cell = router->column(ci)->cell(0);
    filterinput_lineedit *edit = cell->edit();
    QCOMPARE(edit->text(), QStringLiteral("-20.0"));
    QSignalSpy reportSpy(cell, &outchn_router_out_inlevel::valueChanged);

    // Emptying the box with real key presses and ending with Return takes the same path as a user.
    // For the blank row keyClicks sends nothing, so Return meets an empty box.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->text(), shown);

    if (reports) {
        QVERIFY(reportSpy.wait(kReportWaitMs));
        QCOMPARE(reportSpy.count(), 1);
        QCOMPARE(reportSpy.at(0).at(1).toFloat(), reported);
        QCOMPARE(record(ci).inLevels0[0], reported);
    } else {
        // Nothing moved, so nothing is pending: no report, and the input stays as it was.
        QVERIFY(!cell->isPending());
        QCOMPARE(reportSpy.count(), 0);
        QCOMPARE(record(ci).inLevels0[0], -20.0f);
    }
}

void tst_outchn_router::refillBySource_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QList<int>>("activeRows");
    QTest::addColumn<QString>("firstHeader");

    // Rows 0 to 7 are the wired inputs, shared by the high and low sources; 8 and 9 belong to
    // Bluetooth, 10 and 11 to optical. The player offers none of them, so every level row must be
    // disabled.
    QTest::addRow("high") << int(SrcHighLevel) << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << "High 1";
    QTest::addRow("low") << int(SrcLowLevel) << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << "Low 1";
    QTest::addRow("bluetooth") << int(SrcBluetooth) << QList<int>{8, 9} << "High 1";
    QTest::addRow("optical") << int(SrcOptical) << QList<int>{10, 11} << "High 1";
    QTest::addRow("player") << int(SrcPlayer) << QList<int>{} << "High 1";
}

void tst_outchn_router::refillBySource()
{
    QFETCH(int, source);
    QFETCH(QList<int>, activeRows);
    QFETCH(QString, firstHeader);

    fillSampleLevels();
    liveParam()->sys.inSrc = source;
    auto router = shownRouter();
    // Taken after the window opened, so this comparison covers the second refresh.
    const tvam_param before = *liveParam();
    Announcements announced(*router);
    router->refresh();

    for (int ci = 0; ci < kChannelCount; ++ci) {
        for (int row = 0; row < routerrows::kLevelRows; ++row) {
            const bool active = activeRows.contains(row);
            outchn_router_out_inlevel *cell = router->column(ci)->cell(row);
            QVERIFY2(cell->isEnabled() == active, qPrintable(QString("ch %1 row %2").arg(ci).arg(row)));
            // A row the source does not offer shows -40.0 even though fillSampleLevels() left
            // other levels in the record.
            const QString text = QString::number(active ? sampleLevel(ci, row) : -40.0f, 'f', 1);
            QCOMPARE(cell->edit()->text(), text);
        }
    }
    for (int row = 0; row < outchn_router::kRows; ++row) {
        const bool light = activeRows.contains(row);
        // The stripe colour is read from the style sheet: light grey for rows in use, dark grey
        // for the others, including rows beyond the level cells.
        QVERIFY(router->rowStripe(row)->styleSheet().contains(light ? "233, 233, 233" : "66, 66, 66"));
    }
    QCOMPARE(router->rowHeader(0)->text(), firstHeader);
    QCOMPARE(router->rowHeader(9)->text(), QString("BT Right"));
    // The -40 of the rows the source does not offer is shown, never written.
    QVERIFY(sameImage(before));
    QCOMPARE(announced.total(), 0);
}

void tst_outchn_router::unsafeRecordShownSafely_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<int>("nameId");
    QTest::addColumn<QString>("levelShown");
    QTest::addColumn<QString>("nameShown");

    // NaN has no nearest end of the range, so it is shown as the quietest level. The infinities go
    // to the end on their side: +inf to 0.0, -inf to -40.0.
    QTest::addRow("level NaN") << kNaN << 3 << "-40.0"
                               << "FL TW";
    QTest::addRow("level +inf") << kInf << 3 << "0.0"
                                << "FL TW";
    QTest::addRow("level -inf") << -kInf << 3 << "-40.0"
                                << "FL TW";
    QTest::addRow("level above 0 dB") << 12.5f << 3 << "0.0"
                                      << "FL TW";
    QTest::addRow("level below -40 dB") << -300.0f << 3 << "-40.0"
                                        << "FL TW";
    // Ids just outside both ends of the position list and the integer extremes must all fall back
    // to the NOTUSED entry and must not be used as an index.
    QTest::addRow("position -1") << -6.0f << -1 << "-6.0"
                                 << "NOTUSED";
    QTest::addRow("position 25") << -6.0f << 25 << "-6.0"
                                 << "NOTUSED";
    QTest::addRow("position INT_MIN") << -6.0f << INT_MIN << "-6.0"
                                      << "NOTUSED";
    QTest::addRow("position INT_MAX") << -6.0f << INT_MAX << "-6.0"
                                      << "NOTUSED";
}

void tst_outchn_router::unsafeRecordShownSafely()
{
    QFETCH(float, level);
    QFETCH(int, nameId);
    QFETCH(QString, levelShown);
    QFETCH(QString, nameShown);
    constexpr int ci = 5;
    constexpr int row = 3;
    constexpr int sub1 = 17;

    record(ci).inLevels0[row] = level;
    record(ci).channelNameId = nameId;
    // Copied before the window exists, so the comparison below covers construction, the first fill
    // and the second refresh. The bad value must stay in the record as it was.
    const tvam_param before = *liveParam();
    auto router = shownRouter();
    Announcements announced(*router);
    router->refresh();

    outchn_router_out *column = router->column(ci);
    QCOMPARE(column->cell(row)->edit()->text(), levelShown);
    QVERIFY(!column->cell(row)->isPending());
    QCOMPARE(column->speakerBox()->currentText(), nameShown);
    // Position 0 means not used and never counts as taken, and an id out of range must not mark
    // any position.
    for (int id = 0; id < kSpeakerPositions; ++id)
        QCOMPARE(speakerPositionInUse(id), id > 0 && id == nameId);
    QVERIFY(sameImage(before));
    QCOMPARE(announced.total(), 0);

    // The user's pick replaces whatever the record held.
    column->speakerBox()->setCurrentIndex(sub1);
    // Picking from the list writes at once, with no delay as for levels, so there is no wait here.
    QCOMPARE(record(ci).channelNameId, sub1);
    QCOMPARE(announced.name.count(), 1);
    QCOMPARE(announced.name.at(0).at(0).toInt(), ci);
    QVERIFY(speakerPositionInUse(sub1));
    // Reads as an implication: if the record held position 3, that position must be free again
    // after the change to 17.
    QVERIFY(!speakerPositionInUse(3) || nameId != 3);
}

void tst_outchn_router::speakerPositionsInUse()
{
    // The wheel check below relies on ids 16, 17 and 18 being neighbours in the list, with 17
    // taken by another channel.
    constexpr int sub1 = 17;
    constexpr int rrwf = 16;
    constexpr int sub2 = 18;
    auto router = shownRouter();
    Announcements announced(*router);

    // Channel 3 takes SUB1: every other list loses it, its own keeps it.
    router->column(2)->speakerBox()->setCurrentIndex(sub1);
    QCOMPARE(record(2).channelNameId, sub1);
    QCOMPARE(announced.name.count(), 1);
    QCOMPARE(announced.name.at(0).at(0).toInt(), 2);
    for (int ci = 0; ci < kChannelCount; ++ci)
        QCOMPARE(listed(router->column(ci), sub1), ci == 2);

    // The wheel steps over a position in use as the list hides it.
    QComboBox *first = router->column(0)->speakerBox();
    first->setCurrentIndex(rrwf);
    wheelDown(first);
    // One notch down from 16 would land on 17, but channel 3 holds that, so the box goes on to 18.
    QCOMPARE(first->currentIndex(), sub2);
    QCOMPARE(record(0).channelNameId, sub2);
    // Three changes so far: channel 3 to SUB1, channel 1 to 16, and the wheel step to 18. Each
    // announces once.
    QCOMPARE(announced.name.count(), 3);

    // "Not used" hands SUB1 back to everybody; SUB2 stays with channel 1.
    router->column(2)->speakerBox()->setCurrentIndex(0);
    QCOMPARE(record(2).channelNameId, 0);
    for (int ci = 0; ci < kChannelCount; ++ci) {
        QVERIFY(listed(router->column(ci), sub1));
        QCOMPARE(listed(router->column(ci), sub2), ci == 0);
        // Several channels may be unused at the same time, so entry 0 stays listed for everyone.
        QVERIFY(listed(router->column(ci), 0));
    }
}

void tst_outchn_router::refillAnnouncesNoNameChange_data()
{
    QTest::addColumn<int>("shownFirst");
    QTest::addColumn<int>("recordThen");

    // The three rows cover a refill that leaves the box alone, one that takes a position and one
    // that gives it up. A box index changed by code emits the same change signal as a user's pick,
    // so the refill has to keep that from being announced.
    QTest::addRow("box already shows the position") << 17 << 17;
    QTest::addRow("record changed under the box") << 0 << 17;
    QTest::addRow("record released its position") << 17 << 0;
}

void tst_outchn_router::refillAnnouncesNoNameChange()
{
    QFETCH(int, shownFirst);
    QFETCH(int, recordThen);
    constexpr int ci = 3;

    record(ci).channelNameId = shownFirst;
    auto router = shownRouter();
    QCOMPARE(router->column(ci)->speakerBox()->currentIndex(), shownFirst);
    Announcements announced(*router);

    // Written straight to the record behind the window's back, as loading a new tuning would do.
    record(ci).channelNameId = recordThen;
    router->refresh();
    QCOMPARE(router->column(ci)->speakerBox()->currentIndex(), recordThen);
    QCOMPARE(record(ci).channelNameId, recordThen);
    QCOMPARE(announced.total(), 0);
    QCOMPARE(speakerPositionInUse(17), recordThen == 17);
    // A position in use stays listed only in its owner's box; once released it is listed in every
    // box again.
    for (int other = 0; other < kChannelCount; ++other)
        QCOMPARE(listed(router->column(other), 17), other == ci || recordThen != 17);
}

void tst_outchn_router::adaptToDevice_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<uint>("modelId");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QSize>("designSize");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("firstHeader");

    const QSize design(1920, 1080);
    const QSize laptop(1366, 768);
    // The expected width follows the columns: 1500 for 6 or 8, 1900 for 10 or 12. The height
    // follows the input rows shown: 650 for two, 750 for four, 900 for six or eight. Optical rows
    // do not add to it, so the ten-output case has seven rows and still 650.
    QTest::addRow("6 outputs, 4 inputs")
        << design << 0x46000001u << int(SrcHighLevel) << 6 << QSize(1500, 750)
        << QList<int>{0, 1, 2, 3, 8, 9, 10, 11, 12} << "High 1";
    QTest::addRow("aux model, aux source") << design << 0x4800A331u << int(SrcLowLevel) << 8
                                           << QSize(1500, 650) << QList<int>{0, 1, 8, 9, 12} << "Aux 1";
    QTest::addRow("aux model, high source")
        << design << 0x4800A331u << int(SrcHighLevel) << 8 << QSize(1500, 750)
        << QList<int>{0, 1, 2, 3, 8, 9, 12} << "High 1";
    QTest::addRow("10 outputs, aux source, optical")
        << design << 0x6A00A431u << int(SrcLowLevel) << 10 << QSize(1900, 650)
        << QList<int>{0, 1, 8, 9, 10, 11, 12} << "Aux 1";
    QTest::addRow("six-input low source")
        << design << 0x8C00AA01u << int(SrcLowLevel) << 12 << QSize(1900, 900)
        << QList<int>{0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12} << "Low 1";
    // With model id 0 the window shows every column and row, whatever the source.
    QTest::addRow("no device yet") << design << 0u << int(SrcBluetooth) << 12 << QSize(1900, 900)
                                   << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12} << "High 1";
    QTest::addRow("12 outputs at 1366x768")
        << laptop << 0u << int(SrcHighLevel) << 12 << QSize(1900, 900)
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12} << "High 1";
    QTest::addRow("6 outputs at 1366x768")
        << laptop << 0x46000001u << int(SrcLowLevel) << 6 << QSize(1500, 750)
        << QList<int>{0, 1, 2, 3, 8, 9, 10, 11, 12} << "Low 1";
}

void tst_outchn_router::adaptToDevice()
{
    QFETCH(QSize, screen);
    QFETCH(uint, modelId);
    QFETCH(int, source);
    QFETCH(int, columns);
    QFETCH(QSize, designSize);
    QFETCH(QList<int>, rows);
    QFETCH(QString, firstHeader);

    // Must come before the window is built, as its geometry is computed from the layout size.
    setLayoutSize(screen.width(), screen.height());
    liveParam()->sys.modelId = modelId;
    liveParam()->sys.inSrc = source;
    auto router = shownRouter();

    QCOMPARE(outchn_router::designSize(), designSize);
    // The scaled size is cut to whole pixels, not rounded, so the expectation uses the same int
    // conversion.
    QCOMPARE(router->size(), QSize(int(layoutX(designSize.width())), int(layoutY(designSize.height()))));
    QCOMPARE(router->rowHeader(0)->text(), firstHeader);

    int lastRight = 0;
    for (int ci = 0; ci < outchn_router::kColumns; ++ci) {
        outchn_router_out *column = router->column(ci);
        // Columns beyond the model's outputs still exist and are only hidden, so all of them can
        // be asked for.
        QCOMPARE(column->isVisible(), ci < columns);
        if (ci >= columns)
            continue;
        // Side by side right of the headers, inside the window.
        QVERIFY(column->x() >= router->rowHeader(12)->geometry().right());
        QVERIFY(column->x() >= lastRight);
        // QRect::right() is the last pixel inside, x + width - 1. A column at x 100 and 50 wide
        // gives 149, so the next may start at 150: touching is allowed, overlapping is not.
        lastRight = column->geometry().right() + 1;
        QVERIFY(lastRight <= router->width());
        QVERIFY(column->channelButton()->geometry().bottom() < router->rowStripe(rows.first())->y());
    }

    int lastTop = -1;
    for (int row = 0; row < outchn_router::kRows; ++row) {
        const bool shown = rows.contains(row);
        QCOMPARE(router->rowHeader(row)->isVisible(), shown);
        QCOMPARE(router->rowStripe(row)->isVisible(), shown);
        for (int ci = 0; ci < columns; ++ci) {
            // The rows past the level cells hold the speaker box, so one loop can check both kinds
            // of widget.
            QWidget *item = row < routerrows::kLevelRows
                                ? static_cast<QWidget *>(router->column(ci)->cell(row))
                                : router->column(ci)->speakerBox();
            QCOMPARE(item->isVisible(), shown);
            if (!shown)
                continue;
            // On its row: centred on the header, within the column.
            const QRect inWindow(item->mapTo(router.get(), QPoint()), item->size());
            // The item's own geometry is relative to its column, hence the mapping to window
            // coordinates first. Two pixels allow for rounding when positions are scaled.
            QVERIFY(qAbs(inWindow.center().y() - router->rowHeader(row)->geometry().center().y()) <= 2);
            QVERIFY(router->column(ci)->rect().contains(item->geometry()));
        }
        if (!shown)
            continue;
        const QRect stripe = router->rowStripe(row)->geometry();
        // lastTop holds the bottom of the last visible stripe, an inclusive coordinate, so the
        // next must start strictly below it. Starting at -1 lets the first stripe sit at 0.
        QVERIFY(stripe.y() > lastTop);
        lastTop = stripe.bottom();
        QVERIFY(stripe.bottom() < router->height());
        QVERIFY(stripe.right() < router->width());
    }
}

void tst_outchn_router::columnSelection()
{
    auto router = shownRouter();
    Announcements announced(*router);

    QTest::mouseClick(router->column(4)->channelButton(), Qt::LeftButton);
    QCOMPARE(announced.channel.count(), 1);
    QCOMPARE(announced.channel.at(0).at(0).toInt(), 4);
    for (int ci = 0; ci < outchn_router::kColumns; ++ci)
        QCOMPARE(router->column(ci)->isSelected(), ci == 4);
    // The frame's left edge, halfway down: orange on the selected column, grey on its neighbour.
    const QImage selected = router->column(4)->grab().toImage();
    QCOMPARE(QColor(selected.pixel(1, selected.height() / 2)), QColor(255, 79, 0));
    const QImage plain = router->column(3)->grab().toImage();
    QCOMPARE(QColor(plain.pixel(1, plain.height() / 2)), QColor(66, 66, 66));

    // The main window's choice is shown without an announcement.
    router->setCurrentChannel(1);
    // The total is still the 1 from the mouse click.
    QCOMPARE(announced.total(), 1);
    for (int ci = 0; ci < outchn_router::kColumns; ++ci)
        QCOMPARE(router->column(ci)->isSelected(), ci == 1);
}

// Renders the window at the smallest laptop layout with a ten-channel tuning; SORVANTI_RENDER_DIR keeps
// the picture for review.
void tst_outchn_router::renderAtLaptopScale()
{
    // As in the other tests, layout, model and source are set before the window is built.
    setLayoutSize(1366, 768);
    liveParam()->sys.modelId = 0x6A00A332;
    liveParam()->sys.inSrc = SrcHighLevel;
    const int names[] = {3, 4, 5, 6, 7, 8, 9, 10, 17, 18};
    for (int ci = 0; ci < 10; ++ci) {
        tvam_outchn &chn = record(ci);
        chn.channelNameId = names[ci];
        // Start all inputs at the minimum, so that only the routes set below are audible in the
        // picture.
        for (int input = 0; input < routerrows::kInputRows; ++input)
            chn.inLevels0[input] = kLevelMin;
        const bool rear = names[ci] == 9 || names[ci] == 10;
        // -1 stands for both sides and is used for ids 17 and 18; otherwise even channels take the
        // left input and odd ones the right.
        const int side = names[ci] >= 17 ? -1 : ci % 2;
        for (int lr = 0; lr < 2; ++lr)
            if (side < 0 || side == lr)
                chn.inLevels0[(rear ? 2 : 0) + lr] = side < 0 ? -6.0f : -1.5f * float(ci / 2);
    }
    auto router = shownRouter();
    router->setCurrentChannel(2);

    const QImage image = router->grab().toImage();
    // grab() renders in device pixels, so the sizes match only at a device pixel ratio of 1.
    QCOMPARE(image.size(), router->size());
    QCOMPARE(QColor(image.pixel(image.width() / 2, 2)), QColor(99, 99, 99));
    // Without the variable nothing is saved; with it, a failed save fails the test. The folder
    // must already exist, since QImage::save does not create it.
    const QString folder = qEnvironmentVariable("SORVANTI_RENDER_DIR");
    if (!folder.isEmpty())
        QVERIFY(image.save(QDir(folder).filePath("outchn_router.png")));

    QTest::mouseClick(router->closeButton(), Qt::LeftButton);
    // The unique_ptr still owns the window here, so the close button may hide it but must not
    // delete it.
    QVERIFY(!router->isVisible());
}

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included after the
// class definition.
SORVANTI_TEST_MAIN(tst_outchn_router)
#include "tst_outchn_router.moc"
