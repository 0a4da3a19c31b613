// The whole console on the virtual amplifier (1 ms reply latency): time from process start to the
// first painted main window, resident memory once synchronised, CPU use of the idle, synchronised
// console with all its 10 ms schedules running, and then the time from a click on the scene, router
// and delay buttons of the top bar to that window shown and painted, the first time each is opened.
// Usage: bench_console [idle seconds, default 30].
// The budgets are checked by run_all.sh over several runs; this program reports one.
// `bench_console --until-painted` stops at the first painted main window, so a profiler
// (valgrind --tool=callgrind) sees the start-up alone.

#include "ampform.h"
#include "console.h"
#include "consoleresources.h"
#include "cputime.h"
#include "demotuning.h"
#include "eq/eqset.h" // the top bar's buttons are its eqBtn
#include "menuindex.h"
#include "storage/programfolder.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int kDefaultIdleSeconds = 30;

// Milliseconds since the process was started, from the kernel's record of its start.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().split(' ');
    if (fields.size() < 22)
        return -1;
    const double startTicks = fields[21].toDouble();
    timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowSeconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    return (nowSeconds - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

class firstPaint : public QObject {
public:
    double atMs = -1;
    double cpuAt = -1;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && atMs < 0) {
            atMs = msSinceProcessStart();
            cpuAt = cpuSeconds();
        }
        return false;
    }
};

// Whether a paint has reached a window other than the main one since it was installed.
class otherWindowPainted : public QObject {
public:
    explicit otherWindowPainted(const QWidget *main) : m_main(main) {}
    bool seen = false;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget *>(o)->window() != m_main)
            seen = true;
        return false;
    }

private:
    const QWidget *m_main;
};

struct openFigures {
    double wallMs = -1;
    double cpuMs = -1;
};

// Clicks the top-bar button `command` as a user does and waits until the window it opens has been
// shown and painted; the window is closed again afterwards. Never inlined, so that a profiler can
// collect this alone (valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*openFromTopBar*').
Q_NEVER_INLINE openFigures openFromTopBar(QApplication &app, ampform *win, int command)
{
    otherWindowPainted painted(win);
    app.installEventFilter(&painted);
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = cpuSeconds();
    win->topBar()->commandButton(command)->click();
    // The console's own 10 ms clock keeps events coming, so this wait always wakes.
    while (!painted.seen && clock.elapsed() < 10000)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    openFigures f;
    if (painted.seen) {
        f.wallMs = double(clock.nsecsElapsed()) / 1e6;
        f.cpuMs = (cpuSeconds() - cpu0) * 1000;
    }
    app.removeEventFilter(&painted);
    if (QWidget *open = QApplication::activeModalWidget())
        open->close();
    app.processEvents();
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    // The platform is the caller's choice (run_all.sh measures on a real X server and offscreen);
    // offscreen when none is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    prepareConsoleDisplay(); // as the console's own start-up does
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir files;
    setProgramFolderOverride(files.path());
    initConsoleResources();
    sim::VirtualAmp amp(kPidWholeImage, 0x6A00A331, 0x00010203, true);
    amp.setLatencyMs(1);
    sim::seedDemoTuning(amp);
    setHidSeam(sim::VirtualHidBus::seam());

    ampform *win = ampform::instance();
    firstPaint painted;
    win->installEventFilter(&painted);
    win->show();
    QElapsedTimer clock;
    clock.start();
    const bool startUpOnly = argc > 1 && QByteArray(argv[1]) == "--until-painted";
    while ((painted.atMs < 0 || !win->topBar()->isSynchronised()) && clock.elapsed() < 30000) {
        app.processEvents(QEventLoop::AllEvents, 20);
        if (startUpOnly && painted.atMs >= 0) {
            std::printf("process start to first painted main window: %.0f ms\n", painted.atMs);
            std::printf("CPU time to first painted main window: %.0f ms\n", painted.cpuAt * 1000);
            std::fflush(stdout);
            std::_Exit(0);
        }
    }
    if (!win->topBar()->isSynchronised()) {
        std::fprintf(stderr, "the console did not synchronise\n");
        return 1;
    }
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultIdleSeconds;
    const double syncedMs = msSinceProcessStart();
    const long rssKiB = residentKiB();

    // Idle: nothing happens but the console's own timers (10 ms ticks, repaints, 650 ms polls).
    const double cpu0 = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    QEventLoop loop;
    QTimer::singleShot(idleSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double idleShare = 100.0 * (cpuSeconds() - cpu0) / (double(idle.nsecsElapsed()) / 1e9);

    const struct {
        int command;
        const char *name;
    } windows[] = {
        {menuindex::CmdRouter, "router"}, {menuindex::CmdDelay, "delay"}, {menuindex::CmdScene, "scene"}};
    openFigures opened[std::size(windows)];
    for (size_t i = 0; i < std::size(windows); ++i)
        opened[i] = openFromTopBar(app, win, windows[i].command);

    std::printf("process start to first painted main window: %.0f ms\n", painted.atMs);
    // CPU time says how much of the start-up is work, on a machine too busy for the wall time to mean much.
    std::printf("CPU time to first painted main window: %.0f ms\n", painted.cpuAt * 1000);
    std::printf("process start to synchronised console: %.0f ms\n", syncedMs);
    std::printf("resident memory after synchronisation: %.1f MiB\n", double(rssKiB) / 1024.0);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("idle synchronised console, %d s: %.2f %% of one core\n", idleSeconds, idleShare);
    for (size_t i = 0; i < std::size(windows); ++i)
        std::printf("%s window usable after a click on its button: %.0f ms (CPU %.0f ms)\n", windows[i].name,
                    opened[i].wallMs, opened[i].cpuMs);
    amp.unplug();
    app.processEvents();
    std::fflush(stdout);
    std::_Exit(0); // the figures are taken; the console's teardown is no part of them
}
