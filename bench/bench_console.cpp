// The whole console on the virtual amplifier (1 ms reply latency): time from process start to the
// first painted main window, resident memory once synchronised, and CPU use of the idle, synchronised
// console over 10 s with all its 10 ms timers running (goal: under 3 % of one core).

#include "ampform.h"
#include "consoleresources.h"
#include "cputime.h"
#include "demotuning.h"
#include "menuindex.h"
#include "storage/programfolder.h"
#include "virtualamp.h"
#include "virtualhidbus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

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
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && atMs < 0)
            atMs = msSinceProcessStart();
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.debug=false");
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
    while ((painted.atMs < 0 || !win->topBar()->isSynchronised()) && clock.elapsed() < 30000)
        app.processEvents(QEventLoop::AllEvents, 20);
    if (!win->topBar()->isSynchronised()) {
        std::fprintf(stderr, "the console did not synchronise\n");
        return 1;
    }
    const double syncedMs = msSinceProcessStart();
    const long rssKiB = residentKiB();

    // Idle: nothing happens but the console's own timers (10 ms ticks, repaints, 650 ms polls).
    const double cpu0 = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const double idleShare = 100.0 * (cpuSeconds() - cpu0) / (double(idle.nsecsElapsed()) / 1e9);

    const bool pass = idleShare < 3.0;
    std::printf("process start to first painted main window: %.0f ms\n", painted.atMs);
    std::printf("process start to synchronised console: %.0f ms\n", syncedMs);
    std::printf("resident memory after synchronisation: %.1f MiB\n", double(rssKiB) / 1024.0);
    std::printf("idle synchronised console, 10 s: %.2f %% of one core (goal under 3 %%)\n", idleShare);
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    amp.unplug();
    app.processEvents();
    std::fflush(stdout);
    std::_Exit(pass ? 0 : 2); // the figures are taken; the console's teardown is no part of them
}
