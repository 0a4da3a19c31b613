// sorvanti-cli: the amplifier from a terminal and from scripts, on the device library alone.

#include "clirunner.h"

#include "storage/instancelock.h"
#include "usbctrl/hidseam.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <fcntl.h>

#ifdef Q_OS_WIN
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define isatty _isatty
#define fileno _fileno
constexpr const char *kNullDevice = "NUL";
#else
#include <unistd.h>
constexpr const char *kNullDevice = "/dev/null";
#endif

namespace {

// Standard output carries the command's result and nothing else. What the device library prints there
// on its own (the amplifier's USB strings as it opens one) goes to standard error with --verbose, and
// nowhere otherwise; the result goes out through a copy of the original descriptor.
int takeStandardOutput(bool verbose)
{
    std::fflush(stdout);
    const int result = dup(fileno(stdout));
    const int sink = verbose ? dup(fileno(stderr)) : open(kNullDevice, O_WRONLY);
    if (result < 0 || sink < 0)
        return fileno(stdout);
    dup2(sink, fileno(stdout));
    close(sink);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    bool verbose = false;
    for (int i = 1; i < argc; ++i)
        verbose = verbose || QByteArray(argv[i]) == "--verbose";
    const int resultFd = takeStandardOutput(verbose);

    QCoreApplication app(argc, argv);
    // The console's names: the tool finds the console's config.dat, and the demo amplifier's state lies
    // in the same per-user folder.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    if (!verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    QFile resultFile;
    resultFile.open(resultFd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    QTextStream out(&resultFile);
    QTextStream err(stderr);

    cliEnvironment env;
    env.seam = hidapiSeam();
    env.demoFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    env.progress = isatty(fileno(stderr)) != 0;
    env.binaryOut = &resultFile;
    env.binaryOutIsTerminal = isatty(resultFd) != 0;
    const int code = runCli(app.arguments().mid(1), out, err, env);
    out.flush();
    resultFile.flush();
    return code;
}
