// The crossover panel against the live image: what each row writes into the record, what it announces,
// and that filling it from a record (even a damaged one) writes and announces nothing it should not.

#include "consoleresources.h"
#include "dspmath/filtermath.h"
#include "eq/mhlpf.h"
#include "languagetables.h"
#include "layoutscale.h"
#include "storage/linktables.h"
#include "testfixture.h"
#include "usbctrl/deviceinfo.h"
#include "widgets/filterinput_lineedit.h"
#include "widgets/numbercell.h"

#include <QComboBox>
#include <QLabel>
#include <QStyleOptionComboBox>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

// Drives one mHlpf panel through key presses, wheel events and list picks, then compares the bound
// paramfilter in the live parameter image and the recorded signals with the values in each data
// row. Setup gives the tests a panel bound to channel 0's low-pass record; tests that need another
// channel or tie rebind it or edit the link tables first. The record is shared by pointer, so a
// test may change it directly and have the panel read it again. Where only the user's edit is to
// be counted, the spies are created after that filling.
Q_DECLARE_METATYPE(paramfilter)
Q_DECLARE_METATYPE(paramfilter *)

namespace {

// Non-finite values for the damaged records. NaN differs even from itself, so records holding it
// are compared by bytes.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Filter that was active before the tests; debugLogOn chains to it and cleanupTestCase puts it
// back.
QLoggingCategory::CategoryFilter s_previousFilter = nullptr;

// The panel's log lines are checked below; keep the "default" debug output on whatever the environment's
// logging rules say.
void debugLogOn(QLoggingCategory *category)
{
    // installFilter runs the new filter over the existing categories before it returns the old
    // one, so the pointer is still null during those first calls. The old filter goes first,
    // otherwise its rules could switch the debug output off again.
    if (s_previousFilter)
        s_previousFilter(category);
    if (qstrcmp(category->categoryName(), "default") == 0)
        category->setEnabled(QtDebugMsg, true);
}

// Returns a reference into the live image, so what a test assigns through it is what a panel bound
// to the same record reads.
tvam_outchn &chn(int ci)
{
    return liveParam()->scene.outchn[ci];
}

// Compares bits, not numbers: a NaN field equals its own copy, and -0.0 differs from 0.0. A float
// comparison would get both wrong for the "nothing was rewritten" checks.
bool sameBytes(const paramfilter &a, const paramfilter &b)
{
    return std::memcmp(&a, &b, sizeof(paramfilter)) == 0;
}

// Delivers one wheel event at the widget's centre, synchronously, so the result can be checked as
// soon as this returns. A delta of 120 is one notch; with the box's step of 1 it turns 1000 into
// 1001.
void sendWheel(QWidget *w, int delta)
{
    const QPoint pos(w->width() / 2, w->height() / 2);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Replaces the box's text by typing, as the user does, then commits with Return.
void typeAndReturn(filterinput_lineedit *box, const QString &text)
{
    box->selectAll();
    // keyClicks with an empty string presses no key and would leave the selected text in place, so
    // clearing the box takes a real Backspace.
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Everything the panel can announce, so a test can say "nothing was announced".
struct Announcements {
    explicit Announcements(mHlpf *panel)
        : changed(panel, &mHlpf::filterChanged), linked(panel, &mHlpf::linkx_freqslope)
    {
    }
    QSignalSpy changed;
    QSignalSpy linked;
};

// Says which control a row of edits_data operates. The rows store it as int because their column
// is declared as int.
enum Edit { FreqEdit, FamilyEdit, SlopeEdit };

} // namespace

// Each name_data slot fills the table for the slot of the same name, which QtTest then runs once
// per row.
class tst_mhlpf : public sorvantiTestCase {
    Q_OBJECT
    void initTest() override;
    void cleanupTest() override;

private slots:
    void initTestCase();
    void cleanupTestCase();

    void rowsAndLists();
    void typedFrequency_data();
    void typedFrequency();
    void wheelFrequency_data();
    void wheelFrequency();
    void edits_data();
    void edits();
    void fillIsSilent_data();
    void fillIsSilent();
    void oddRecords_data();
    void oddRecords();
    void oddRecordThenChoice();
    void unboundPanelIgnoresInput();
    void retranslate_data();
    void retranslate();
    void layout_data();
    void layout();
    void render();

private:
    std::unique_ptr<mHlpf> m_panel;
};

void tst_mhlpf::initTestCase()
{
    // QSignalSpy stores signal arguments by their run-time type, so the pointer type has to be
    // registered before a spy can keep the record that filterChanged passes.
    qRegisterMetaType<paramfilter *>();
    initConsoleResources();
    s_previousFilter = QLoggingCategory::installFilter(debugLogOn);
}

void tst_mhlpf::cleanupTestCase()
{
    QLoggingCategory::installFilter(s_previousFilter);
}

// Sets the channel count and the design-size scale before building the panel, since layout() and
// render() leave a different scale behind. The channel index goes in before the record, because
// binding fills the panel and can already announce something under that index.
void tst_mhlpf::initTest()
{
    setCurrentOutputChannelCount(kChannelCount);
    setLayoutSize(kDesignWidth, kDesignHeight);

    m_panel = std::make_unique<mHlpf>();
    m_panel->setChannelIndex(0);
    m_panel->bindFilter(kFilterLpf, &chn(0).lpf);
}

// The panel keeps a plain pointer into the live image, so it is destroyed here and not carried
// over into the next test.
void tst_mhlpf::cleanupTest()
{
    m_panel.reset();
}

void tst_mhlpf::rowsAndLists()
{
    // A panel that has no record yet already shows the upper limit.
    mHlpf fresh;
    QCOMPARE(fresh.frequencyBox()->text(), QString("20000"));

    QComboBox *family = m_panel->familyList();
    QCOMPARE(family->count(), 3);
    QCOMPARE(family->itemText(0), QString("Butter_W"));
    QCOMPARE(family->itemText(1), QString("Bessel"));
    QCOMPARE(family->itemText(2), QString("Linkw-Rilay"));
    const QStringList slopes{"OFF", "6 db", "12 db", "18 db", "24 db", "30 db", "36 db", "42 db", "48 db"};
    // The count is compared first: QCOMPARE leaves the function on a mismatch, so the loop below
    // cannot ask for items that do not exist.
    QCOMPARE(m_panel->slopeList()->count(), slopes.size());
    for (int i = 0; i < slopes.size(); ++i)
        QCOMPARE(m_panel->slopeList()->itemText(i), slopes.at(i));

    filterinput_lineedit *box = m_panel->frequencyBox();
    QCOMPARE(box->step(), 1.0);
    QCOMPARE(box->minimum(), 20.0);
    QCOMPARE(box->maximum(), 20000.0);
    QVERIFY(box->hasStyleSwitching());
    QVERIFY(box->focusStyleSheet().isEmpty());
    QVERIFY(box->normalStyleSheet().contains(":/res/imgs/kuang.png"));
    QVERIFY(qobject_cast<const numbercellvalidator *>(box->validator()));

    // The default low-pass record: 6 dB, "Butter_W", 20000 Hz.
    QCOMPARE(box->text(), QString("20000"));
    QCOMPARE(family->currentIndex(), 0);
    QCOMPARE(m_panel->slopeList()->currentIndex(), 1);
    QCOMPARE(m_panel->filterIndex(), kFilterLpf);
    // The panel must hold the address of the live record, not a copy, or its edits would never
    // reach the image.
    QCOMPARE(m_panel->record(), &chn(0).lpf);

    m_panel->setTitle("Low-Pass Filter");
    QCOMPARE(m_panel->titleLabel()->text(), QString("Low-Pass Filter"));
}

void tst_mhlpf::typedFrequency_data()
{
    QTest::addColumn<QString>("typed");
    // Zero can serve as the marker because no stored frequency is below 20; even a typed "0" ends
    // up as 20.
    QTest::addColumn<int>("stored"); // 0: nothing is stored or announced, the box shows the frequency

    QTest::addRow("inside") << "1000" << 1000;
    QTest::addRow("lowest") << "20" << 20;
    QTest::addRow("below the range") << "15" << 20;
    QTest::addRow("zero") << "0" << 20;
    QTest::addRow("above the range") << "30000" << 20000;
    // The comma is read as a decimal point, giving 99.6, which is rounded to 100 before it is
    // stored.
    QTest::addRow("a decimal comma, rounded whole") << "99,6" << 100;
    // Not 20 Hz: text that is no frequency leaves the crossover where it was.
    QTest::addRow("empty") << "" << 0;
    QTest::addRow("a lone minus") << "-" << 0;
}

void tst_mhlpf::typedFrequency()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);
    const float before = chn(0).lpf.freq;
    const QString shownBefore = m_panel->frequencyBox()->text();
    Announcements spies(m_panel.get());

    // The expected message has to be registered before the typing. QtTest fails the test if it
    // never arrives, so this also proves that the slot logged the value after clamping and
    // rounding: for "30000" it must say 20000.
    if (stored != 0)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QString("slot_updatefreq-> freq=%1").arg(stored)));
    typeAndReturn(m_panel->frequencyBox(), typed);

    if (stored == 0) {
        QCOMPARE(chn(0).lpf.freq, before);
        // The rejected text must not stay in the box, which goes back to the frequency still in
        // force.
        QCOMPARE(m_panel->frequencyBox()->text(), shownBefore);
        QCOMPARE(spies.changed.count(), 0);
        QCOMPARE(spies.linked.count(), 0);
        return;
    }
    QCOMPARE(chn(0).lpf.freq, float(stored));
    QCOMPARE(m_panel->frequencyBox()->text(), QString::number(stored));
    // Typing "1000" takes four keys and a Return but may announce only once, so the keystrokes
    // alone must not commit.
    QCOMPARE(spies.changed.count(), 1);
    QCOMPARE(spies.changed.at(0).at(0).toInt(), kFilterLpf);
    QCOMPARE(spies.changed.at(0).at(1).value<paramfilter *>(), &chn(0).lpf);
    QCOMPARE(spies.linked.count(), 0);
}

void tst_mhlpf::wheelFrequency_data()
{
    QTest::addColumn<float>("before");
    QTest::addColumn<int>("delta");
    QTest::addColumn<float>("after");

    QTest::addRow("up inside") << 1000.0f << 120 << 1001.0f;
    QTest::addRow("down inside") << 1000.0f << -120 << 999.0f;
    QTest::addRow("up at the top") << 20000.0f << 120 << 20000.0f;
    QTest::addRow("down at the bottom") << 20.0f << -120 << 20.0f;
}

void tst_mhlpf::wheelFrequency()
{
    QFETCH(float, before);
    QFETCH(int, delta);
    QFETCH(float, after);
    chn(0).lpf.freq = before;
    // The record was changed without the panel's knowledge, so it has to be read again before the
    // wheel turns.
    m_panel->updateShow();
    Announcements spies(m_panel.get());

    sendWheel(m_panel->frequencyBox(), delta);

    QCOMPARE(chn(0).lpf.freq, after);
    QCOMPARE(m_panel->frequencyBox()->text(), QString::number(double(after)));
    // Even a step the clamp ate is announced: the record is sent again unchanged.
    QCOMPARE(spies.changed.count(), 1);
}

// The link columns give the tie of channel 2: a non-zero linkXGroup is shared with channel 5, a
// non-zero bridge with channel 3. "choice" is a frequency for FreqEdit and a list index for the
// other two. The deltas are new minus old, and only the edited quantity has one.
void tst_mhlpf::edits_data()
{
    QTest::addColumn<int>("linkXGroup");
    QTest::addColumn<int>("bridge");
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("choice");
    QTest::addColumn<float>("storedFreq");
    QTest::addColumn<float>("storedQ");
    QTest::addColumn<float>("storedEnable");
    QTest::addColumn<bool>("announcesLink");
    QTest::addColumn<float>("deltaFreq");
    QTest::addColumn<float>("deltaType");
    QTest::addColumn<float>("deltaSlope");

    // Channel 2's high-pass starts at 80 Hz, 12 dB, "Butter_W".
    const float f0 = 80.0f, q0 = kXoverFamilyBase, s0 = 2.0f;
    QTest::addRow("freq, not tied") << 0 << 0 << int(FreqEdit) << 1000 << 1000.0f << q0 << s0 << false << 0.f
                                    << 0.f << 0.f;
    // 1000 - 80 = 920; the bridged row below goes the other way, 50 - 80 = -30.
    QTest::addRow("freq, link X") << 3 << 0 << int(FreqEdit) << 1000 << 1000.0f << q0 << s0 << true << 920.0f
                                  << 0.f << 0.f;
    QTest::addRow("freq, bridged") << 0 << 2 << int(FreqEdit) << 50 << 50.0f << q0 << s0 << true << -30.0f
                                   << 0.f << 0.f;
    // The expected code is written out here: the base plus one step of 0.013. "Linkw-Rilay" lies
    // two steps up, hence its delta of 0.026.
    QTest::addRow("Bessel, not tied")
        << 0 << 0 << int(FamilyEdit) << 1 << f0 << 0.72010677f << s0 << false << 0.f << 0.f << 0.f;
    QTest::addRow("Bessel, link X") << 1 << 0 << int(FamilyEdit) << 1 << f0 << 0.72010677f << s0 << true
                                    << 0.f << 0.013f << 0.f;
    QTest::addRow("Linkw-Rilay, bridged")
        << 0 << 2 << int(FamilyEdit) << 2 << f0 << familyCode(2) << s0 << true << 0.f << 0.026f << 0.f;
    QTest::addRow("OFF, not tied") << 0 << 0 << int(SlopeEdit) << 0 << f0 << q0 << 0.0f << false << 0.f << 0.f
                                   << 0.f;
    // "OFF" is item 0 and is stored as 0, so coming from 12 dB (2) the delta is -2; "48 db" is
    // item 8 and gives 8 - 2 = 6.
    QTest::addRow("OFF, link X") << 6 << 0 << int(SlopeEdit) << 0 << f0 << q0 << 0.0f << true << 0.f << 0.f
                                 << -2.0f;
    QTest::addRow("48 db, bridged") << 0 << 2 << int(SlopeEdit) << 8 << f0 << q0 << 8.0f << true << 0.f << 0.f
                                    << 6.0f;
}

void tst_mhlpf::edits()
{
    QFETCH(int, linkXGroup);
    QFETCH(int, bridge);
    QFETCH(int, edit);
    QFETCH(int, choice);
    QFETCH(float, storedFreq);
    QFETCH(float, storedQ);
    QFETCH(float, storedEnable);
    QFETCH(bool, announcesLink);
    QFETCH(float, deltaFreq);
    QFETCH(float, deltaType);
    QFETCH(float, deltaSlope);

    constexpr int ci = 2;
    // The record gets its starting values before it is bound, so the lists show items 0 and 2. A
    // combo box signals only a real change, so a row that chose one of those two items would
    // announce nothing.
    paramfilter &rec = chn(ci).hpf;
    rec.freq = 80.0f;
    rec.enable = 2.0f;
    linkX[ci] = linkX[5] = linkXGroup;
    linkBTL[ci] = linkBTL[ci + 1] = bridge;
    // A group on another channel only ties that channel.
    linkX[7] = 4;
    m_panel->setChannelIndex(ci);
    m_panel->bindFilter(kFilterHpf, &rec);
    Announcements spies(m_panel.get());

    if (edit == FreqEdit)
        typeAndReturn(m_panel->frequencyBox(), QString::number(choice));
    else if (edit == FamilyEdit)
        m_panel->familyList()->setCurrentIndex(choice);
    else
        m_panel->slopeList()->setCurrentIndex(choice);

    QCOMPARE(rec.freq, storedFreq);
    QCOMPARE(rec.q, storedQ);
    QCOMPARE(rec.enable, storedEnable);
    // Gain and type belong to the crossover as such; no row of this panel may touch them.
    QCOMPARE(rec.gain, kXoverGain);
    QCOMPARE(rec.type, kHpfType);
    QCOMPARE(spies.changed.count(), 1);
    QCOMPARE(spies.changed.at(0).at(0).toInt(), kFilterHpf);
    QCOMPARE(spies.changed.at(0).at(1).value<paramfilter *>(), &rec);
    QCOMPARE(spies.linked.count(), announcesLink ? 1 : 0);
    if (announcesLink) {
        const QList<QVariant> args = spies.linked.at(0);
        QCOMPARE(args.at(0).toInt(), ci);
        QCOMPARE(args.at(1).toInt(), kFilterHpf);
        // The deltas are differences of floats and carry rounding error: two family codes near
        // 0.72 do not differ by exactly 0.013f. The tolerances absorb that and are still far
        // smaller than one step of each quantity.
        QVERIFY(std::abs(args.at(2).toFloat() - deltaFreq) < 1e-3f);
        QVERIFY(std::abs(args.at(3).toFloat() - deltaType) < 1e-6f);
        QVERIFY(std::abs(args.at(4).toFloat() - deltaSlope) < 1e-6f);
    }
}

void tst_mhlpf::fillIsSilent_data()
{
    QTest::addColumn<bool>("tied");
    QTest::addRow("not tied") << false;
    QTest::addRow("link X") << true;
}

void tst_mhlpf::fillIsSilent()
{
    QFETCH(bool, tied);
    if (tied)
        linkX[1] = linkX[4] = 2;
    paramfilter &next = chn(1).lpf;
    // Slope item 4 and family item 2 both differ from what the panel shows after setup (1 and 0),
    // so the filling really moves both lists.
    next = paramfilter{4.0f, 2500.0f, kXoverGain, familyCode(2), kLpfType};
    const paramfilter before = next;
    // Starts true and can only be turned false, by a link signal that arrives while the panel is
    // not filling. In the untied row no signal comes and it stays true.
    bool updatingSeen = true;
    connect(m_panel.get(), &mHlpf::linkx_freqslope, this, [&] { updatingSeen &= m_panel->isUpdating(); });
    Announcements spies(m_panel.get());

    // Both messages must appear. The first proves that the slope slot did run during the filling,
    // so the silence checked below is not merely a slot that was never called.
    QTest::ignoreMessage(QtDebugMsg, "slot_slopeChanged: di=4");
    QTest::ignoreMessage(QtDebugMsg, "mHlpf::updateShow()->filter->enable=4.000000");
    m_panel->setChannelIndex(1);
    m_panel->bindFilter(kFilterLpf, &next);

    QCOMPARE(m_panel->slopeList()->currentIndex(), 4);
    QCOMPARE(m_panel->familyList()->currentIndex(), 2);
    QCOMPARE(m_panel->frequencyBox()->text(), QString("2500"));
    QVERIFY(!m_panel->isUpdating());
    QVERIFY(sameBytes(next, before));
    QCOMPARE(spies.changed.count(), 0);
    // Both lists changed, so both slots ran; a tied channel hears of each, with nothing changed.
    QCOMPARE(spies.linked.count(), tied ? 2 : 0);
    QVERIFY(updatingSeen);
    for (const QList<QVariant> &args : spies.linked) {
        QCOMPARE(args.at(0).toInt(), 1);
        QCOMPARE(args.at(1).toInt(), kFilterLpf);
        QCOMPARE(args.at(2).toFloat(), 0.0f);
        QCOMPARE(args.at(3).toFloat(), 0.0f);
        QCOMPARE(args.at(4).toFloat(), 0.0f);
    }

    // Re-reading the same record (after a drag in the graph) changes no list and says nothing.
    next.freq = 3150.0f;
    m_panel->setRecord(&next);
    QCOMPARE(m_panel->frequencyBox()->text(), QString("3150"));
    QCOMPARE(spies.changed.count(), 0);
    // The spies still hold the signals of the first filling, so an unchanged total means the
    // second one added none.
    QCOMPARE(spies.linked.count(), tied ? 2 : 0);
}

void tst_mhlpf::oddRecords_data()
{
    QTest::addColumn<paramfilter>("record");
    QTest::addColumn<int>("slopeItem");
    QTest::addColumn<int>("familyItem");
    QTest::addColumn<QString>("freqText");
    QTest::addColumn<int>("links");

    const float q0 = kXoverFamilyBase;
    // Only slope, frequency and family code vary; gain and type stay valid, so each row tests one
    // kind of damage.
    auto rec = [](float enable, float freq, float q) {
        return paramfilter{enable, freq, kXoverGain, q, kLpfType};
    };
    // The panel shows 6 dB, "Butter_W" before each fill; a tied channel would hear of every list that
    // changes, so "links" says whether the record may spread.
    QTest::addRow("slope past 48 dB") << rec(9.0f, 500.0f, q0) << -1 << 0 << "500" << 0;
    QTest::addRow("fractional slope") << rec(2.5f, 500.0f, q0) << -1 << 0 << "500" << 0;
    QTest::addRow("negative slope") << rec(-1.0f, 500.0f, q0) << -1 << 0 << "500" << 0;
    QTest::addRow("NaN slope") << rec(kNaN, 500.0f, q0) << -1 << 0 << "500" << 0;
    QTest::addRow("infinite slope") << rec(kInf, 500.0f, q0) << -1 << 0 << "500" << 0;
    // The slope list does move here, from 1 to 3, yet no link is expected: one bad field keeps the
    // whole record from spreading.
    QTest::addRow("family past the table") << rec(3.0f, 500.0f, familyCode(4)) << 3 << -1 << "500" << 0;
    QTest::addRow("huge family") << rec(3.0f, 500.0f, 1e30f) << 3 << -1 << "500" << 0;
    QTest::addRow("NaN family") << rec(3.0f, 500.0f, kNaN) << 3 << -1 << "500" << 0;
    QTest::addRow("infinite family") << rec(3.0f, 500.0f, kInf) << 3 << -1 << "500" << 0;
    QTest::addRow("minus infinite family") << rec(3.0f, 500.0f, -kInf) << 3 << -1 << "500" << 0;
    // The box shows the lower limit although the record keeps its NaN; the clamping affects the
    // display only.
    QTest::addRow("NaN frequency") << rec(3.0f, kNaN, q0) << 3 << 0 << "20" << 0;
    QTest::addRow("infinite frequency") << rec(3.0f, kInf, q0) << 3 << 0 << "20000" << 0;
    QTest::addRow("minus infinite frequency") << rec(3.0f, -kInf, q0) << 3 << 0 << "20" << 0;
    // Odd bytes that still name an item are shown and kept as they are, never rewritten.
    QTest::addRow("q below the first code") << rec(2.0f, 500.0f, 0.5f) << 2 << 0 << "500" << 1;
    // (0.7265 - 0.7071) / 0.013 is about 1.49, which gives item 1. The slope already stands at 1,
    // so the family list makes the only signal.
    QTest::addRow("q between codes") << rec(1.0f, 500.0f, 0.7265f) << 1 << 1 << "500" << 1;
    // -0.0 compares equal to 0 and so selects "OFF", but its sign bit must survive the filling.
    QTest::addRow("negative zero slope") << rec(-0.0f, 500.0f, q0) << 0 << 0 << "500" << 1;
}

void tst_mhlpf::oddRecords()
{
    QFETCH(paramfilter, record);
    QFETCH(int, slopeItem);
    QFETCH(int, familyItem);
    QFETCH(QString, freqText);
    QFETCH(int, links);
    // The tie must exist before the filling; without it the zero link counts would hold for every
    // record and prove nothing.
    linkX[0] = linkX[1] = 5;
    chn(1).lpf = record;
    Announcements spies(m_panel.get());

    m_panel->setChannelIndex(1);
    m_panel->bindFilter(kFilterLpf, &chn(1).lpf);

    QCOMPARE(m_panel->slopeList()->currentIndex(), slopeItem);
    QCOMPARE(m_panel->familyList()->currentIndex(), familyItem);
    QCOMPARE(m_panel->frequencyBox()->text(), freqText);
    QVERIFY(sameBytes(chn(1).lpf, record));
    QCOMPARE(spies.changed.count(), 0);
    QCOMPARE(spies.linked.count(), links);

    // Filling again from the same record still writes nothing.
    m_panel->updateShow();
    QVERIFY(sameBytes(chn(1).lpf, record));
    QCOMPARE(spies.changed.count(), 0);
}

void tst_mhlpf::oddRecordThenChoice()
{
    linkX[0] = linkX[3] = 1;
    // Slope 9 and family code 5 leave both lists at -1, so each pick below is a real change and
    // reaches its slot.
    chn(0).lpf = paramfilter{9.0f, kNaN, kXoverGain, familyCode(5), kLpfType};
    m_panel->updateShow();
    Announcements spies(m_panel.get());

    // What the user picks is stored and announced like any edit.
    m_panel->slopeList()->setCurrentIndex(4);
    m_panel->familyList()->setCurrentIndex(1);
    typeAndReturn(m_panel->frequencyBox(), "800");

    QCOMPARE(chn(0).lpf.enable, 4.0f);
    QCOMPARE(chn(0).lpf.q, familyCode(1));
    QCOMPARE(chn(0).lpf.freq, 800.0f);
    QCOMPARE(spies.changed.count(), 3);
    QCOMPARE(spies.linked.count(), 3);
    // The delta is taken from the value in the record, 4 - 9 = -5, not from the empty selection
    // the list was showing.
    QCOMPARE(spies.linked.at(0).at(4).toFloat(), -5.0f);
}

// Lists and wheel still work on a panel without a record, so their handlers run with nothing to
// write to and must neither store nor announce.
void tst_mhlpf::unboundPanelIgnoresInput()
{
    mHlpf panel;
    Announcements spies(&panel);
    panel.updateShow();
    sendWheel(panel.frequencyBox(), 120);
    panel.slopeList()->setCurrentIndex(3);
    panel.familyList()->setCurrentIndex(2);
    QCOMPARE(spies.changed.count(), 0);
    QCOMPARE(spies.linked.count(), 0);
}

void tst_mhlpf::retranslate_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("captions");
    QTest::addRow("English") << int(LanguageTables::English) << QStringList{"Freq", "Type", "Slop"};
    QTest::addRow("Chinese") << int(LanguageTables::Chinese) << QStringList{"频率", "类型", "斜率"};
    QTest::addRow("Russian") << int(LanguageTables::Russian) << QStringList{"Частота", "Тип", "Крутизна"};
}

void tst_mhlpf::retranslate()
{
    QFETCH(int, language);
    QFETCH(QStringList, captions);
    // The language table is a single shared object. Changing it does not by itself relabel this
    // panel; retranslate() reads the captions again.
    LanguageTables::instance().setLangMap(language);
    m_panel->retranslate();
    for (int row = 0; row < mHlpf::RowCount; ++row)
        QCOMPARE(m_panel->captionLabel(row)->text(), captions.at(row));
    // RowCount is one past the last row, where the lookup has to return null and not read beyond
    // the labels.
    QCOMPARE(m_panel->captionLabel(mHlpf::RowCount), nullptr);
}

void tst_mhlpf::layout_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("title");
    QTest::addColumn<QRect>("lastCaption");
    QTest::addColumn<QRect>("lastControl");
    QTest::addColumn<int>("titlePoints");
    QTest::addColumn<int>("captionPoints");

    QTest::addRow("design size") << QSize(1920, 1080) << QRect(0, 6, 179, 29) << QRect(0, 93, 59, 29)
                                 << QRect(65, 93, 99, 29) << 15 << 12;
    // Scaled sizes are cut off, not rounded: the factor is about 0.711, so the caption width 59
    // becomes 41 and the 15 point title becomes 10.
    QTest::addRow("1366 x 768") << QSize(1366, 768) << QRect(0, 4, 126, 20) << QRect(0, 66, 41, 20)
                                << QRect(46, 66, 70, 20) << 10 << 8;
    // A collapsed main window still gives readable, legal fonts.
    QTest::addRow("tiny") << QSize(96, 54) << QRect(0, 0, 8, 1) << QRect(0, 4, 2, 1) << QRect(3, 4, 4, 1) << 1
                          << 1;
}

void tst_mhlpf::layout()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, title);
    QFETCH(QRect, lastCaption);
    QFETCH(QRect, lastControl);
    QFETCH(int, titlePoints);
    QFETCH(int, captionPoints);
    // The scale has to be set first, because layoutRect converts the design coordinates with it.
    setLayoutSize(screen.width(), screen.height());
    m_panel->setGeometry(layoutRect(1732, 473, 179, 130));
    m_panel->show(); // a hidden widget gets its resize only when shown

    QCOMPARE(m_panel->titleLabel()->geometry(), title);
    QCOMPARE(m_panel->captionLabel(mHlpf::SlopeRow)->geometry(), lastCaption);
    QCOMPARE(m_panel->slopeList()->geometry(), lastControl);
    QCOMPARE(m_panel->titleLabel()->font().pointSize(), titlePoints);
    QVERIFY(m_panel->titleLabel()->font().bold());
    QCOMPARE(m_panel->captionLabel(mHlpf::FreqRow)->font().pointSize(), captionPoints);
    // The three rows share the columns and step down the panel.
    QCOMPARE(m_panel->frequencyBox()->x(), lastControl.x());
    QCOMPARE(m_panel->familyList()->width(), lastControl.width());
    QVERIFY(m_panel->frequencyBox()->y() < m_panel->familyList()->y());
    QVERIFY(m_panel->familyList()->y() < lastControl.y());

    // Every list item fits beside the arrow, whatever the scale leaves for it.
    if (screen.width() >= 1366) {
        for (QComboBox *list : {m_panel->familyList(), m_panel->slopeList()}) {
            // Style sheet and font take effect when the widget is polished; measuring earlier
            // could use the wrong ones.
            list->ensurePolished();
            QStyleOptionComboBox option;
            // initFrom copies only what all widgets have in common, so the combo box's own frame
            // setting is added by hand. The style then works out the text field, which excludes
            // the arrow.
            option.initFrom(list);
            option.frame = list->hasFrame();
            const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, list);
            const QFontMetrics metrics(list->font());
            // Keeps the items from fitting merely because the font shrank until it was unreadable.
            QVERIFY(list->font().pointSize() >= 7);
            for (int i = 0; i < list->count(); ++i)
                QVERIFY2(metrics.horizontalAdvance(list->itemText(i)) <= field.width(),
                         qPrintable(list->itemText(i)));
        }
    }
}

// Both panels as the main window shows them at 1366 x 768, on its dark backdrop. Set SORVANTI_RENDER_DIR
// to keep the picture.
void tst_mhlpf::render()
{
    setLayoutSize(1366, 768);
    chn(0).hpf = paramfilter{4.0f, 80.0f, kXoverGain, familyCode(2), kHpfType};
    chn(0).lpf = paramfilter{3.0f, 3150.0f, kXoverGain, familyCode(1), kLpfType};

    QWidget backdrop;
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(16, 16, 16));
    backdrop.setPalette(palette);
    // Room for two panels of 179 x 130, one above the other, with a margin of 10 all round: 10 +
    // 179 + 10 = 199 and 10 + 130 + 130 + 10 = 280.
    backdrop.setGeometry(layoutRect(0, 0, 199, 280));
    // Both panels are children of the backdrop, which deletes them when it goes out of scope.
    auto *hpf = new mHlpf(&backdrop);
    hpf->setGeometry(layoutRect(10, 10, 179, 130));
    hpf->setTitle(getLangText("hpf"));
    hpf->bindFilter(kFilterHpf, &chn(0).hpf);
    auto *lpf = new mHlpf(&backdrop);
    lpf->setGeometry(layoutRect(10, 140, 179, 130));
    lpf->setTitle(getLangText("lpf"));
    lpf->bindFilter(kFilterLpf, &chn(0).lpf);
    backdrop.show();

    const QImage image = backdrop.grab().toImage();
    QVERIFY(!image.isNull());
    // The white frame along the panel's edge.
    QCOMPARE(image.pixelColor(hpf->geometry().topLeft()), QColor(Qt::white));
    QCOMPARE(hpf->familyList()->currentText(), QString("Linkw-Rilay"));
    QCOMPARE(lpf->slopeList()->currentText(), QString("18 db"));

    const QString folder = qEnvironmentVariable("SORVANTI_RENDER_DIR");
    // With the variable unset no file is written. When it is set the folder must already exist,
    // since saving does not create it and a failed save fails the test.
    if (!folder.isEmpty())
        QVERIFY(image.save(QDir(folder).filePath("mhlpf.png")));
}

SORVANTI_TEST_MAIN(tst_mhlpf)
#include "tst_mhlpf.moc"
