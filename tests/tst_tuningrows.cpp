// The rows of the check window: what differs between the screen's tuning and the amplifier's, one row
// per field with both values as the user reads them, and never a record that differs without a row.

#include "dspmath/filtermath.h"
#include "languagetables.h"
#include "testfixture.h"
#include "tuningrows.h"

#include <QtTest>

#include <functional>

namespace {

// Channels 0 to 9 are compared and shown as 1 to 10. The cases touch index 9, the last one inside,
// and index 11, which must yield no row.
constexpr int kChannels = 10;

// Both sides of a case start from this same state, so the expected rows come only from what the
// case changes.
tuningState defaults()
{
    tuningState s;
    initDefaultParam(&s.param);
    initDefaultW5Param(&s.w5);
    // The sub output cases need the record marked present on both sides: the last case clears this
    // on the amplifier's side, and its differing gain then gives no row.
    s.w5.present = 1;
    s.w5.tag = kW5Tag;
    return s;
}

// One string per row lets a single list comparison check text, order and count. The four-argument
// arg() fills all places in one pass, so a percent sign inside a value such as "50 %" is not taken
// for a placeholder.
QStringList rowsAsText(const QVector<checkRow> &rows)
{
    QStringList out;
    for (const checkRow &r : rows)
        out << QStringLiteral("%1|%2|%3|%4").arg(r.channel, r.field, r.screen, r.amplifier);
    return out;
}

} // namespace

// Writes the same starting point into both tunings, then changes the amplifier's.
using rowCase = std::function<void(tuningState &screen, tuningState &amp)>;
// QTest carries column values as QVariant, so the function type has to be a known metatype before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(rowCase)

class tst_tuningrows : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
};

// Each case pairs a change with the rows it must give, as channel|field|screen|amplifier. In the
// lambdas `s` is the screen's tuning and `a` the amplifier's.
void tst_tuningrows::rows_data()
{
    QTest::addColumn<rowCase>("change");
    QTest::addColumn<QStringList>("expected");
    // Made from its code point, so the expected text does not depend on the encoding this source
    // is read in.
    const QString degree = QString(QChar(0x00B0));
    QTest::addRow("nothing") << rowCase([](tuningState &, tuningState &) {}) << QStringList();
    QTest::addRow("input source") << rowCase([](tuningState &s, tuningState &a) {
        s.param.sys.inSrc = SrcHighLevel;
        a.param.sys.inSrc = SrcBluetooth;
    }) << QStringList{QStringLiteral("System|Input source|High In|BlueTooth")};
    QTest::addRow("master volume, two of its words")
        << rowCase([](tuningState &s, tuningState &a) {
               s.param.sys.vol_output = -12.0f;
               a.param.sys.vol_output = -20.5f;
               s.param.sys.on_output = 1.0f;
               a.param.sys.on_output = 0.0f;
           })
        << QStringList{QStringLiteral("System|Main level|-12 dB|-20.5 dB"),
                       QStringLiteral("System|Main on|on|off")};
    QTest::addRow("level record, two of its words")
        << rowCase([](tuningState &s, tuningState &a) {
               s.param.scene.outchn[3].delay = a.param.scene.outchn[3].delay = 0.25f;
               a.param.scene.outchn[3].delay = 1.5f;
               s.param.scene.outchn[3].phase = 0.0f;
               a.param.scene.outchn[3].phase = 180.0f;
           })
        << QStringList{QStringLiteral("4|Delay|0.25 ms|1.5 ms"),
                       QStringLiteral("4|Phase|0%1|180%1").arg(degree)};
    QTest::addRow("crossover slope") << rowCase([](tuningState &s, tuningState &a) {
        // The first word of a crossover holds its slope: 2 reads as 12 dB/oct, 4 as 24 dB/oct and
        // 0 as off. The fourth picks the family.
        s.param.scene.outchn[0].hpf = paramfilter{2.0f, 80.0f, kXoverGain, familyCode(0), kHpfType};
        a.param.scene.outchn[0].hpf = s.param.scene.outchn[0].hpf;
        a.param.scene.outchn[0].hpf.enable = 4.0f;
    }) << QStringList{QStringLiteral("1|High-pass|80 Hz, 12 dB/oct, Butter_W|80 Hz, 24 dB/oct, Butter_W")};
    QTest::addRow("crossover off") << rowCase([](tuningState &s, tuningState &a) {
        s.param.scene.outchn[1].lpf = paramfilter{2.0f, 5000.0f, kXoverGain, familyCode(2), kLpfType};
        a.param.scene.outchn[1].lpf = s.param.scene.outchn[1].lpf;
        // An off crossover still shows its frequency, but neither slope nor family.
        a.param.scene.outchn[1].lpf.enable = 0.0f;
    }) << QStringList{QStringLiteral("2|Low-pass|5000 Hz, 12 dB/oct, Linkw-Rilay|5000 Hz, off")};
    QTest::addRow("band") << rowCase([](tuningState &s, tuningState &a) {
        // In a band the first word is plain on or off and the fourth is Q, unlike in a crossover.
        s.param.scene.outchn[9].peq[30] = paramfilter{1.0f, 16000.0f, -3.5f, 2.0f, 0.0f};
        a.param.scene.outchn[9].peq[30] = paramfilter{0.0f, 16000.0f, 1.0f, 2.0f, 0.0f};
    }) << QStringList{QStringLiteral("10|Band 31|16000 Hz, -3.5 dB, Q 2, on|16000 Hz, 1 dB, Q 2, off")};
    // A word no control shows still differs: the row gives every word rather than two equal texts.
    QTest::addRow("band alike on screen") << rowCase([](tuningState &s, tuningState &a) {
        // Only the last word differs, so both sides would otherwise read "100 Hz, 0 dB, Q 1, on".
        s.param.scene.outchn[0].peq[0] = paramfilter{1.0f, 100.0f, 0.0f, 1.0f, 0.0f};
        a.param.scene.outchn[0].peq[0] = paramfilter{1.0f, 100.0f, 0.0f, 1.0f, 3.0f};
    }) << QStringList{QStringLiteral("1|Band 1|1 / 100 / 0 / 1 / 0|1 / 100 / 0 / 1 / 3")};
    QTest::addRow("mixer of the screen's source") << rowCase([](tuningState &s, tuningState &a) {
        // The source is the same on both sides, so no input source row joins the mixer rows. Input
        // indexes 2 and 6 show as 3 and 7.
        s.param.sys.inSrc = a.param.sys.inSrc = SrcHighLevel;
        *inEnableOf(&s.param.scene.outchn[5], SrcHighLevel, 2) = 1.0f;
        *inEnableOf(&a.param.scene.outchn[5], SrcHighLevel, 2) = 0.0f;
        *inLevelOf(&s.param.scene.outchn[5], SrcHighLevel, 6) = -6.0f;
        *inLevelOf(&a.param.scene.outchn[5], SrcHighLevel, 6) = 0.0f;
    }) << QStringList{QStringLiteral("6|Input 3 on|on|off"), QStringLiteral("6|Input 7 level|-6 dB|0 dB")};
    QTest::addRow("mixer of another source") << rowCase([](tuningState &s, tuningState &a) {
        // High level is selected, so a changed optical level gives no row.
        s.param.sys.inSrc = a.param.sys.inSrc = SrcHighLevel;
        *inLevelOf(&a.param.scene.outchn[5], SrcOptical, 1) -= 6.0f;
    }) << QStringList();
    QTest::addRow("channel past the model")
        << rowCase([](tuningState &, tuningState &a) { a.param.scene.outchn[11].volOut -= 6.0f; })
        << QStringList();
    QTest::addRow("sub output") << rowCase([](tuningState &s, tuningState &a) {
        // Gain is a fraction shown in percent: 0.5 becomes 50 %. The source row comes first
        // although gain is set first, since checkRows decides the order.
        s.w5.subGain = 0.5f;
        a.w5.subGain = 0.8f;
        s.w5.subOn = a.w5.subOn = 1.0f;
        s.w5.subSource = SrcBluetooth;
        a.w5.subSource = SrcOptical;
    })
                                << QStringList{QStringLiteral("Sub output|Sub source|BlueTooth|Optical"),
                                               QStringLiteral("Sub output|Sub gain|50 %|80 %")};
    QTest::addRow("sub output, words without a control")
        << rowCase([](tuningState &, tuningState &a) { a.w5.reserved4[1] = 0xABCD; })
        << QStringList{
               QStringLiteral("Sub output|Sub record|00000000 00000000 00000000|00000000 0000abcd 00000000")};
    QTest::addRow("sub output the amplifier lacks") << rowCase([](tuningState &, tuningState &a) {
        a.w5.present = 0;
        a.w5.subGain = 0.3f;
    }) << QStringList();
}

void tst_tuningrows::rows()
{
    QFETCH(rowCase, change);
    QFETCH(QStringList, expected);
    tuningState screen = defaults();
    tuningState amp = defaults();
    change(screen, amp);
    // The two calls take the tunings in opposite order: checkRows wants the screen first,
    // tuningCommands the amplifier first, as the state to start from.
    const QStringList rows = rowsAsText(checkRows(screen, amp, kChannels));
    QCOMPARE(rows, expected);
    // A row for every record the engine would send, and nothing when it would send nothing.
    QCOMPARE(rows.isEmpty(), tuningCommands(amp, screen, kChannels).isEmpty());
}

SORVANTI_TEST_MAIN(tst_tuningrows)
#include "tst_tuningrows.moc"
