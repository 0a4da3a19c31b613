// The command-line tool's files: an output that is a FIFO or standard output written to directly, a
// standard output that fails (a full disk, a closed pipe) ending in exit code 1, inputs read with a
// bound (an endless stream refused), the system's reasons in messages, the demo amplifier's state never
// lost, and user text in messages shown escaped and cut.

#include "clirig.h"
#include "failingdevice.h"
#include "presets/scenefiles.h"
#include "testimages.h"
#include "tuning/tuningjson.h"
#include "usbctrl/dspctrlservice.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr double kPauseScale = 0.001;
constexpr int kProgramWaitMs = 60000;
const QByteArray kWriteFailure = "cannot write to standard output";

QString pathIn(const QString &name)
{
    return QDir(testfixture::processFolder()).filePath(name);
}

// The system's own words for an error number, as the tool reports them in this locale.
QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct programRun {
    int code;
    QByteArray out;
    QByteArray err;
};

// The built program on the demo amplifier (its state in this process's data folder); `prepare` may
// send its standard output somewhere.
programRun runDemoProgram(const QStringList &args, const std::function<void(QProcess &)> &prepare = {})
{
    QProcess p;
    if (prepare)
        prepare(p);
    p.start(QStringLiteral(SORVANTI_CLI_PROGRAM), QStringList{QStringLiteral("--demo")} + args);
    if (!p.waitForFinished(kProgramWaitMs))
        return {-1, QByteArray(), p.errorString().toUtf8()};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

bool isTuningDocument(const QByteArray &text)
{
    tuningState state;
    std::memset(&state, 0, sizeof(state));
    QString why;
    return tuningjson::overlayText(text, &state, &why);
}

} // namespace

class tst_cli_files : public sorvantiTestCase {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void dumpFeedsFifo();
    void standardOutputNames_data();
    void standardOutputNames();
    void standardOutputFails_data();
    void standardOutputFails();
    void inputRefusals_data();
    void inputRefusals();
    void readOnlyFolder();
    void demoStateNotKept();
    void userTextEchoed_data();
    void userTextEchoed();
};

void tst_cli_files::initTestCase()
{
    dspctrlservice::setPauseScale(kPauseScale);
}

void tst_cli_files::cleanup()
{
    failingdevice::healAll();
}

void tst_cli_files::dumpFeedsFifo()
{
#ifdef Q_OS_WIN
    QSKIP("no FIFOs here");
#else
    auto amp = demoTunedAmp(kPidWholeImage);
    const QString fifo = pathIn(QStringLiteral("tuning.fifo"));
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A reader of our own on the other end; what it reads goes to a file, so nothing waits on us.
    const QString received = pathIn(QStringLiteral("received.json"));
    QProcess reader;
    reader.setStandardOutputFile(received);
    reader.start(QStringLiteral("cat"), {fifo});
    QVERIFY(reader.waitForStarted());

    const cliResult r = runCliWith({QStringLiteral("dump"), QStringLiteral("-o"), fifo});
    QVERIFY2(r.code == kExitOk, qPrintable(r.err));
    QVERIFY(reader.waitForFinished(kProgramWaitMs));
    const QByteArray text = readRaw(received);
    QVERIFY(isTuningDocument(text));
    QCOMPARE(text, tuningjson::toText(tuningState{amp->image(), amp->w5Param()}));
    // Still the FIFO: no rename put a file in its place.
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
#endif
}

void tst_cli_files::standardOutputNames_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("bytes"); // 0: a tuning document
    QTest::addRow("dump -o -") << QStringList{"dump", "-o", "-"} << 0;
    QTest::addRow("dump -o /dev/stdout") << QStringList{"dump", "-o", "/dev/stdout"} << 0;
    QTest::addRow("raw dump -o /dev/stdout")
        << QStringList{"dump", "--raw", "-o", "/dev/stdout"} << kParamBytes;
    QTest::addRow("backup to -") << QStringList{"backup", "-"} << scenefiles::kAllScenesFileBytes;
    QTest::addRow("preset save to /dev/fd/1")
        << QStringList{"preset", "save", "1", "/dev/fd/1"} << scenefiles::kSceneFileBytes;
}

void tst_cli_files::standardOutputNames()
{
#ifdef Q_OS_WIN
    QSKIP("no /dev here");
#endif
    QFETCH(QStringList, args);
    QFETCH(int, bytes);
    // The program sends its own descriptor 1 elsewhere while it works: these names must still reach the
    // caller's standard output (a pipe here), and nothing else may.
    const programRun r = runDemoProgram(args);
    QVERIFY2(r.code == kExitOk, r.err.constData());
    if (bytes == 0)
        QVERIFY(isTuningDocument(r.out));
    else
        QCOMPARE(r.out.size(), bytes);
    QVERIFY(!QFileInfo::exists(QStringLiteral("-")));
}

void tst_cli_files::standardOutputFails_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("full"); // /dev/full, or a pipe whose reader has gone
    QTest::addRow("dump on a full disk") << QStringList{"dump"} << true;
    QTest::addRow("JSON info on a full disk") << QStringList{"--json", "info"} << true;
    QTest::addRow("raw dump on a full disk") << QStringList{"dump", "--raw"} << true;
    QTest::addRow("backup to - on a full disk") << QStringList{"backup", "-"} << true;
    // The dump is larger than a pipe holds, so the writer meets the closed end.
    QTest::addRow("dump into a closed pipe") << QStringList{"dump"} << false;
}

void tst_cli_files::standardOutputFails()
{
#ifdef Q_OS_WIN
    QSKIP("no /dev/full here");
#endif
    QFETCH(QStringList, args);
    QFETCH(bool, full);
    if (full && !QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full on this system");
    QProcess p;
    if (full) {
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(SORVANTI_CLI_PROGRAM), QStringList{QStringLiteral("--demo")} + args);
    } else {
        // A reader that takes one byte and goes; the shell tells how the tool ended.
        p.start(QStringLiteral("sh"),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("(\"$0\" --demo \"$@\"; echo \"exit $?\" >&2) | "
                                           "head -c 1 > /dev/null"),
                            QStringLiteral(SORVANTI_CLI_PROGRAM)} +
                    args);
    }
    QVERIFY(p.waitForFinished(kProgramWaitMs));
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    if (full)
        QVERIFY2(p.exitCode() == kExitFailed, err.constData());
    else
        QVERIFY2(err.contains(QByteArray("exit ") + QByteArray::number(kExitFailed)), err.constData());
    QVERIFY2(err.contains(kWriteFailure) || err.contains("cannot write standard output"), err.constData());
    QVERIFY2(err.contains(systemWords(full ? ENOSPC : EPIPE).toLocal8Bit()), err.constData());
}

void tst_cli_files::inputRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    const QString missing = systemWords(ENOENT);
    const QString endless = QStringLiteral("/dev/zero");
    const QString image = pathIn(QStringLiteral("image.bin"));
    QTest::addRow("restore of a missing file") << QStringList{"restore", "/nonexistent/all.amx"} << missing;
    QTest::addRow("preset load of a missing file")
        << QStringList{"preset", "load", "/nonexistent/a.amp", "2"} << missing;
    QTest::addRow("apply of a missing file") << QStringList{"apply", "/nonexistent/tuning.json"} << missing;
    QTest::addRow("eq import of a missing file")
        << QStringList{"eq", "import", "/nonexistent/filters.txt", "--channel", "1"} << missing;
    QTest::addRow("apply of a folder")
        << QStringList{"apply", testfixture::processFolder()} << systemWords(EISDIR);
    // Each stops one byte past its bound, and says so.
    QTest::addRow("eq import of an endless stream") << QStringList{"eq", "import", endless, "--channel", "1"}
                                                    << QStringLiteral("more than 1048576 bytes");
    QTest::addRow("apply of an endless stream")
        << QStringList{"apply", endless} << QStringLiteral("more than 16777216 bytes");
    QTest::addRow("restore of an endless stream")
        << QStringList{"restore", endless} << QStringLiteral("more than 119180 bytes");
    QTest::addRow("preset load of an endless stream")
        << QStringList{"preset", "load", endless, "2"} << QStringLiteral("more than 11908 bytes");
    // A scene file is its exact size: a whole image is no single-scene file here.
    QTest::addRow("preset load of a whole image")
        << QStringList{"preset", "load", image, "2"} << QStringLiteral("more than 11908 bytes");
    QTest::addRow("restore of a single-scene file")
        << QStringList{"restore", pathIn("scene.amp")} << QStringLiteral("holds 11908 bytes");
}

void tst_cli_files::inputRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    if (args.contains(QStringLiteral("/dev/zero")) && !QFileInfo::exists(QStringLiteral("/dev/zero")))
        QSKIP("no /dev/zero on this system");
    QVERIFY(writeRaw(pathIn(QStringLiteral("image.bin")), QByteArray(kParamBytes, '\0')));
    QVERIFY(writeRaw(pathIn(QStringLiteral("scene.amp")), QByteArray(scenefiles::kSceneFileBytes, '\0')));
    auto amp = demoTunedAmp(kPidWholeImage);
    const cliResult r = runCliWith(args);
    QCOMPARE(r.code, kExitRefused);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QCOMPARE(amp->requestCount(), 0);
}

void tst_cli_files::readOnlyFolder()
{
#ifdef Q_OS_WIN
    QSKIP("folder permissions differ here");
#else
    if (::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    auto amp = demoTunedAmp(kPidWholeImage);
    const QString folder = pathIn(QStringLiteral("read-only"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString denied = systemWords(EACCES);

    const cliResult backup = runCliWith({QStringLiteral("backup"), QDir(folder).filePath("all.amx")});
    QCOMPARE(backup.code, kExitFailed);
    QVERIFY2(backup.err.contains(denied), qPrintable(backup.err));
    // The demo amplifier's folder: never "busy" for a folder nobody may write.
    cliEnvironment env = testCliEnvironment();
    env.demoFolder = folder;
    const cliResult demo = runCliWith({QStringLiteral("--demo"), QStringLiteral("info")}, env);
    QCOMPARE(demo.code, kExitFailed);
    QVERIFY2(demo.err.contains(denied) && !demo.err.contains(QStringLiteral("busy")), qPrintable(demo.err));
    env.demoFolder = QDir(folder).filePath(QStringLiteral("demo"));
    const cliResult inside = runCliWith({QStringLiteral("--demo"), QStringLiteral("info")}, env);
    QCOMPARE(inside.code, kExitFailed);
    QVERIFY2(inside.err.contains(denied), qPrintable(inside.err));
    QVERIFY(QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
#endif
}

void tst_cli_files::demoStateNotKept()
{
    const cliEnvironment env = testCliEnvironment();
    const QString state = QDir(env.demoFolder).filePath(QStringLiteral("demo-amplifier.dat"));
    QFile::remove(state);
    QCOMPARE(
        runCliWith({QStringLiteral("--demo"), QStringLiteral("set"), QStringLiteral("ch1.level=-3")}).code,
        kExitOk);
    const QByteArray kept = readRaw(state);
    QVERIFY(!kept.isEmpty());

    // The state file's write fails half-way: the edit reached the amplifier, but the next call would
    // not find it, so the call fails, and the old state stays whole.
    qint64 passed = 0;
    failingdevice::failWritesOf(state, kept.size() / 2, &passed);
    const cliResult lost = runCliWith({QStringLiteral("--json"), QStringLiteral("--demo"),
                                       QStringLiteral("set"), QStringLiteral("ch1.level=-7")});
    QCOMPARE(lost.code, kExitFailed);
    QVERIFY(passed > 0);
    QCOMPARE(lost.json().value(QStringLiteral("ok")).toBool(true), false);
    QVERIFY2(
        lost.json().value(QStringLiteral("error")).toString().contains(QStringLiteral("could not be kept")),
        qPrintable(lost.out));
    QVERIFY(readRaw(state) == kept);
    // A call that changes nothing has nothing to keep.
    passed = 0;
    QCOMPARE(runCliWith({QStringLiteral("--demo"), QStringLiteral("info")}).code, kExitOk);
    QCOMPARE(passed, 0);
}

void tst_cli_files::userTextEchoed_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("shown");
    const QString longName = QString(200, QLatin1Char('a'));
    QTest::addRow("a command with an escape sequence")
        << QStringList{QStringLiteral("re\x1b[2Jset")} << QStringLiteral("'re\\x1b[2Jset'");
    QTest::addRow("a key with a line break")
        << QStringList{QStringLiteral("set"), QStringLiteral("ch1.lev\nel=-3")}
        << QStringLiteral("ch1.lev\\nel");
    QTest::addRow("a value with a tab")
        << QStringList{QStringLiteral("set"), QStringLiteral("ch1.level=-3\t5")}
        << QStringLiteral("'-3\\t5'");
    QTest::addRow("a long file name")
        << QStringList{QStringLiteral("restore"), QStringLiteral("/nonexistent/") + longName}
        << QStringLiteral("/nonexistent/") + QString(80 - 13, QLatin1Char('a')) + QChar(0x2026);
    QTest::addRow("a channel with a bell")
        << QStringList{QStringLiteral("eq"), QStringLiteral("import"), QStringLiteral("f.txt"),
                       QStringLiteral("--channel"), QStringLiteral("1\a")}
        << QStringLiteral("'1\\x07'");
    QTest::addRow("an option that reorders text")
        << QStringList{QStringLiteral("--\u202etxt.exe"), QStringLiteral("info")}
        << QStringLiteral("--\\u{202e}txt.exe");
}

void tst_cli_files::userTextEchoed()
{
    QFETCH(QStringList, args);
    QFETCH(QString, shown);
    auto amp = demoTunedAmp(kPidWholeImage);
    const cliResult r = runCliWith(args);
    QCOMPARE(r.code, kExitRefused);
    QVERIFY2(r.err.contains(shown), qPrintable(r.err));
    // Nothing of the user's text reaches the terminal raw: one line per message, no control characters.
    for (const QChar c : r.err)
        QVERIFY2(c == QLatin1Char('\n') || c.category() != QChar::Other_Control, qPrintable(r.err));
    QVERIFY(!r.err.contains(QChar(0x202E)));
}

SORVANTI_TEST_GUILESS_MAIN(tst_cli_files)
#include "tst_cli_files.moc"
