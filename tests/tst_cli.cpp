// The command-line tool end to end against the virtual amplifier, in-process through runCli() (the
// program's own entry calls nothing else), for both product ids: what info reports, a tuning dumped and
// applied back, the console's guard, the refusals that send nothing, and, through the built program
// itself, the demo amplifier that keeps its state between calls and an output that stays pure JSON.

#include "clirig.h"
#include "singleinstance.h"
#include "storage/instancelock.h"
#include "testimages.h"
#include "tuning/tuningjson.h"
#include "usbctrl/dspctrlservice.h"
#include "usbctrl/tuningengine.h"

#include <QJsonArray>
#include <QProcess>
#include <QtTest>

namespace {

constexpr uint32_t kTenChannels = 0x6A00A331;   // served, ten slots, every source
constexpr uint32_t kEightChannels = 0x4800A331; // served, six slots, aux in place of the low-level source
// The refused model: modelNotServed expects info to answer for it while set and preset recall
// fail.
constexpr uint32_t kNotServed = 0x22EDAA01;
// Handed to dspctrlservice::setPauseScale before the first test, so the in-process runs wait a
// thousandth of the usual pauses.
constexpr double kPauseScale = 0.001;
// Upper limit for one run of the built program, in milliseconds: one minute.
constexpr int kProgramWaitMs = 60000;

// Names a file in the folder this test process shares, so a file outlives the test function or
// data row that wrote it. Each test uses its own name, and a row that reuses a name writes the
// file again before reading it.
QString pathIn(const char *name)
{
    return QDir(testfixture::processFolder()).filePath(QLatin1String(name));
}

// Builds the expected value as a QJsonArray, so one QCOMPARE checks length, order and values
// together.
QJsonArray numbers(std::initializer_list<int> list)
{
    QJsonArray a;
    for (int n : list)
        a.append(n);
    return a;
}

// Result of one run of the built program. A code of -1 means it did not end normally: if it failed
// to start or ran out of time, err holds QProcess's own message, and after a crash it holds what
// the program had printed.
struct programRun {
    int code;
    QByteArray out;
    QByteArray err;
};

// The built program, with this process's HOME and data folders (the fixture's, not the user's).
programRun runProgram(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(SORVANTI_CLI_PROGRAM), args);
    // waitForFinished() returns false for a program that could not start as well as for one that
    // is too slow, so both end here. A program still running is killed when p is destroyed on
    // return.
    if (!p.waitForFinished(kProgramWaitMs))
        return {-1, QByteArray(), p.errorString().toUtf8()};
    // exitCode() means something only after a normal exit, so a crash is turned into -1 instead of
    // passing on a number that could look like a real exit code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

// Tests that need an amplifier make a virtual one in a local variable, so it is gone when the
// function returns; noAmplifier() relies on that. The other calls go through runCliWith() in this
// process, and demoKeepsStateBetweenCalls() alone starts the built program, because it needs
// separate processes.
class tst_cli : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void initTestCase();
    void info_data();
    void info();
    void dumpApplyRoundTrip_data();
    void dumpApplyRoundTrip();
    void applyPartialFile();
    void applyRefusals_data();
    void applyRefusals();
    void applyOtherModel();
    void rawDump();
    void consoleGuard();
    void claimKeepsConsoleOut();
    void usageRefusals_data();
    void usageRefusals();
    void noAmplifier();
    void modelNotServed();
    void demoKeepsStateBetweenCalls();
};

void tst_cli::initTestCase()
{
    // Runs once, ahead of every test. It reaches the code running in this process; the program
    // started by runProgram() is a process of its own and keeps its normal pauses.
    dspctrlservice::setPauseScale(kPauseScale);
}

// The casts in the rows are needed: QFETCH demands exactly the type the column was declared with,
// so the ids go in as int and uint. The bare string literals are stored as QString by QtTest.
void tst_cli::info_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<uint>("model");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<QString>("source");
    QTest::addRow("whole image, ten channels")
        << int(kPidWholeImage) << uint(kTenChannels) << "PRC-QE8" << 10 << 10 << "high";
    // Here the channel and slot counts differ, 8 and 6, so a report that swapped them would fail;
    // the ten-channel row, with 10 for both, could not show it.
    QTest::addRow("channel pairs, eight channels")
        << int(kPidChannelPairs) << uint(kEightChannels) << "PRC-QE7" << 8 << 6 << "high";
}

void tst_cli::info()
{
    QFETCH(int, pid);
    QFETCH(uint, model);
    QFETCH(QString, name);
    QFETCH(int, channels);
    QFETCH(int, slotCount);
    QFETCH(QString, source);
    auto amp = demoTunedAmp(uint16_t(pid), model);

    // Run with --json first, so each value can be compared by its key; the same command is
    // repeated as text below.
    const cliResult r = runCliWith({QStringLiteral("--json"), QStringLiteral("info")});
    QCOMPARE(r.code, kExitOk);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    const QJsonObject o = r.json();
    QCOMPARE(o.value("ok").toBool(), true);
    // The expected text has upper-case digits after a lower-case prefix. For 0x6A00A331, arg()
    // gives 0x6a00a331, toUpper() gives 0X6A00A331, and replace() restores the prefix. The product
    // id further down stays in lower case, padded to four digits.
    QCOMPARE(o.value("modelId").toString(),
             QStringLiteral("0x%1").arg(model, 8, 16, QLatin1Char('0')).toUpper().replace("0X", "0x"));
    QCOMPARE(o.value("model").toString(), name);
    QCOMPARE(o.value("firmware").toString(), QStringLiteral("1.2.3"));
    QCOMPARE(o.value("productId").toString(), QStringLiteral("0x%1").arg(pid, 4, 16, QLatin1Char('0')));
    QCOMPARE(o.value("channels").toInt(), channels);
    QCOMPARE(o.value("presetSlots").toInt(), slotCount);
    QCOMPARE(o.value("storedPresets").toArray(), numbers({1, 2, 4}));
    QCOMPARE(o.value("currentPreset").toInt(), 1);
    QCOMPARE(o.value("source").toString(), source);
    // info must be purely a reader: the amplifier's own record shows no request that changes
    // anything.
    QCOMPARE(changingRequests(*amp), 0);

    // As text, with the progress bar a terminal would get.
    cliEnvironment env = testCliEnvironment();
    env.progress = true;
    const cliResult text = runCliWith({QStringLiteral("info")}, env);
    QCOMPARE(text.code, kExitOk);
    QVERIFY2(text.out.contains(name) && text.out.contains(QStringLiteral("stored: 1, 2, 4")),
             qPrintable(text.out));
    // The bar is looked for on the error stream, which keeps the report on standard output clean
    // for a pipe. The leading carriage return sends the cursor back to the line's start, so the
    // bar is redrawn in place.
    QVERIFY2(text.err.contains(QStringLiteral("\rreading the amplifier [")), qPrintable(text.err));
}

void tst_cli::dumpApplyRoundTrip_data()
{
    QTest::addColumn<int>("pid");
    QTest::addRow("whole image") << int(kPidWholeImage);
    QTest::addRow("channel pairs") << int(kPidChannelPairs);
}

void tst_cli::dumpApplyRoundTrip()
{
    QFETCH(int, pid);
    auto amp = demoTunedAmp(uint16_t(pid));
    // A copy taken by value, so it still holds the starting state after setImage() and apply have
    // changed the amplifier.
    const tvam_param original = amp->image();
    const QString file = pathIn("tuning.json");

    const cliResult dumped = runCliWith({QStringLiteral("dump"), QStringLiteral("-o"), file});
    QCOMPARE(dumped.code, kExitOk);
    QVERIFY(QJsonDocument::fromJson(readRaw(file)).isObject());

    // The dump applied to the amplifier it came from changes nothing and sends nothing.
    amp->clearWireLog();
    const cliResult same = runCliWith({QStringLiteral("--json"), QStringLiteral("apply"), file});
    QCOMPARE(same.code, kExitOk);
    // Checked from both ends: the tool's own count of commands, then the requests the amplifier
    // saw. The wire log was cleared after the dump, so the second count covers this apply alone.
    QCOMPARE(same.json().value("commands").toInt(), 0);
    QCOMPARE(changingRequests(*amp), 0);
    QVERIFY(bytesOf(amp->image()) == bytesOf(original));

    // Moved away in every kind of record a command sets, it comes back byte for byte.
    tvam_param moved = original;
    moved.sys.vol_output = -3.0f;
    moved.sys.on_output = 0.0f;
    // c refers into moved, so every edit through it has to come before setImage(moved) below.
    // Index 4 is channel 5, as files and commands count from one.
    tvam_outchn &c = moved.scene.outchn[4];
    c.volOut = -17.5f;
    c.delay = 0.37f;
    c.phase = 180.0f;
    c.peq[12] = paramfilter{0.0f, 777.0f, 6.5f, 9.25f, 0.0f};
    c.hpf.enable = 7.0f;
    c.lpf.freq = 3210.0f;
    c.channelNameId = 21;
    *inLevelOf(&c, SrcHighLevel, 3) = -12.0f;
    *inEnableOf(&c, SrcHighLevel, 5) = 1.0f;
    // The changed state is put straight into the virtual amplifier, without the tool, so the apply
    // that follows has real differences to undo.
    amp->setImage(moved);
    const cliResult back = runCliWith({QStringLiteral("apply"), file});
    QCOMPARE(back.code, kExitOk);
    QVERIFY2(back.err.isEmpty(), qPrintable(back.err));
    // Comparing the whole image catches a record that was not restored and also one that apply
    // changed by the way.
    QVERIFY(bytesOf(amp->image()) == bytesOf(original));
}

// A file may name just a few fields; what it leaves out must produce no command. Two edits are
// given, so two parameter requests are expected.
void tst_cli::applyPartialFile()
{
    auto amp = demoTunedAmp(kPidWholeImage);
    const QString file = pathIn("partial.json");
    // Channel and band numbers in the file count from one: channel 3 is outchn[2] and band 9 is
    // peq[8], which is where the checks at the end look.
    QVERIFY(writeRaw(file, R"({"format": "sorvanti-tuning", "formatVersion": 1,
                              "scene": {"outchn": [{"channel": 3, "volOut": -6,
                                                    "peq": [{"band": 9, "gain": -4.5}]}]}})"));
    const cliResult r = runCliWith({QStringLiteral("apply"), file});
    QCOMPARE(r.code, kExitOk);
    const std::vector<CommPacket> sent = parameterRequestsOf(*amp);
    QCOMPARE(int(sent.size()), 2);
    // The order is part of the check: the channel's volume goes out before its equaliser band.
    QCOMPARE(sent[0].CmdCode, CmdCode_OutChnVol);
    QCOMPARE(sent[1].CmdCode, CmdCode_PeqBand);
    QCOMPARE(amp->image().scene.outchn[2].volOut, -6.0f);
    QCOMPARE(amp->image().scene.outchn[2].peq[8].gain, -4.5f);
}

// The flag splits the rows by when the refusal comes: false where the file alone is enough to
// refuse it, true where the tool first reads the amplifier.
void tst_cli::applyRefusals_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("amplifierRead"); // refused only after reading what the amplifier holds
    // An opening that is valid but unfinished: each row using it adds one section and the closing
    // brace, so the section is what gets the file refused. The first three rows spell out their
    // own text because the opening itself is what they spoil.
    const QByteArray head = R"({"format": "sorvanti-tuning", "formatVersion": 1, )";
    QTest::addRow("not JSON") << QByteArray("{\"format\": ") << false;
    QTest::addRow("another format") << QByteArray(R"({"format": "something", "formatVersion": 1})") << false;
    QTest::addRow("a newer version") << QByteArray(R"({"format": "sorvanti-tuning", "formatVersion": 2})")
                                     << false;
    QTest::addRow("unknown field") << head + R"("scene": {"outchn": [{"volume": -6}]}})" << false;
    QTest::addRow("array of the wrong length") << head + R"("sys": {"sysReserved": [1, 2]}})" << false;
    QTest::addRow("band past the last")
        << head + R"("scene": {"outchn": [{"peq": [{"band": 32, "gain": 1}]}]}})" << false;
    QTest::addRow("level above the strip's range")
        << head + R"("scene": {"outchn": [{"volOut": 3}]}})" << true;
    QTest::addRow("band gain beyond the editor")
        << head + R"("scene": {"outchn": [{"peq": [{"gain": 12.5}]}]}})" << true;
    QTest::addRow("slope past 48 dB") << head + R"("scene": {"outchn": [{"hpf": {"enable": 9}}]}})" << true;
    QTest::addRow("master above +6 dB") << head + R"("sys": {"vol_output": 7}})" << true;
    QTest::addRow("no such source") << head + R"("sys": {"inSrc": 7}})" << true;
    QTest::addRow("level that is no number") << head + R"("scene": {"outchn": [{"volOut": "nan"}]}})" << true;
    // 1208001329 is 0x4800A331 in decimal, the eight-channel model, while the test's amplifier is
    // the ten-channel one. JSON has no hexadecimal numbers, hence the decimal form.
    QTest::addRow("written for another model") << head + R"("sys": {"modelId": 1208001329}})" << true;
    QTest::addRow("reserved word the speaker command carries")
        << head + R"("scene": {"outchn": [{"channelNameExt": 7}]}})" << true;
    QTest::addRow("reserved word of the sub record") << head + R"("w5": {"reserved4": [1, 0, 0]}})" << true;
}

void tst_cli::applyRefusals()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, amplifierRead);
    auto amp = demoTunedAmp(kPidWholeImage);
    const tvam_param before = amp->image();
    const QString file = pathIn("refused.json");
    QVERIFY(writeRaw(file, content));
    const cliResult r = runCliWith({QStringLiteral("apply"), file});
    QCOMPARE(r.code, kExitRefused);
    QVERIFY(!r.err.isEmpty());
    // Holds in both directions: a row marked false must cause no request at all, not even a read,
    // and a row marked true must cause at least one.
    QCOMPARE(amp->requestCount() > 0, amplifierRead);
    // Even when the amplifier has been read, the refusal must come before the first change, so a
    // file is not left half applied.
    QCOMPARE(changingRequests(*amp), 0);
    QVERIFY(bytesOf(amp->image()) == bytesOf(before));
}

// A tuning of another model is refused, naming both models, unless the script says it means it.
void tst_cli::applyOtherModel()
{
    auto amp = demoTunedAmp(kPidWholeImage);
    const QString file = pathIn("other.json");
    QVERIFY(writeRaw(file, R"({"format": "sorvanti-tuning", "formatVersion": 1,
                              "sys": {"modelId": 1208001329},
                              "scene": {"outchn": [{"channel": 3, "volOut": -6}]}})"));
    const cliResult refused = runCliWith({QStringLiteral("apply"), file});
    QCOMPARE(refused.code, kExitRefused);
    // The message has to give the script's author everything needed to decide: the file's model,
    // the amplifier's model and the option that overrides the refusal.
    QVERIFY2(refused.err.contains(QStringLiteral("0x4800A331")) &&
                 refused.err.contains(QStringLiteral("0x6A00A331")) &&
                 refused.err.contains(QStringLiteral("--other-model")),
             qPrintable(refused.err));
    QCOMPARE(changingRequests(*amp), 0);

    const cliResult taken = runCliWith({QStringLiteral("apply"), file, QStringLiteral("--other-model")});
    QCOMPARE(taken.code, kExitOk);
    // One request, for the volume: the model id in the file is not sent as a change, and the last
    // check confirms the amplifier keeps its own id.
    QCOMPARE(int(parameterRequestsOf(*amp).size()), 1);
    QCOMPARE(amp->image().scene.outchn[2].volOut, -6.0f);
    QCOMPARE(amp->image().sys.modelId, 0x6A00A331u);
}

void tst_cli::rawDump()
{
    auto amp = demoTunedAmp(kPidWholeImage);
    const QByteArray image = bytesOf(amp->image());
    const QString file = pathIn("image.bin");
    QCOMPARE(runCliWith({QStringLiteral("dump"), QStringLiteral("--raw"), QStringLiteral("-o"), file}).code,
             kExitOk);
    QVERIFY(readRaw(file) == image);
    // Without -o the bytes go to the environment's binary output, which the test rig collects in
    // piped.binary; they must equal the image exactly.
    const cliResult piped = runCliWith({QStringLiteral("dump"), QStringLiteral("--raw")});
    QCOMPARE(piped.code, kExitOk);
    QVERIFY(piped.binary == image);

    // Binary bytes never go to a terminal, nor into a JSON document.
    amp->clearWireLog();
    cliEnvironment terminal = testCliEnvironment();
    terminal.binaryOutIsTerminal = true;
    QCOMPARE(runCliWith({QStringLiteral("dump"), QStringLiteral("--raw")}, terminal).code, kExitRefused);
    QCOMPARE(runCliWith({QStringLiteral("--json"), QStringLiteral("dump"), QStringLiteral("--raw")}).code,
             kExitRefused);
    // Both refusals must come before the amplifier is contacted. The log had to be cleared first,
    // since the two successful dumps above did talk to it.
    QCOMPARE(amp->requestCount(), 0);
}

void tst_cli::consoleGuard()
{
    auto amp = demoTunedAmp(kPidWholeImage);
    // The guard and the tool must be given the same key and lock path, or they would not notice
    // each other; one env serves the whole test for that reason.
    const cliEnvironment env = testCliEnvironment();
    {
        // Stands in for a running console until the inner block ends. isRunning() being false
        // means no other holder was found, so this object is now the holder.
        instanceGuard console(env.guardKey, env.guardLockPath);
        QVERIFY(!console.isRunning());
        for (const QStringList &args : {QStringList{QStringLiteral("info")},
                                        QStringList{QStringLiteral("set"), QStringLiteral("ch1.level=-3")}}) {
            const cliResult r = runCliWith(args, env);
            QCOMPARE(r.code, kExitConsole);
            QVERIFY2(r.err.contains(QStringLiteral("the console is using the amplifier; close it first")),
                     qPrintable(r.err));
        }
        const cliResult json = runCliWith({QStringLiteral("--json"), QStringLiteral("info")}, env);
        QCOMPARE(json.code, kExitConsole);
        QCOMPARE(json.json().value("exitCode").toInt(), kExitConsole);
        // Counted after the three refused calls: the guard is checked before anything is sent,
        // even for a command that merely reads.
        QCOMPARE(amp->requestCount(), 0);
    }
    // The same command with the same environment succeeds once the guard is destroyed, so it was
    // the guard that turned the earlier calls away.
    QCOMPARE(runCliWith({QStringLiteral("info")}, env).code, kExitOk);
}

// The reverse of consoleGuard(): here the tool's claim comes first and a console starting
// meanwhile must see it as taken.
void tst_cli::claimKeepsConsoleOut()
{
    const cliEnvironment env = testCliEnvironment();
    {
        amplifierClaim claim(env.guardKey, env.guardLockPath);
        QVERIFY(!claim.consoleHolds());
        instanceGuard console(env.guardKey, env.guardLockPath);
        QVERIFY(console.isRunning());
    }
    // Both objects of the inner block are destroyed by now, so a new console finds the place free;
    // a claim that outlived its object would fail here.
    instanceGuard console(env.guardKey, env.guardLockPath);
    QVERIFY(!console.isRunning());
}

void tst_cli::usageRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addRow("no command") << QStringList();
    QTest::addRow("unknown command") << QStringList{"reboot"};
    QTest::addRow("unknown option") << QStringList{"--force", "info"};
    QTest::addRow("option without its value") << QStringList{"dump", "-o"};
    QTest::addRow("info with arguments") << QStringList{"info", "now"};
    QTest::addRow("preset without an operation") << QStringList{"preset"};
    QTest::addRow("preset recall without a number") << QStringList{"preset", "recall"};
    QTest::addRow("preset delete") << QStringList{"preset", "delete", "2"};
    QTest::addRow("set without edits") << QStringList{"set"};
    QTest::addRow("apply without a file") << QStringList{"apply"};
    // A missing file counts as a refusal, not as a failed run, and is noticed before the amplifier
    // is contacted.
    QTest::addRow("apply of a missing file") << QStringList{"apply", "/nonexistent/tuning.json"};
    QTest::addRow("eq import without a channel") << QStringList{"eq", "import", "filters.txt"};
    // Channels count from one on the command line, so 0 is outside the range.
    QTest::addRow("eq import to channel 0") << QStringList{"eq", "import", "filters.txt", "--channel", "0"};
    QTest::addRow("eq export") << QStringList{"eq", "export", "filters.txt", "--channel", "1"};
    QTest::addRow("restore of a missing file") << QStringList{"restore", "/nonexistent/all.amx"};
}

void tst_cli::usageRefusals()
{
    QFETCH(QStringList, args);
    auto amp = demoTunedAmp(kPidWholeImage);
    const cliResult r = runCliWith(args);
    QCOMPARE(r.code, kExitRefused);
    QVERIFY(!r.err.isEmpty());
    QCOMPARE(amp->requestCount(), 0);
    // The same refusal as one JSON document.
    const cliResult json = runCliWith(QStringList{QStringLiteral("--json")} + args);
    QCOMPARE(json.code, kExitRefused);
    // The default given to toBool() is the opposite of what is expected, so a document without the
    // key fails the check instead of passing as false.
    QCOMPARE(json.json().value("ok").toBool(true), false);
    // With --json the refusal is reported in the document, so the error stream stays empty;
    // without it the message goes there.
    QVERIFY(json.err.isEmpty());
}

// No virtual amplifier is created. The command itself is correct, so the code is kExitFailed
// rather than the kExitRefused given for wrong usage.
void tst_cli::noAmplifier()
{
    const cliResult r = runCliWith({QStringLiteral("info")});
    QCOMPARE(r.code, kExitFailed);
    QVERIFY2(r.err.contains(QStringLiteral("no amplifier found")), qPrintable(r.err));
}

// An amplifier of a model that is not served can still be identified, but commands that would
// change it fail without sending a changing request.
void tst_cli::modelNotServed()
{
    auto amp = demoTunedAmp(kPidWholeImage, kNotServed);
    const cliResult info = runCliWith({QStringLiteral("--json"), QStringLiteral("info")});
    QCOMPARE(info.code, kExitOk);
    QCOMPARE(info.json().value("served").toBool(true), false);
    for (const QStringList &args :
         {QStringList{"set", "ch1.level=-3"}, QStringList{"preset", "recall", "2"}}) {
        const cliResult r = runCliWith(args);
        QCOMPARE(r.code, kExitFailed);
        QVERIFY2(r.err.contains(QStringLiteral("does not serve")), qPrintable(r.err));
    }
    QCOMPARE(changingRequests(*amp), 0);
}

void tst_cli::demoKeepsStateBetweenCalls()
{
    // Each runProgram() call is a new process, so the dump below can show these values only if the
    // first call saved them. ch1.level ends up in outchn[0].volOut and ch2.band4.gain in
    // outchn[1].peq[3].gain.
    const programRun set = runProgram({QStringLiteral("--demo"), QStringLiteral("set"),
                                       QStringLiteral("ch1.level=-3.5"), QStringLiteral("ch2.band4.gain=2")});
    QVERIFY2(set.code == kExitOk, set.err.constData());
    const programRun dump =
        runProgram({QStringLiteral("--demo"), QStringLiteral("--json"), QStringLiteral("dump")});
    QCOMPARE(dump.code, kExitOk);
    // Nothing but the document on standard output, though the device library prints as it opens a device.
    QJsonParseError error;
    // The whole of standard output is parsed, so one stray line before or after the document would
    // give a parse error.
    const QJsonDocument doc = QJsonDocument::fromJson(dump.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    tuningState held;
    // Cleared before the overlay so that the values compared below come from the dump and not from
    // uninitialised memory.
    std::memset(&held, 0, sizeof(held));
    QString why;
    QVERIFY2(tuningjson::overlay(doc.object(), &held, &why), qPrintable(why));
    QCOMPARE(held.param.scene.outchn[0].volOut, -3.5f);
    QCOMPARE(held.param.scene.outchn[1].peq[3].gain, 2.0f);

    const programRun refused = runProgram({QStringLiteral("--demo"), QStringLiteral("--json"),
                                           QStringLiteral("set"), QStringLiteral("ch1.level=9")});
    QCOMPARE(refused.code, kExitRefused);
    // The code inside the document must match the code the process exits with, so a script can use
    // either.
    QCOMPARE(QJsonDocument::fromJson(refused.out).object().value("exitCode").toInt(), kExitRefused);

    // A damaged state file is never written over: the call says so and fails, and the file stays
    // until the user deletes it; then the demo amplifier starts afresh.
    const QString state =
        QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("VEKT/AMP/demo-amplifier.dat"));
    // Must come before the write: if the program kept its state elsewhere, writeRaw() would simply
    // create an unrelated file and the damage would go unnoticed by the program.
    QVERIFY2(QFile::exists(state), qPrintable(state));
    QVERIFY(writeRaw(state, QByteArray("damaged")));
    const programRun damaged =
        runProgram({QStringLiteral("--demo"), QStringLiteral("set"), QStringLiteral("ch1.level=-1")});
    QCOMPARE(damaged.code, kExitFailed);
    QVERIFY2(damaged.err.contains("is damaged") && damaged.err.contains("delete it"),
             damaged.err.constData());
    QCOMPARE(readRaw(state), QByteArray("damaged"));
    // Does what the error message asks of the user, so the next call finds no state file.
    QVERIFY(QFile::remove(state));
    const programRun fresh =
        runProgram({QStringLiteral("--demo"), QStringLiteral("--json"), QStringLiteral("dump")});
    QCOMPARE(fresh.code, kExitOk);
    QVERIFY(tuningjson::overlay(QJsonDocument::fromJson(fresh.out).object(), &held, &why));
    // -9.5 is the demo amplifier's starting level. It differs from the -3.5 saved earlier and from
    // the -1 of the failed call, so neither has survived.
    QCOMPARE(held.param.scene.outchn[0].volOut, -9.5f);
}

SORVANTI_TEST_GUILESS_MAIN(tst_cli)
#include "tst_cli.moc"
