// The check of a tuning's values: which words no editor of the console can produce, where the check
// says they sit, that the tuning engine sends nothing when a command would carry one, the repair of the
// words the graph rewrites, and the reserved words a script may not change.

#include "dspmath/filtermath.h"
#include "testfixture.h"
#include "tuning/listedlines.h"
#include "tuning/soundvalues.h"
#include "usbctrl/tuningengine.h"

#include "demotuning.h"
#include "virtualamp.h"

#include <QtTest>

#include <functional>
#include <limits>

using soundvalues::problem;

namespace {

constexpr int kChannels = kChannelCount;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A sound tuning with a sub-output record that may be sent, so its words take part too.
tuningState soundTuning()
{
    tuningState s;
    initDefaultParam(&s.param);
    initDefaultW5Param(&s.w5);
    s.param.sys.Version = 0x00010203;
    s.w5.present = 1;
    s.w5.tag = kW5Tag;
    return s;
}

// Where a problem sits, as the test expects it: written out here, apart from the check.
struct place {
    int channel;
    int filter;
    int source;
    int input;
    QString field;
};

QString placeText(const place &p)
{
    return QStringLiteral("ch %1 filter %2 src %3 in %4 %5")
        .arg(p.channel)
        .arg(p.filter)
        .arg(p.source)
        .arg(p.input)
        .arg(p.field);
}

QStringList placesOf(const QVector<problem> &problems)
{
    QStringList out;
    for (const problem &p : problems)
        out << placeText({p.channel, p.filter, p.source, p.input, p.field});
    return out;
}

} // namespace

using spoiler = std::function<void(tuningState &)>;
Q_DECLARE_METATYPE(spoiler)

class tst_soundvalues : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void soundTuningsPass();
    void fieldRules_data();
    void fieldRules();
    void channelsPastTheModel();
    void drawnValuesRepaired();
    void scriptMayNotChangeReservedWords();
    void longListsAreCut();
};

// The defaults, the demo's tuning and every preset it stores hold nothing to refuse.
void tst_soundvalues::soundTuningsPass()
{
    QCOMPARE(placesOf(soundvalues::tuningProblems(soundTuning(), kChannels)), QStringList());
    sim::VirtualAmp amp(kPidWholeImage, 0x6A00A332, 0x00010203, true);
    sim::seedDemoTuning(amp);
    const tuningState demo{amp.image(), amp.w5Param()};
    QCOMPARE(placesOf(soundvalues::tuningProblems(demo, kChannels)), QStringList());
    for (int n = 0; n < kPresetSlots; ++n)
        QCOMPARE(placesOf(soundvalues::sceneProblems(amp.slot(n), n)), QStringList());
}

// One word changed at a time: the ends of every editor's range stay sound; anything past them, a NaN,
// an infinity, another value where an editor writes a fixed one or picks from a list, is named. When a
// command carries the word, the engine refuses the whole list and names the same place.
void tst_soundvalues::fieldRules_data()
{
    QTest::addColumn<spoiler>("spoil");
    QTest::addColumn<QString>("expected"); // the place, empty for a sound value
    QTest::addColumn<bool>("carried");     // whether a parameter command carries the word

    auto sound = [](const char *name, spoiler s) {
        QTest::addRow("sound: %s", name) << s << QString() << true;
    };
    auto unsound = [](const char *name, spoiler s, place p, bool carried = true) {
        QTest::addRow("%s", name) << s << placeText(p) << carried;
    };
    auto ch = [](tuningState &s) -> tvam_outchn & { return s.param.scene.outchn[2]; };

    sound("level at both ends", [=](tuningState &s) {
        ch(s).volOut = kLevelMin;
        s.param.scene.outchn[3].volOut = kLevelMax;
    });
    sound("delay 10 ms, phase 180, muted, bypassed", [=](tuningState &s) {
        ch(s).delay = kDelayMaxMs;
        ch(s).phase = 180.0f;
        ch(s).enable = 0.0f;
        ch(s).eq_bypass = 1.0f;
    });
    sound("band at the editors' ends", [=](tuningState &s) {
        ch(s).peq[0] = paramfilter{0.0f, kBandFreqMin, kBandGainMin, kBandQMin, 0.0f};
        ch(s).peq[30] = paramfilter{1.0f, kBandFreqMax, kBandGainMax, kBandQMax, 0.0f};
    });
    sound("crossovers off and at 48 dB, each family", [=](tuningState &s) {
        ch(s).hpf = paramfilter{0.0f, kBandFreqMin, kXoverGain, familyCode(1), kHpfType};
        ch(s).lpf = paramfilter{8.0f, kBandFreqMax, kXoverGain, familyCode(2), kLpfType};
    });
    sound("last speaker position, mixer at both ends", [=](tuningState &s) {
        ch(s).channelNameId = kSpeakerPositions - 1;
        *inLevelOf(&ch(s), SrcBluetooth, 1) = kLevelMin;
        *inEnableOf(&ch(s), SrcOptical, 0) = 1.0f;
    });
    sound("master at +6 dB, input words any finite number", [](tuningState &s) {
        s.param.sys.vol_output = kMasterLevelMax;
        s.param.sys.vol_input = -1e30f;
        s.param.sys.on_input = 7.0f;
    });
    sound("sub at 80 %", [](tuningState &s) {
        s.w5.subOn = 1.0f;
        s.w5.subGain = 0.8f;
        s.w5.subSource = SrcPlayer;
    });

    unsound("level NaN", [=](tuningState &s) { ch(s).volOut = kNan; }, {2, -1, -1, -1, "volOut"});
    unsound("delay below 0", [=](tuningState &s) { ch(s).delay = -0.01f; }, {2, -1, -1, -1, "delay"});
    unsound("phase 180.5", [=](tuningState &s) { ch(s).phase = 180.5f; }, {2, -1, -1, -1, "phase"});
    unsound("bypass 2", [=](tuningState &s) { ch(s).eq_bypass = 2.0f; }, {2, -1, -1, -1, "eq_bypass"});
    unsound("band switch 0.5", [=](tuningState &s) { ch(s).peq[7].enable = 0.5f; }, {2, 7, -1, -1, "enable"});
    unsound("band frequency below 20 Hz", [=](tuningState &s) { ch(s).peq[7].freq = 19.99f; },
            {2, 7, -1, -1, "freq"});
    unsound("band gain infinite", [=](tuningState &s) { ch(s).peq[7].gain = -kInf; }, {2, 7, -1, -1, "gain"});
    unsound("band Q 0", [=](tuningState &s) { ch(s).peq[7].q = 0.0f; }, {2, 7, -1, -1, "q"});
    unsound("band type 2", [=](tuningState &s) { ch(s).peq[7].type = 2.0f; }, {2, 7, -1, -1, "type"});
    unsound("high-pass gain -6", [=](tuningState &s) { ch(s).hpf.gain = -6.0f; },
            {2, kFilterHpf, -1, -1, "gain"});
    unsound("low-pass with the high-pass type", [=](tuningState &s) { ch(s).lpf.type = kHpfType; },
            {2, kFilterLpf, -1, -1, "type"});
    unsound("slope 2.5", [=](tuningState &s) { ch(s).hpf.enable = 2.5f; }, {2, kFilterHpf, -1, -1, "enable"});
    unsound("slope below off", [=](tuningState &s) { ch(s).hpf.enable = -1.0f; },
            {2, kFilterHpf, -1, -1, "enable"});
    unsound("a fourth family", [=](tuningState &s) { ch(s).lpf.q = familyCode(3); },
            {2, kFilterLpf, -1, -1, "q"});
    unsound("crossover frequency NaN", [=](tuningState &s) { ch(s).lpf.freq = kNan; },
            {2, kFilterLpf, -1, -1, "freq"});
    unsound("speaker position -1", [=](tuningState &s) { ch(s).channelNameId = -1; },
            {2, -1, -1, -1, "channelNameId"});
    unsound("speaker position past the list",
            [=](tuningState &s) { ch(s).channelNameId = kSpeakerPositions; },
            {2, -1, -1, -1, "channelNameId"});
    unsound("mixer level +1 dB of the source playing",
            [=](tuningState &s) { *inLevelOf(&ch(s), SrcHighLevel, 5) = 1.0f; },
            {2, -1, SrcHighLevel, 5, "inLevels"});
    // The other sources' mixers travel in presets only; the switches travel as bits of a mask.
    unsound(
        "mixer level of another source", [=](tuningState &s) { *inLevelOf(&ch(s), SrcBluetooth, 1) = 1.0f; },
        {2, -1, SrcBluetooth, 1, "inLevels"}, false);
    unsound(
        "mixer switch 2", [=](tuningState &s) { *inEnableOf(&ch(s), SrcPlayer, 0) = 2.0f; },
        {2, -1, SrcPlayer, 0, "inEnables"}, false);
    unsound("master above +6 dB", [](tuningState &s) { s.param.sys.vol_output = 6.5f; },
            {-1, -1, -1, -1, "vol_output"});
    unsound("master switch 0.5", [](tuningState &s) { s.param.sys.on_output = 0.5f; },
            {-1, -1, -1, -1, "on_output"});
    unsound("input volume NaN", [](tuningState &s) { s.param.sys.on_input = kNan; },
            {-1, -1, -1, -1, "on_input"});
    unsound("source 5", [](tuningState &s) { s.param.sys.inSrc = 5; }, {-1, -1, -1, -1, "inSrc"});
    unsound("sub gain no list item has",
            [](tuningState &s) {
                s.w5.subOn = 1.0f;
                s.w5.subGain = 0.25f;
            },
            {-1, -1, -1, -1, "subGain"});
    unsound("sub on at OFF", [](tuningState &s) { s.w5.subOn = 1.0f; }, {-1, -1, -1, -1, "subOn"});
    unsound("sub off at a gain", [](tuningState &s) { s.w5.subGain = 0.5f; }, {-1, -1, -1, -1, "subOn"});
    unsound("sub source -1", [](tuningState &s) { s.w5.subSource = -1; }, {-1, -1, -1, -1, "subSource"});
}

void tst_soundvalues::fieldRules()
{
    QFETCH(spoiler, spoil);
    QFETCH(QString, expected);
    QFETCH(bool, carried);
    const tuningState held = soundTuning();
    tuningState wanted = held;
    spoil(wanted);
    const QStringList expectedList = expected.isEmpty() ? QStringList() : QStringList{expected};
    QCOMPARE(placesOf(soundvalues::tuningProblems(wanted, kChannels)), expectedList);
    // A scene holds the channel records only.
    const bool inScene = !expected.isEmpty() && !expected.startsWith(QLatin1String("ch -1"));
    QCOMPARE(placesOf(soundvalues::sceneProblems(wanted.param.scene)),
             inScene ? expectedList : QStringList());

    QVector<problem> unsound;
    const QVector<paramCommand> commands = tuningCommands(held, wanted, kChannels, &unsound);
    if (expected.isEmpty() || !carried) {
        QCOMPARE(placesOf(unsound), QStringList());
        QCOMPARE(placesOf(soundvalues::commandProblems(commands)), QStringList());
        QCOMPARE(commands.isEmpty(), !carried);
        return;
    }
    QVERIFY(commands.isEmpty());
    QCOMPARE(placesOf(unsound), expectedList);
}

// A tuning's channels past the model's are sent by no command; a preset holds all twelve.
void tst_soundvalues::channelsPastTheModel()
{
    tuningState s = soundTuning();
    s.param.scene.outchn[11].peq[0].gain = 99.0f;
    QCOMPARE(placesOf(soundvalues::tuningProblems(s, 10)), QStringList());
    QCOMPARE(placesOf(soundvalues::tuningProblems(s, kChannels)),
             QStringList{placeText({11, 0, -1, -1, "gain"})});
    const QVector<problem> inPreset = soundvalues::sceneProblems(s.param.scene, 4);
    QCOMPARE(inPreset.size(), 1);
    QCOMPARE(inPreset.first().text(),
             QStringLiteral("preset 5, channel 12, band 1: gain is 99, allowed -12 .. 12"));
}

// Finite odd numbers in the words the graph rewrites take the graph's values; a NaN or an infinity
// there stays for the check to refuse, and nothing else of the scene changes.
void tst_soundvalues::drawnValuesRepaired()
{
    tvam_scene scene;
    initDefaultScene(&scene);
    scene.outchn[0].peq[3].type = 2.0f;
    scene.outchn[5].hpf.gain = -6.0f;
    scene.outchn[5].hpf.type = 7.0f;
    scene.outchn[11].lpf.gain = 0.0f;
    scene.outchn[11].lpf.type = kHpfType;
    scene.outchn[7].peq[30].type = kNan;
    scene.outchn[7].lpf.gain = kInf;
    scene.outchn[1].peq[0].gain = 30.0f; // not a drawn word: no guess
    tvam_scene expected = scene;
    expected.outchn[0].peq[3].type = 0.0f;
    expected.outchn[5].hpf.gain = kXoverGain;
    expected.outchn[5].hpf.type = kHpfType;
    expected.outchn[11].lpf.gain = kXoverGain;
    expected.outchn[11].lpf.type = kLpfType;

    QCOMPARE(soundvalues::repairDrawnValues(&scene), 5);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(&scene), kSceneBytes),
             QByteArray(reinterpret_cast<const char *>(&expected), kSceneBytes));
    QCOMPARE(placesOf(soundvalues::sceneProblems(scene)),
             (QStringList{placeText({1, 0, -1, -1, "gain"}), placeText({7, 30, -1, -1, "type"}),
                          placeText({7, kFilterLpf, -1, -1, "gain"})}));
    QCOMPARE(soundvalues::repairDrawnValues(&scene), 0);
}

// The reserved words a command carries go out as the amplifier has them: a script changing one is
// refused, while one the amplifier holds (whatever it is) and the script leaves alone passes.
void tst_soundvalues::scriptMayNotChangeReservedWords()
{
    tuningState held = soundTuning();
    held.param.scene.outchn[1].channelNameExt = 0x7F000001;
    held.param.scene.outchn[1].peq[2].type = 5.0f; // unsound, but the amplifier's own and not asked for
    held.w5.reserved4[1] = 0xABCD;

    tuningState wanted = held;
    wanted.param.scene.outchn[1].volOut = -9.0f;
    QCOMPARE(placesOf(soundvalues::scriptProblems(held, wanted, kChannels)), QStringList());

    wanted.param.scene.outchn[1].channelNameExt = 3;
    wanted.w5.reserved4[1] = 0;
    wanted.w5.subGain = 0.3f;
    wanted.w5.subOn = 1.0f;
    QCOMPARE(placesOf(soundvalues::scriptProblems(held, wanted, kChannels)),
             (QStringList{placeText({1, -1, -1, -1, "channelNameExt"}),
                          placeText({-1, -1, -1, -1, "reserved4[1]"})}));

    // Asking for the band the amplifier holds unsound, changed in another word, carries its type.
    wanted = held;
    wanted.param.scene.outchn[1].peq[2].gain = 3.0f;
    QCOMPARE(placesOf(soundvalues::scriptProblems(held, wanted, kChannels)),
             QStringList{placeText({1, 2, -1, -1, "type"})});
}

void tst_soundvalues::longListsAreCut()
{
    tvam_scene scene;
    initDefaultScene(&scene);
    for (int b = 0; b < kPeqBands; ++b)
        scene.outchn[0].peq[b].gain = kNan;
    const QStringList lines = soundvalues::textLines(soundvalues::sceneProblems(scene));
    QCOMPARE(lines.size(), listedlines::kShown + 1);
    QCOMPARE(lines.first(), QStringLiteral("channel 1, band 1: gain is nan, allowed -12 .. 12"));
    QCOMPARE(lines.last(), QStringLiteral("\u2026 and 21 more"));
    const QStringList ten = soundvalues::textLines(soundvalues::sceneProblems(scene).mid(0, 10));
    QCOMPARE(ten.size(), 10);
}

SORVANTI_TEST_GUILESS_MAIN(tst_soundvalues)
#include "tst_soundvalues.moc"
