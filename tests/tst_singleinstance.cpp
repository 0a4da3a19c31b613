#include "aboutform.h"
#include "ampform.h"
#include "channels/outchn_delay.h"
#include "channels/outchn_router.h"
#include "console.h"
#include "consoleresources.h"
#include "dialogs.h"
#include "firmware/upgrade_firmware.h"
#include "menuindex.h"
#include "scenes/mscenesmanager.h"
#include "singleinstance.h"
#include "storage/programfolder.h"
#include "testfixture.h"
#include "usbctrl/dspctrlservice.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <unistd.h>
#endif

// The guard is about processes, so most tests start copies of this very binary.
// --hold-guard <key>: runs as the program does; a second copy returns at once, a first one says "ready"
// and keeps running until its input ends or it is killed.
// --send <key> <hex of UTF-8>: delivers one message as a second copy.
// --run-console <how>: the real console on a virtual amplifier, left the way <how> names once it has
// synchronised; then it prints one line saying what is left of it. An <how> that begins with "edited"
// runs a channel-pair amplifier and changes the scene on the screen, so the close command asks first;
// "edited-wait" then says "ready" and waits for a signal from outside.
// --hold-guard-while <key> <program> [arguments]: holds the guard under <key> while <program> runs (the
// install test runs the installed console's self-test so), and returns the program's exit code; 90 when
// the guard was not ours to take, 91 when the program did not end by itself, 92 when the guard was no
// longer whole afterwards. It needs no display, so it makes no more of an application than the guard.
// Without arguments it runs the tests, with its own application object as the first copy under its own key.

namespace {

const char *const kHoldGuard = "--hold-guard";
const char *const kSend = "--send";
const char *const kRunConsole = "--run-console";
const char *const kHoldGuardWhile = "--hold-guard-while";
constexpr int kGuardTaken = 90;
constexpr int kProgramHung = 91;
constexpr int kGuardDisturbed = 92;
constexpr int kProgramTimeoutMs = 120000;
const char *const kReady = "ready";
const char *const kLeftReport = "left:";
constexpr int kSendDelivered = 0;
constexpr int kSendFailed = 1;
constexpr int kChildTimeoutMs = 30000;
constexpr int kSignalTimeoutMs = 10000;

// Unique per test process, so parallel suites never meet.
QString testKey(const char *role)
{
    return QStringLiteral("sorvanti-test-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QLatin1String(role));
}

// What the parent sees of a copy whose main() returned `code`: Unix keeps the low byte of the status.
int observedExitCode(int code)
{
#ifdef Q_OS_WIN
    return code;
#else
    return code & 0xFF;
#endif
}

int holdGuard(int &argc, char **argv, const QString &key)
{
    SingleInstance app(argc, argv, key);
    if (app.isRunning())
        return kSecondInstanceExitCode;
#ifdef Q_OS_UNIX
    // The end of the input is the parent's way to stop a first copy cleanly: a killed one would leave
    // its segment in the system after the test.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
#endif
    std::printf("%s\n", kReady);
    std::fflush(stdout);
    return app.exec();
}

int holdGuardWhile(int &argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    instanceGuard guard(args.at(2));
    if (guard.isRunning() || !guard.server())
        return kGuardTaken;
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(args.at(3), args.mid(4));
    if (!program.waitForFinished(kProgramTimeoutMs)) {
        program.kill();
        program.waitForFinished(kProgramTimeoutMs);
        return kProgramHung;
    }
    // The program ran beside a console that holds the guard: the console's lock and its server must
    // still be there, untouched.
    QLocalSocket probe;
    probe.connectToServer(guard.key());
    const bool answers = probe.waitForConnected(kLocalSocketTimeoutMs);
    probe.abort();
    if (!QFile::exists(guard.lockFilePath()) || !answers)
        return kGuardDisturbed;
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : kProgramHung;
}

int sendOnce(int &argc, char **argv, const QString &key, const QByteArray &hex)
{
    SingleInstance app(argc, argv, key);
    const QByteArray utf8 = QByteArray::fromHex(hex);
    return app.sendMessage(QString::fromUtf8(utf8.constData(), utf8.size())) ? kSendDelivered : kSendFailed;
}

// The virtual bus, counting the handles the console opens and closes.
int g_opened = 0;
int g_closed = 0;

hid_device *countingOpen(unsigned short vendorId, unsigned short productId, const wchar_t *serial)
{
    hid_device *dev = sim::VirtualHidBus::seam()->hid_open(vendorId, productId, serial);
    g_opened += dev ? 1 : 0;
    return dev;
}

void countingClose(hid_device *dev)
{
    ++g_closed;
    sim::VirtualHidBus::seam()->hid_close(dev);
}

// The ways a console is left: its close command (the top bar's close button), also with every
// secondary window open, the window manager's close, and an event loop ended from outside (a session
// that ends).
void leaveConsole(ampform *window, const QByteArray &how)
{
    if (how.startsWith("edited")) {
        // A change on the screen the amplifier's scene buffer does not hold: the close command asks.
        liveParam()->scene.outchn[0].volOut -= 1.0f;
        if (how.endsWith("-wait")) {
            std::printf("%s\n", kReady);
            std::fflush(stdout);
            return;
        }
    }
    if (how == "windows-open") {
        // The firmware window and the about dialog become the main window's children once shown.
        for (int command : {menuindex::CmdScene, menuindex::CmdRouter, menuindex::CmdDelay,
                            menuindex::CmdUpgrade, menuindex::CmdAbout})
            window->slot_indexSelected(command, QString());
    }
    if (how == "close-command" || how == "windows-open" || how == "edited-close-command")
        window->topBar()->onclicked_slot_win(menuindex::WinClose, QString());
    else if (how == "window-manager")
        window->windowHandle()->close();
    else
        QCoreApplication::quit();
}

int runConsoleAndLeave(int &argc, char **argv, const QByteArray &how)
{
    testfixture::prepareProcess(argv[0]);
    SingleInstance app(argc, argv, testKey("console"));
    static hidseam counting = *sim::VirtualHidBus::seam();
    counting.hid_open = countingOpen;
    counting.hid_close = countingClose;
    setHidSeam(&counting);
    sim::VirtualAmp amp(how.startsWith("edited") ? kPidChannelPairs : kPidWholeImage, 0x6A00A331, 0x00010203,
                        true);
    initConsoleResources();
    // A question nobody answers takes its default answer instead of waiting for ever; it is counted.
    dialogs::setScripted(true);

    ampform *window = ampform::instance();
    const QList<QPointer<QObject>> parts = {window,
                                            window->routerWindow(),
                                            window->delayWindow(),
                                            window->firmwareWindow(),
                                            window->sceneManager(),
                                            window->aboutDialog(),
                                            window->topBar(),
                                            window->service(),
                                            window->service()->usbApi()};
    QTimer synchronised;
    QObject::connect(&synchronised, &QTimer::timeout, [&] {
        if (!window->topBar()->isSynchronised())
            return;
        synchronised.stop();
        leaveConsole(window, how);
    });
    synchronised.start(menuindex::kTickMs);
    const int code = runConsole(app);

    const int alive = int(
        std::count_if(parts.begin(), parts.end(), [](const QPointer<QObject> &p) { return !p.isNull(); }));
    // q7.dat counts when it holds the image the console held last.
    QFile q7(programFilePath(QStringLiteral("q7.dat")));
    const QByteArray image(reinterpret_cast<const char *>(liveParam()), sizeof(tvam_param));
    const bool saved = q7.open(QIODevice::ReadOnly) && q7.readAll() == image;
    std::printf("%s code=%d alive=%d opened=%d closed=%d exits=%d service=%d q7=%d asked=%d\n", kLeftReport,
                code, alive, g_opened, g_closed, sim::VirtualHidBus::instance().exitCount(),
                dspctrl() ? 1 : 0, saved ? 1 : 0, int(dialogs::shown().size()));
    std::fflush(stdout);
    return code;
}

// "key=value" pairs of the child's report line; empty when it printed none.
QMap<QString, int> leftReport(const QByteArray &output)
{
    QMap<QString, int> report;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.startsWith(kLeftReport))
            continue;
        for (const QByteArray &pair : line.mid(int(qstrlen(kLeftReport))).simplified().split(' ')) {
            const QList<QByteArray> kv = pair.split('=');
            if (kv.size() == 2)
                report.insert(QString::fromLatin1(kv[0]), kv[1].toInt());
        }
    }
    return report;
}

// Collects the debug lines while it lives, passing everything on to QtTest's own handler.
class lineCollector {
public:
    lineCollector()
    {
        s_active = this;
        m_previous = qInstallMessageHandler(&lineCollector::handle);
    }
    ~lineCollector()
    {
        qInstallMessageHandler(m_previous);
        s_active = nullptr;
    }
    lineCollector(const lineCollector &) = delete;
    lineCollector &operator=(const lineCollector &) = delete;

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_active && type == QtDebugMsg)
            s_active->lines.append(message);
        if (s_active && s_active->m_previous)
            s_active->m_previous(type, context, message);
    }

    static lineCollector *s_active;
    QtMessageHandler m_previous = nullptr;
};

lineCollector *lineCollector::s_active = nullptr;

SingleInstance *application()
{
    return qobject_cast<SingleInstance *>(QCoreApplication::instance());
}

} // namespace

class tst_singleinstance : public sorvantiTestCase {
    Q_OBJECT
    void cleanupTest() override;

private slots:
    void initTestCase();

    void centredPosition_data();
    void centredPosition();
    void secondProcessEndsWhileFirstRuns();
    void killedFirstCopyIsTakenOver();
    void messageRoundTrip_data();
    void messageRoundTrip();
    void silentConnectionIsDropped();
    void unusableLockFallsBackToSegment();
    void leavingReleasesEverything_data();
    void leavingReleasesEverything();

private:
    QProcess *startChild(const QStringList &arguments);
    static bool waitReady(QProcess *child);
    static bool finishesWith(QProcess *child, int exitCode);

    QTemporaryDir m_dir;
    QList<QProcess *> m_children;
};

void tst_singleinstance::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(application());
}

void tst_singleinstance::cleanupTest()
{
    for (QProcess *child : qAsConst(m_children)) {
#ifdef Q_OS_UNIX
        child->closeWriteChannel();
        child->waitForFinished(kChildTimeoutMs);
#endif
        if (child->state() != QProcess::NotRunning) {
            child->kill();
            child->waitForFinished(kChildTimeoutMs);
        }
        delete child;
    }
    m_children.clear();
}

QProcess *tst_singleinstance::startChild(const QStringList &arguments)
{
    auto *child = new QProcess;
    m_children.append(child);
    child->setProcessChannelMode(QProcess::SeparateChannels);
    child->setReadChannel(QProcess::StandardOutput);
    child->start(QCoreApplication::applicationFilePath(), arguments);
    return child;
}

bool tst_singleinstance::waitReady(QProcess *child)
{
    QByteArray out;
    // Ends early when the copy stops instead; the result below tells the two apart.
    (void)QTest::qWaitFor(
        [&] {
            out += child->readAllStandardOutput();
            return out.contains(kReady) || child->state() == QProcess::NotRunning;
        },
        kChildTimeoutMs);
    return out.contains(kReady) && child->state() == QProcess::Running;
}

bool tst_singleinstance::finishesWith(QProcess *child, int exitCode)
{
    if (!child->waitForFinished(kChildTimeoutMs))
        return false;
    if (child->exitStatus() != QProcess::NormalExit || child->exitCode() != exitCode) {
        qWarning("child ended with status %d, code %d; stderr: %s", int(child->exitStatus()),
                 child->exitCode(), child->readAllStandardError().constData());
        return false;
    }
    return true;
}

void tst_singleinstance::centredPosition_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("expected");

    QTest::addRow("1920 x 1080") << QRect(0, 0, 1920, 1080) << QPoint(277, 156);
    QTest::addRow("the window's own size") << QRect(0, 0, 1366, 768) << QPoint(0, 0);
    QTest::addRow("smaller than the window") << QRect(0, 0, 1280, 720) << QPoint(-43, -24);
    // Floor division would give (-1, -1).
    QTest::addRow("one short truncates toward zero") << QRect(0, 0, 1365, 767) << QPoint(0, 0);
    QTest::addRow("screen offset not added") << QRect(1920, 200, 1920, 1080) << QPoint(277, 156);
}

void tst_singleinstance::centredPosition()
{
    QFETCH(QRect, screen);
    QFETCH(QPoint, expected);
    QCOMPARE(centredMainWindowPosition(screen), expected);
}

void tst_singleinstance::secondProcessEndsWhileFirstRuns()
{
    SingleInstance *app = application();
    QVERIFY(!app->isRunning());
    QVERIFY(app->guard()->server());
    QVERIFY(app->guard()->server()->isListening());
    // The first copy has nobody to send to.
    QVERIFY(!app->sendMessage(QStringLiteral("to nobody")));

    QProcess *second = startChild({QLatin1String(kHoldGuard), app->guard()->key()});
    QVERIFY(finishesWith(second, observedExitCode(kSecondInstanceExitCode)));
    QVERIFY(!second->readAllStandardOutput().contains(kReady));

    QVERIFY(!app->isRunning());
    QVERIFY(app->guard()->server()->isListening());
}

void tst_singleinstance::killedFirstCopyIsTakenOver()
{
    const QString key = testKey("crash");
    QProcess *first = startChild({QLatin1String(kHoldGuard), key});
    QVERIFY(waitReady(first));
    QVERIFY(finishesWith(startChild({QLatin1String(kHoldGuard), key}),
                         observedExitCode(kSecondInstanceExitCode)));

    // SIGKILL on Unix: no destructor runs, so the segment, the lock file and the server name stay behind.
    first->kill();
    QVERIFY(first->waitForFinished(kChildTimeoutMs));

    QProcess *restarted = startChild({QLatin1String(kHoldGuard), key});
    QVERIFY(waitReady(restarted));
    // It listens under the name the dead copy left behind, and guards in its turn.
    const QString hello = QString::fromLatin1(QByteArray("hello").toHex());
    QVERIFY(finishesWith(startChild({QLatin1String(kSend), key, hello}), kSendDelivered));
    QVERIFY(finishesWith(startChild({QLatin1String(kHoldGuard), key}),
                         observedExitCode(kSecondInstanceExitCode)));
}

void tst_singleinstance::messageRoundTrip_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("expected");

    QTest::addRow("plain") << QByteArray("show yourself") << QStringLiteral("show yourself");
    const QString mixed = QString::fromUtf8("Grüße 你好 Привет");
    QTest::addRow("UTF-8") << mixed.toUtf8() << mixed;
    QTest::addRow("cut at NUL") << QByteArray("abc\0def", 7) << QStringLiteral("abc");
    QTest::addRow("NUL first") << QByteArray("\0abc", 4) << QString();
}

void tst_singleinstance::messageRoundTrip()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, expected);

    SingleInstance *app = application();
    QSignalSpy spy(app, &SingleInstance::messageReceived);
    QProcess *sender =
        startChild({QLatin1String(kSend), app->guard()->key(), QString::fromLatin1(sent.toHex())});
    QVERIFY(finishesWith(sender, kSendDelivered));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kSignalTimeoutMs);
    QCOMPARE(spy.at(0).at(0).toString(), expected);
}

void tst_singleinstance::silentConnectionIsDropped()
{
    instanceGuard first(testKey("silent"));
    QVERIFY(!first.isRunning());
    QVERIFY(first.server());
    QSignalSpy spy(&first, &instanceGuard::messageReceived);

    lineCollector log;
    QLocalSocket client;
    client.connectToServer(first.server()->fullServerName());
    QVERIFY(client.waitForConnected(kSignalTimeoutMs));
    // The guard gives up after its one-second wait and closes the connection.
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QLocalSocket::UnconnectedState, kSignalTimeoutMs);
    QCOMPARE(log.lines.size(), 1);
    QCOMPARE(spy.count(), 0);
}

void tst_singleinstance::unusableLockFallsBackToSegment()
{
    const QString key = testKey("nolock");
    const QString noSuchFolder = QDir(m_dir.path()).filePath(QStringLiteral("missing/guard.lock"));
    {
        instanceGuard first(key, noSuchFolder);
        QVERIFY(!first.isRunning());
        QVERIFY(first.server());
        // The segment's owner answers on its server.
        instanceGuard second(key, noSuchFolder);
        QVERIFY(second.isRunning());
    }
    // A segment without an answering owner is what a crashed copy leaves: not a reason to stop.
    QSharedMemory leftover(key);
    QVERIFY(leftover.create(1));
    instanceGuard next(key, noSuchFolder);
    QVERIFY(!next.isRunning());
}

void tst_singleinstance::leavingReleasesEverything_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("signalNumber"); // sent from outside once the console is ready, or 0
    QTest::addColumn<bool>("savesImage");
    QTest::addColumn<int>("asked");
    QTest::addRow("close command") << QByteArray("close-command") << 0 << true << 0;
    QTest::addRow("close command, every window open") << QByteArray("windows-open") << 0 << true << 0;
    QTest::addRow("window manager") << QByteArray("window-manager") << 0 << true << 0;
    QTest::addRow("event loop ends") << QByteArray("event-loop-ends") << 0 << false << 0;
    // The scene on the screen differs from the amplifier's: the close command asks (and leaves on the
    // default answer), a signal from the system never does.
    QTest::addRow("close command, scene edited") << QByteArray("edited-close-command") << 0 << true << 1;
#ifdef Q_OS_UNIX
    QTest::addRow("SIGTERM, scene edited") << QByteArray("edited-wait") << int(SIGTERM) << true << 0;
    QTest::addRow("SIGHUP, scene edited") << QByteArray("edited-wait") << int(SIGHUP) << true << 0;
    QTest::addRow("SIGINT, scene edited") << QByteArray("edited-wait") << int(SIGINT) << true << 0;
#endif
}

void tst_singleinstance::leavingReleasesEverything()
{
    QFETCH(QByteArray, how);
    QFETCH(int, signalNumber);
    QFETCH(bool, savesImage);
    QFETCH(int, asked);
    QProcess *console = startChild({QLatin1String(kRunConsole), QString::fromLatin1(how)});
#ifdef Q_OS_UNIX
    if (signalNumber != 0) {
        QVERIFY(waitReady(console));
        QCOMPARE(::kill(pid_t(console->processId()), signalNumber), 0);
    }
#endif
    QVERIFY(finishesWith(console, 0));
    const QMap<QString, int> left = leftReport(console->readAllStandardOutput());
    // The console returned through its start-up code rather than ending on the spot.
    QVERIFY2(!left.isEmpty(), "the console ended without returning from its event loop");
    QCOMPARE(left.value(QStringLiteral("code"), -1), 0);
    // The main window, the five secondary windows, the top bar, the service and the transport are gone,
    // and the program's service with them.
    QCOMPARE(left.value(QStringLiteral("alive"), -1), 0);
    QCOMPARE(left.value(QStringLiteral("service"), -1), 0);
    // Every handle opened was closed, and the HID layer released as often.
    QVERIFY(left.value(QStringLiteral("opened")) >= 1);
    QCOMPARE(left.value(QStringLiteral("closed")), left.value(QStringLiteral("opened")));
    QCOMPARE(left.value(QStringLiteral("exits")), left.value(QStringLiteral("opened")));
    QCOMPARE(left.value(QStringLiteral("q7"), -1), savesImage ? 1 : 0);
    QCOMPARE(left.value(QStringLiteral("asked"), -1), asked);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && qstrcmp(argv[1], kHoldGuard) == 0)
        return holdGuard(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && qstrcmp(argv[1], kSend) == 0)
        return sendOnce(argc, argv, QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]));
    if (argc >= 3 && qstrcmp(argv[1], kRunConsole) == 0)
        return runConsoleAndLeave(argc, argv, QByteArray(argv[2]));
    if (argc >= 4 && qstrcmp(argv[1], kHoldGuardWhile) == 0)
        return holdGuardWhile(argc, argv);

    // The copies this run starts inherit its HOME, so they too keep out of the user's folders.
    testfixture::prepareProcess(argv[0]);
    // Lock files, server names and segment keys of this run and of its children go to a folder of
    // their own.
    QTemporaryDir guardFolder;
    if (!guardFolder.isValid())
        return 1;
    qputenv("TMPDIR", QFile::encodeName(guardFolder.path()));

    SingleInstance app(argc, argv, testKey("app"));
    tst_singleinstance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return testfixture::finishProcess(QTest::qExec(&test, argc, argv));
}

#include "tst_singleinstance.moc"
