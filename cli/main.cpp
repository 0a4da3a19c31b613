// sorvanti-cli: the amplifier from a terminal and from scripts, on the device library alone.

#include "clirunner.h"
#include "descriptorout.h"

#include "storage/instancelock.h"
#include "usbctrl/hidseam.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <fcntl.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// The descriptor calls, under their names on each system.
#ifdef Q_OS_WIN
int duplicate(int fd)
{
    return _dup(fd);
}
void redirect(int from, int to)
{
    _dup2(from, to);
}
void closeDescriptor(int fd)
{
    _close(fd);
}
int openNullDevice()
{
    return _open("NUL", _O_WRONLY);
}
bool isTerminal(int fd)
{
    return _isatty(fd) != 0;
}
int descriptorOf(FILE *f)
{
    return _fileno(f);
}
#else
int duplicate(int fd)
{
    return dup(fd);
}
void redirect(int from, int to)
{
    dup2(from, to);
}
void closeDescriptor(int fd)
{
    close(fd);
}
int openNullDevice()
{
    return open("/dev/null", O_WRONLY);
}
bool isTerminal(int fd)
{
    return isatty(fd) != 0;
}
int descriptorOf(FILE *f)
{
    return fileno(f);
}
#endif

// Standard output carries the command's result and nothing else. What the device library prints there
// on its own (the amplifier's USB strings as it opens one) goes to standard error with --verbose, and
// nowhere otherwise; the result goes out through a copy of the original descriptor.
int takeStandardOutput(bool verbose)
{
    std::fflush(stdout);
    const int out = descriptorOf(stdout);
    const int result = duplicate(out);
    const int sink = verbose ? duplicate(descriptorOf(stderr)) : openNullDevice();
    if (result < 0 || sink < 0)
        return out;
    redirect(sink, out);
    closeDescriptor(sink);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
#ifndef Q_OS_WIN
    // A reader that went away (`sorvanti-cli dump | head`) is a failed write with a message and exit
    // code 1, like a full disk, rather than a silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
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

    descriptorOut resultFile(resultFd);
    QTextStream out(&resultFile);
    QTextStream err(stderr);

    cliEnvironment env;
    env.seam = hidapiSeam();
    env.demoFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    env.progress = isTerminal(descriptorOf(stderr));
    env.binaryOut = &resultFile;
    env.binaryOutIsTerminal = isTerminal(resultFd);
    return runCli(app.arguments().mid(1), out, err, env);
}
