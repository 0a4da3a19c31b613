// `set` and `eq import` of the command-line tool against the virtual amplifier: every key sends what
// the console's control sends (byte for byte where the recorded wire log has that control's edit, and
// what the tuning engine would send for the same change everywhere), bad keys and values send nothing,
// the links of config.dat repeat edits as the console's rules do, and measured EQ reaches the bands.

#include "clirig.h"
#include "dspmath/filtermath.h"
#include "storage/linktables.h"
#include "testimages.h"
#include "tuning/eqimport.h"
#include "usbctrl/dspctrlservice.h"
#include "usbctrl/tuningengine.h"

#include <QFile>
#include <QJsonArray>
#include <QtTest>

#include <functional>
#include <map>

namespace {

// Model word with ten channels: channel 11 is refused once the amplifier has been read, while
// channel 13 is refused without reading it.
constexpr uint32_t kTenChannels = 0x6A00A331;
constexpr uint32_t kThreeSources = 0x4800A331; // high, aux, bluetooth
// Passed to tuningCommands when the expected requests are worked out, so it has to match the
// channel count of the model demoTunedAmp builds by default.
constexpr int kDemoChannels = 10;
constexpr double kPauseScale = 0.001;

using tuningEdit = std::function<void(tuningState &)>;

// Gives lower-case hex without separators. The recorded log is compared as text, so its lines must
// be in the same form.
QString hexOf(const CommPacket &p)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(&p), kPacketBytes).toHex());
}

// Keeps the order in which the requests were sent, so the comparisons below check order as well as
// content.
QStringList parameterRequestsHex(const sim::VirtualAmp &amp)
{
    QStringList out;
    for (const CommPacket &p : parameterRequestsOf(amp))
        out << hexOf(p);
    return out;
}

// The requests of each step of the recorded wire log, by the step's name.
std::map<QString, QStringList> recordedRequests()
{
    // Stays empty when the log cannot be opened; recordedEdits checks for that before it looks up
    // a step.
    std::map<QString, QStringList> steps;
    QFile f(QStringLiteral(SORVANTI_SOURCE_DIR "/tests/data/wirelog.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return steps;
    QString step;
    // The file is opened without text translation and split at newlines alone, so a carriage
    // return would stay in the line and spoil the comparison.
    for (const QString &line : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'))) {
        // A heading starts a step, and the request lines after it are added to that step in order.
        // Lines with neither prefix are skipped.
        if (line.startsWith(QLatin1String("## ")))
            step = line.mid(3);
        else if (line.startsWith(QLatin1String("> ")))
            steps[step] << line.mid(2);
    }
    return steps;
}

// Copies both parameter blocks, so the result keeps the state from before a command even after the
// amplifier has changed.
tuningState tuningOf(const sim::VirtualAmp &amp)
{
    return tuningState{amp.image(), amp.w5Param()};
}

QString pathIn(const char *name)
{
    return QDir(testfixture::processFolder()).filePath(QLatin1String(name));
}

// config.dat as the console writes it: Link X, a reserved third, Link EQ.
void writeLinks(const QVector<int> &x, const QVector<int> &eq)
{
    // Zero means no link group, so the reserved third and the channels past the end of either list
    // stay unlinked. The position in a list is the channel index: a third entry of 1 puts channel
    // 3 in group 1.
    int32_t words[kConfigWords] = {};
    for (int i = 0; i < x.size(); ++i)
        words[kConfigLinkXWord + i] = x.at(i);
    for (int i = 0; i < eq.size(); ++i)
        words[kConfigLinkEQWord + i] = eq.at(i);
    // Goes to the program folder under the console's own file name, where the command finds it
    // without being told.
    QVERIFY(writeRaw(QDir(testfixture::programFolder()).filePath(QLatin1String(kConfigFileName)),
                     QByteArray(reinterpret_cast<const char *>(words), kConfigFileBytes)));
}

// One expected request: its command code and the channel, counted from 0, that its first data byte
// carries.
struct sentCommand {
    uint32_t code;
    int channel;
};

} // namespace

// Qt Test can hold these types in a data column only once they are registered. The declarations
// must stand at global scope and ahead of the functions that fetch them.
Q_DECLARE_METATYPE(tuningEdit)
Q_DECLARE_METATYPE(QVector<sentCommand>)

class tst_cli_set : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void initTestCase();
    void recordedEdits();
    void everyKey_data();
    void everyKey();
    void badKeysAndValues_data();
    void badKeysAndValues();
    void links_data();
    void links();
    void linkedLevelStopsAtTheFloor();
    void eqImport();
    void eqImportRefusals_data();
    void eqImportRefusals();
    void amplifiersOwnUnsoundWordStaysThere();

private:
    void initTest() override;
};

void tst_cli_set::initTestCase()
{
    dspctrlservice::setPauseScale(kPauseScale);
}

// Removes the link file, so that a test meets links only when it writes them itself. Groups left
// by an earlier row would add partner commands and break the exact request lists in everyKey and
// recordedEdits. It is no error if there is no file to remove.
void tst_cli_set::initTest()
{
    QFile::remove(QDir(testfixture::programFolder()).filePath(QLatin1String(kConfigFileName)));
}

// Replays the recorded console edits as set commands and compares the packets as hex text. Channel
// and band numbers in the keys count from 1.
void tst_cli_set::recordedEdits()
{
    const std::map<QString, QStringList> recorded = recordedRequests();
    // Without this check a missing log would show up only as an exception from the first lookup.
    QVERIFY(!recorded.empty());
    struct step {
        const char *name;
        const char *edit;
        bool firstOnly; // the console sends more than the control's own command there
        uint16_t pid;
    };
    // In the recorded order: each edit meets the state the ones before it left.
    const step steps[] = {
        {"strip level", "ch3.level=-12.5", false, kPidWholeImage},
        {"strip mute", "ch3.mute=on", false, kPidWholeImage},
        {"strip phase", "ch3.phase=180", false, kPidWholeImage},
        {"delay window delay", "ch4.delay=2.75", false, kPidWholeImage},
        {"delay window phase", "ch5.phase=180", true, kPidWholeImage},
        {"band gain", "ch2.band7.gain=4.5", false, kPidWholeImage},
        {"band on", "ch2.band8.on=off", false, kPidWholeImage},
        {"graph drag", "ch1.band11.gain=-3", false, kPidWholeImage},
        {"high-pass slope", "ch2.hpf.slope=18", false, kPidWholeImage},
        {"low-pass family", "ch2.lpf.type=bessel", false, kPidWholeImage},
        {"master level", "master.level=-20", false, kPidWholeImage},
        {"master mute", "master.mute=on", false, kPidWholeImage},
        {"source", "source=low", false, kPidWholeImage},
        {"strip level, channel pairs", "ch2.level=-3", false, kPidChannelPairs},
    };
    // Kept across the steps on purpose: a packet carries a whole record, so a later packet also
    // holds what earlier edits wrote into that record.
    std::unique_ptr<sim::VirtualAmp> amp;
    for (const step &s : steps) {
        // A new amplifier is made when the product id changes, so the channel pairs step starts
        // from the untouched demo tuning.
        if (!amp || amp->productId() != s.pid)
            amp = demoTunedAmp(s.pid);
        // Clears the record of requests but not the tuning, so the comparison sees this edit's
        // packets alone.
        amp->clearWireLog();
        const cliResult r = runCliWith({QStringLiteral("set"), QLatin1String(s.edit)});
        QVERIFY2(r.code == kExitOk, qPrintable(r.err));
        // at() throws for a step name the log does not have, so a renamed step cannot pass as an
        // empty list.
        QStringList expected = recorded.at(QLatin1String(s.name));
        if (s.firstOnly)
            expected = expected.mid(0, 1);
        QCOMPARE(parameterRequestsHex(*amp), expected);
    }
}

// Each row pairs the text of an edit with the same change made directly on the tuning. A row must
// change something in the demo tuning, because the test requires at least one request.
void tst_cli_set::everyKey_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<tuningEdit>("change");

    // Captures the index and the function by value, since the returned edit runs later, after this
    // function has ended. The index is one less than the channel in the key: ch3 is 2.
    auto channel = [](int ci, std::function<void(tvam_outchn &)> f) {
        return tuningEdit([ci, f](tuningState &s) { f(s.param.scene.outchn[ci]); });
    };
    QTest::addRow("level") << "ch3.level=-6" << channel(2, [](tvam_outchn &c) { c.volOut = -6.0f; });
    QTest::addRow("level, upper end") << "ch1.level=0" << channel(0, [](tvam_outchn &c) { c.volOut = 0.0f; });
    // The record stores whether the channel plays, so mute=on writes 0. Master mute works the same
    // way on on_output.
    QTest::addRow("mute") << "ch3.mute=on" << channel(2, [](tvam_outchn &c) { c.enable = 0.0f; });
    QTest::addRow("phase") << "ch3.phase=180" << channel(2, [](tvam_outchn &c) { c.phase = 180.0f; });
    QTest::addRow("phase back") << "ch10.phase=0" << channel(9, [](tvam_outchn &c) { c.phase = 0.0f; });
    QTest::addRow("delay") << "ch3.delay=1.25" << channel(2, [](tvam_outchn &c) { c.delay = 1.25f; });
    QTest::addRow("delay, decimal comma")
        << "ch3.delay=1,5" << channel(2, [](tvam_outchn &c) { c.delay = 1.5f; });
    // Bands count from 1 in the key and from 0 in the record, so band5 is peq[4].
    QTest::addRow("band gain") << "ch3.band5.gain=-2.5"
                               << channel(2, [](tvam_outchn &c) { c.peq[4].gain = -2.5f; });
    QTest::addRow("band frequency") << "ch3.band5.freq=1234"
                                    << channel(2, [](tvam_outchn &c) { c.peq[4].freq = 1234.0f; });
    QTest::addRow("band Q") << "ch3.band5.q=0.7" << channel(2, [](tvam_outchn &c) { c.peq[4].q = 0.7f; });
    // The ends of a range as the records hold them: 0.1 is the float the editor's limit is.
    QTest::addRow("band Q, lower end")
        << "ch3.band5.q=0.1" << channel(2, [](tvam_outchn &c) { c.peq[4].q = 0.1f; });
    QTest::addRow("band frequency, upper end")
        << "ch3.band5.freq=20000" << channel(2, [](tvam_outchn &c) { c.peq[4].freq = 20000.0f; });
    QTest::addRow("band off") << "ch3.band5.on=off"
                              << channel(2, [](tvam_outchn &c) { c.peq[4].enable = 0.0f; });
    QTest::addRow("last band") << "ch10.band31.gain=12"
                               << channel(9, [](tvam_outchn &c) { c.peq[30].gain = 12.0f; });
    QTest::addRow("high-pass frequency")
        << "ch3.hpf.freq=80" << channel(2, [](tvam_outchn &c) { c.hpf.freq = 80.0f; });
    // The slope is stored in the filter's enable word in steps of 6 dB: 36 / 6 = 6 here, 48 / 6 =
    // 8 further down, and off is 0.
    QTest::addRow("high-pass slope") << "ch3.hpf.slope=36"
                                     << channel(2, [](tvam_outchn &c) { c.hpf.enable = 6.0f; });
    QTest::addRow("high-pass off") << "ch3.hpf.slope=off"
                                   << channel(2, [](tvam_outchn &c) { c.hpf.enable = 0.0f; });
    // For a crossover the q word holds the family code, not a quality factor.
    QTest::addRow("high-pass family")
        << "ch1.hpf.type=linkwitz" << channel(0, [](tvam_outchn &c) { c.hpf.q = familyCode(2); });
    QTest::addRow("low-pass frequency")
        << "ch3.lpf.freq=3000" << channel(2, [](tvam_outchn &c) { c.lpf.freq = 3000.0f; });
    QTest::addRow("low-pass slope") << "ch3.lpf.slope=48"
                                    << channel(2, [](tvam_outchn &c) { c.lpf.enable = 8.0f; });
    // Written with a capital here and in lower case in recordedEdits; both spellings must be
    // accepted.
    QTest::addRow("low-pass family") << "ch3.lpf.type=Bessel"
                                     << channel(2, [](tvam_outchn &c) { c.lpf.q = familyCode(1); });
    QTest::addRow("master level") << "master.level=6"
                                  << tuningEdit([](tuningState &s) { s.param.sys.vol_output = 6.0f; });
    QTest::addRow("master mute") << "master.mute=on"
                                 << tuningEdit([](tuningState &s) { s.param.sys.on_output = 0.0f; });
    // The top bar keeps the sub source out of the main source's family.
    QTest::addRow("digital source moves the sub source")
        << "source=bluetooth" << tuningEdit([](tuningState &s) {
               s.param.sys.inSrc = SrcBluetooth;
               s.w5.subSource = SrcHighLevel;
           });
    // Unlike the digital source above, this one leaves the sub source as it was, so the W5
    // parameters must stay the same.
    QTest::addRow("analogue source") << "source=low"
                                     << tuningEdit([](tuningState &s) { s.param.sys.inSrc = SrcLowLevel; });
}

// Checks each edit from two sides: the state the amplifier ends in, and the packets that brought
// it there. The state alone would not show needless requests.
void tst_cli_set::everyKey()
{
    QFETCH(QString, edit);
    QFETCH(tuningEdit, change);
    auto amp = demoTunedAmp(kPidWholeImage);
    // Taken before the command runs, because the engine's commands are the difference between this
    // state and the expected one.
    const tuningState before = tuningOf(*amp);
    tuningState expected = before;
    change(expected);

    const cliResult r = runCliWith({QStringLiteral("set"), edit});
    QVERIFY2(r.code == kExitOk, qPrintable(r.err));
    // The amplifier holds exactly the change, and was sent what the tuning engine would send for it.
    QVERIFY(bytesOf(amp->image()) == bytesOf(expected.param));
    // Most edits leave these parameters alone, and the comparison shows that no edit reaches them
    // by accident.
    QVERIFY(bytesOf(amp->w5Param()) == bytesOf(expected.w5));
    QStringList engine;
    for (const paramCommand &c : tuningCommands(before, expected, kDemoChannels))
        engine << hexOf(buildRequest(c.code, c.payload.words, c.payload.bytes));
    // If the change did nothing, the engine would send nothing and two empty lists would compare
    // as equal.
    QVERIFY(!engine.isEmpty());
    QCOMPARE(parameterRequestsHex(*amp), engine);
}

void tst_cli_set::badKeysAndValues_data()
{
    QTest::addColumn<uint>("model");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("amplifierRead"); // refused only once the model is known
    const uint ten = kTenChannels;
    // These are refused by the text of the edit alone, before any request. Several lie just past
    // an end of a range, as 12.1 does for a band gain whose upper end of 12 is accepted in
    // everyKey.
    const char *const refusedAlone[] = {"ch3.volume=1",
                                        "ch3.level",
                                        "=5",
                                        "ch3.level=",
                                        "ch3.level=-40.5",
                                        "ch3.level=0.1",
                                        "ch3.level=abc",
                                        "ch3.level=nan",
                                        "ch3.level=inf",
                                        "ch0.level=-1",
                                        "ch13.level=-1",
                                        "chx.level=-1",
                                        "ch3.mute=maybe",
                                        "ch3.phase=90",
                                        "ch3.phase=90.5",
                                        "ch3.phase=90",
                                        "ch3.phase=181",
                                        "ch3.phase=-1",
                                        "ch3.delay=10.01",
                                        "ch3.delay=-0.01",
                                        "ch3.band0.gain=1",
                                        "ch3.band32.gain=1",
                                        "ch3.band5.gain=12.1",
                                        "ch3.band5.gain=-12.5",
                                        "ch3.band5.freq=19",
                                        "ch3.band5.freq=20001",
                                        "ch3.band5.q=0.05",
                                        "ch3.band5.q=127",
                                        "ch3.band5.on=2",
                                        "ch3.hpf.slope=20",
                                        "ch3.hpf.slope=54",
                                        "ch3.hpf.slope=-6",
                                        "ch3.hpf.type=chebyshev",
                                        "ch3.hpf.freq=10",
                                        "ch3.bpf.freq=100",
                                        "master.level=6.5",
                                        "master.level=-41",
                                        "master.gain=1",
                                        "source=usb",
                                        "source="};
    for (const char *edit : refusedAlone)
        QTest::addRow("%s", edit) << ten << QStringList{QLatin1String(edit)} << false;
    // The last edit is out of range and the two before it are valid. All of them must be checked
    // before the first is sent, or the amplifier would be left half changed.
    QTest::addRow("one bad among good ones")
        << ten << QStringList{"ch3.level=-6", "ch4.mute=on", "ch3.level=9"} << false;
    // Channel 11 has a record in the tuning but not on this model, so the refusal has to wait
    // until the model is read. The valid edit ahead of it must not go out either.
    QTest::addRow("channel past a ten-channel model")
        << ten << QStringList{"ch2.level=-1", "ch11.level=-1"} << true;
    QTest::addRow("source the model lacks") << uint(kThreeSources) << QStringList{"source=optical"} << true;
    QTest::addRow("player on a model without it")
        << uint(kThreeSources) << QStringList{"source=player"} << true;
    // The same model word has eight channels, so channel 9 is the first one it lacks.
    QTest::addRow("channel past an eight-channel model")
        << uint(kThreeSources) << QStringList{"ch9.band1.gain=1"} << true;
}

void tst_cli_set::badKeysAndValues()
{
    QFETCH(uint, model);
    QFETCH(QStringList, edits);
    QFETCH(bool, amplifierRead);
    auto amp = demoTunedAmp(kPidWholeImage, model);
    const tvam_param before = amp->image();
    const cliResult r = runCliWith(QStringList{QStringLiteral("set")} + edits);
    QCOMPARE(r.code, kExitRefused);
    // What is wrong, and what the key allows.
    QVERIFY2(r.err.contains(QStringLiteral("nothing was sent")), qPrintable(r.err));
    QCOMPARE(r.err.count(QLatin1Char('\n')) > 1, true);
    // The count must be zero when the row says false, so checks that need no model have to come
    // before any contact with the amplifier.
    QCOMPARE(amp->requestCount() > 0, amplifierRead);
    QCOMPARE(changingRequests(*amp), 0);
    QVERIFY(bytesOf(amp->image()) == bytesOf(before));
}

void tst_cli_set::links_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QVector<sentCommand>>("sent");
    QTest::addColumn<tuningEdit>("change");

    // Channels 3 and 5 share Link X group 1 (and channel 11, which this model does not have); 3 and 6
    // share Link EQ group 2.
    QTest::addRow("level: the partner takes the step first")
        << QStringList{"set", "ch3.level=-12.5"}
        << QVector<sentCommand>{{CmdCode_OutChnVol, 4}, {CmdCode_OutChnVol, 2}}
        << tuningEdit([](tuningState &s) {
               s.param.scene.outchn[2].volOut = -12.5f;
               s.param.scene.outchn[4].volOut = -2.0f - 8.5f;
           });
    QTest::addRow("level without links")
        << QStringList{"--no-links", "set", "ch3.level=-12.5"} << QVector<sentCommand>{{CmdCode_OutChnVol, 2}}
        << tuningEdit([](tuningState &s) { s.param.scene.outchn[2].volOut = -12.5f; });
    // Mute travels in the same command as the level, yet the partner must get no command at all.
    QTest::addRow("mute is not carried")
        << QStringList{"set", "ch3.mute=on"} << QVector<sentCommand>{{CmdCode_OutChnVol, 2}}
        << tuningEdit([](tuningState &s) { s.param.scene.outchn[2].enable = 0.0f; });
    // Here the partner ends at the same gain as the edited band, where a linked level keeps its
    // distance.
    QTest::addRow("band gain: Link EQ partner first")
        << QStringList{"set", "ch3.band5.gain=-2.5"}
        << QVector<sentCommand>{{CmdCode_PeqBand, 5}, {CmdCode_PeqBand, 2}} << tuningEdit([](tuningState &s) {
               s.param.scene.outchn[2].peq[4].gain = -2.5f;
               s.param.scene.outchn[5].peq[4].gain = -2.5f;
           });
    // The order is the reverse of the gain's: the edited channel is sent first and its partner
    // second.
    QTest::addRow("band switch: own band first")
        << QStringList{"set", "ch3.band5.on=off"}
        << QVector<sentCommand>{{CmdCode_PeqBand, 2}, {CmdCode_PeqBand, 5}} << tuningEdit([](tuningState &s) {
               s.param.scene.outchn[2].peq[4].enable = 0.0f;
               s.param.scene.outchn[5].peq[4].enable = 0.0f;
           });
    // The slope is the edited value, 30 / 6 = 5, but the partner takes the frequency along with
    // it.
    QTest::addRow("crossover slope and frequency go to the Link X partner")
        << QStringList{"set", "ch3.hpf.slope=30"} << QVector<sentCommand>{{CmdCode_Hpf, 4}, {CmdCode_Hpf, 2}}
        << tuningEdit([](tuningState &s) {
               s.param.scene.outchn[2].hpf.enable = 5.0f;
               s.param.scene.outchn[4].hpf.enable = 5.0f;
               s.param.scene.outchn[4].hpf.freq = s.param.scene.outchn[2].hpf.freq;
           });
    // The partner's q is left out of the expected change, so it keeps its family. It still takes
    // the slope and frequency of channel 3, which the edit itself did not touch.
    QTest::addRow("crossover family stays the partner's own")
        << QStringList{"set", "ch3.hpf.type=bessel"}
        << QVector<sentCommand>{{CmdCode_Hpf, 4}, {CmdCode_Hpf, 2}} << tuningEdit([](tuningState &s) {
               s.param.scene.outchn[2].hpf.q = familyCode(1);
               s.param.scene.outchn[4].hpf.enable = s.param.scene.outchn[2].hpf.enable;
               s.param.scene.outchn[4].hpf.freq = s.param.scene.outchn[2].hpf.freq;
           });
}

void tst_cli_set::links()
{
    QFETCH(QStringList, args);
    QFETCH(QVector<sentCommand>, sent);
    QFETCH(tuningEdit, change);
    // Written before the command runs. The eleventh Link X entry names a channel the model lacks,
    // and no request may be sent for it.
    writeLinks({0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1}, {0, 0, 2, 0, 0, 2});
    auto amp = demoTunedAmp(kPidWholeImage);
    tuningState expected = tuningOf(*amp);
    change(expected);

    const cliResult r = runCliWith(args);
    QVERIFY2(r.code == kExitOk, qPrintable(r.err));
    const std::vector<CommPacket> requests = parameterRequestsOf(*amp);
    // Compared before the loop, because a mismatch ends the test here and the loop can then index
    // both lists without running past the end.
    QCOMPARE(int(requests.size()), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(requests[size_t(i)].CmdCode, sent.at(i).code);
        QCOMPARE(int(requests[size_t(i)].Data[0]), sent.at(i).channel);
    }
    QVERIFY(bytesOf(amp->image()) == bytesOf(expected.param));
}

// The edit is a step of -5. It would take the partner from -38 to -43, below the lowest level, so
// the partner stops at kLevelMin while the edited channel takes its full value.
void tst_cli_set::linkedLevelStopsAtTheFloor()
{
    writeLinks({1, 0, 1}, {});
    auto amp = demoTunedAmp(kPidWholeImage);
    // Edited as a copy and handed back with setImage, so that the command reads these levels from
    // the amplifier.
    tvam_param image = amp->image();
    image.scene.outchn[0].volOut = -30.0f;
    image.scene.outchn[2].volOut = -38.0f;
    amp->setImage(image);
    QCOMPARE(runCliWith({QStringLiteral("set"), QStringLiteral("ch1.level=-35")}).code, kExitOk);
    QCOMPARE(amp->image().scene.outchn[0].volOut, -35.0f);
    QCOMPARE(amp->image().scene.outchn[2].volOut, kLevelMin);
}

void tst_cli_set::eqImport()
{
    writeLinks({}, {0, 0, 2, 0, 0, 2});
    auto amp = demoTunedAmp(kPidWholeImage);
    const tuningState before = tuningOf(*amp);
    const QString file = pathIn("measured.txt");
    // Holds both decimal signs and a filter that is off. The off filter is not counted, which
    // leaves two, and the preamp line must be reported rather than applied.
    QVERIFY(writeRaw(file, "Filter Settings file\n\nFilter  1: ON  PK  Fc 1250 Hz  Gain  -5.0 dB  Q  4.00\n"
                           "Filter  2: ON  PK  Fc   63.5 Hz  Gain  3,5 dB  Q  1,25\nFilter  3: OFF None\n"
                           "Preamp: -3,2 dB\n"));

    // A dry run shows the bands and sends nothing.
    const cliResult dry = runCliWith({"--json", "eq", "import", file, "--channel", "3", "--dry-run"});
    QCOMPARE(dry.code, kExitOk);
    QCOMPARE(dry.json().value("filters").toInt(), 2);
    // The 63.5 Hz filter comes first in the result although the file lists it second.
    QCOMPARE(dry.json().value("bands").toArray().at(0).toObject().value("freq").toDouble(), 63.5);
    // Channel numbers in the result count from 1, so Link EQ index 5 shows as channel 6.
    QCOMPARE(dry.json().value("tiedChannels").toArray(), QJsonArray({6}));
    // The bands carry no preamp: the result says it was left out.
    QCOMPARE(dry.json().value("preampNotApplied").toDouble(), -3.2);
    QCOMPARE(dry.json().value("notes").toArray(), QJsonArray({"preamp -3.2 dB not applied"}));
    QCOMPARE(changingRequests(*amp), 0);

    const cliResult r = runCliWith({"eq", "import", file, "--channel", "3"});
    QVERIFY2(r.code == kExitOk, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("\npreamp -3.2 dB not applied\n")), qPrintable(r.out));
    tuningState expected = before;
    // The expected bands come from the import's own function, with channel 3 as index 2. The test
    // therefore checks what the command does with the result, not how filters are placed on bands.
    QVERIFY(eqimport::applyToChannel(&expected.param, 2,
                                     {{4, true, 1250.0f, -5.0f, 4.0f}, {5, true, 63.5f, 3.5f, 1.25f}}));
    for (int b = 0; b < kPeqBands; ++b) {
        const paramfilter &s = expected.param.scene.outchn[2].peq[b];
        paramfilter &d = expected.param.scene.outchn[5].peq[b];
        // The tied channel takes the four values a user can set but keeps its own type, which is
        // read from the old record before the assignment replaces it.
        d = paramfilter{s.enable, s.freq, s.gain, s.q, d.type};
    }
    QVERIFY(bytesOf(amp->image()) == bytesOf(expected.param));
    // An import must not send level or crossover commands for either channel.
    for (const CommPacket &p : parameterRequestsOf(*amp))
        QCOMPARE(p.CmdCode, CmdCode_PeqBand);
}

void tst_cli_set::eqImportRefusals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("channel");
    // Whatever is wrong in the file or in the text of the channel is refused without a request;
    // only a channel number the model lacks needs the amplifier.
    QTest::addColumn<bool>("amplifierRead");
    const QByteArray good = "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\n";
    // The first filter is sound, so this row shows that one unsupported filter refuses the whole
    // file instead of being skipped.
    QTest::addRow("a shelf among the filters") << good + "Filter 2: ON LS Fc 100 Hz Gain 3 dB Q 0.7\n"
                                               << "3" << false;
    QTest::addRow("gain beyond the bands")
        << QByteArray("Filter 1: ON PK Fc 100 Hz Gain 15 dB Q 2\n") << "3" << false;
    QTest::addRow("no filters") << QByteArray("just some text\n") << "3" << false;
    QTest::addRow("sections for two channels")
        << QByteArray("Channel: L\n") + good + "Channel: R\n" + good << "3" << false;
    // The text 20.000 can mean twenty or twenty thousand, and the import refuses it rather than
    // choose.
    QTest::addRow("a number read two ways")
        << QByteArray("Filter 1: ON PK Fc 20.000 Hz Gain -3 dB Q 2\n") << "3" << false;
    QTest::addRow("channel past the model's") << good << "11" << true;
    QTest::addRow("channel that is no number") << good << "three" << false;
}

void tst_cli_set::eqImportRefusals()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, channel);
    QFETCH(bool, amplifierRead);
    auto amp = demoTunedAmp(kPidWholeImage);
    const QString file = pathIn("refused.txt");
    QVERIFY(writeRaw(file, content));
    const cliResult r = runCliWith({"eq", "import", file, "--channel", channel});
    QCOMPARE(r.code, kExitRefused);
    QVERIFY(!r.err.isEmpty());
    QCOMPARE(amp->requestCount() > 0, amplifierRead);
    QCOMPARE(changingRequests(*amp), 0);
}

// A command carries a whole record: where the amplifier holds a word no editor writes (here band 15's
// type), an edit of that band would send it back, so neither a key nor an import sends anything.
void tst_cli_set::amplifiersOwnUnsoundWordStaysThere()
{
    auto amp = demoTunedAmp(kPidWholeImage);
    tvam_param image = amp->image();
    // peq[14] of outchn[2] is what the message calls channel 3, band 15.
    image.scene.outchn[2].peq[14].type = 2.0f;
    amp->setImage(image);
    const QString file = pathIn("measured.txt");
    QVERIFY(writeRaw(file, "Filter 1: ON PK Fc 100 Hz Gain -3 dB Q 2\n"));
    // The key names the band itself; the import reaches it by writing the channel's bands. Both
    // must be stopped with the same message.
    for (const QStringList &args :
         {QStringList{"set", "ch3.band15.gain=1"}, QStringList{"eq", "import", file, "--channel", "3"}}) {
        const cliResult r = runCliWith(args);
        QCOMPARE(r.code, kExitRefused);
        QVERIFY2(r.err.contains(QStringLiteral("channel 3, band 15: type is 2, allowed 0")),
                 qPrintable(r.err));
        QCOMPARE(changingRequests(*amp), 0);
        // Compared with the image that holds the odd word, so a command that quietly repaired it
        // would fail here.
        QVERIFY(bytesOf(amp->image()) == bytesOf(image));
    }
}

// The moc include after this line supplies the meta-object code for the class, which is defined in
// this source file.
SORVANTI_TEST_GUILESS_MAIN(tst_cli_set)
#include "tst_cli_set.moc"
