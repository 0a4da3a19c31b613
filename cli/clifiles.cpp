/*
 * Moves bytes between the paths a user names and memory, turning each failure into a message on
 * the report and an exit code: kExitRefused for an input, kExitFailed for a write. Inputs pass
 * through one bounded read, and the caller's buffer is filled only on success. Outputs are sorted
 * by path into standard output, stream or regular file. The early check for binary output and the
 * final write use the same sorting, so they agree on where a path leads.
 */
#include "clifiles.h"

#include "storage/boundedread.h"
#include "tuning/echotext.h"
#include "usbctrl/wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// Anything under these names an open stream or a kernel object, never a file a rename could replace.
const char *const kStreamFolders[] = {"/dev/", "/proc/"};

QString absoluteClean(const QString &path)
{
    // Cleaning works on the text alone and follows no symbolic links: "/dev/../dev/stdout" becomes
    // "/dev/stdout", which the comparisons in outputTargetOf() can then match.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool writeAll(QIODevice *device, const QByteArray &bytes)
{
    // A device may take fewer bytes than offered, so the loop goes on from where the last write
    // stopped. A step of 0 counts as failure, otherwise a device that takes nothing would keep it
    // running for ever. Empty input succeeds without a write.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 step = device->write(bytes.constData() + done, bytes.size() - done);
        if (step <= 0)
            return false;
        done += step;
    }
    return true;
}

// The bytes left the process for the file system or the reader: a buffered file device is flushed and
// asked for its error.
bool flushed(QIODevice *device)
{
    auto *file = qobject_cast<QFileDevice *>(device);
    // A device that is not a QFileDevice has no flush() to call here and counts as flushed.
    return !file || (file->flush() && file->error() == QFileDevice::NoError);
}

int writeFailed(cliReport &report, const QString &where, const QString &reason)
{
    return report.fail(kExitFailed, QStringLiteral("cannot write %1: %2").arg(where, reason));
}

int writeStream(cliReport &report, const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Appending never truncates: a terminal or a file behind a descriptor keeps what is there already.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return writeFailed(report, shownPath(path), file.errorString());
    if (!writeAll(&file, bytes) || !flushed(&file))
        return writeFailed(report, shownPath(path), file.errorString());
    file.close();
    return kExitOk;
}

} // namespace

QString shownPath(const QString &path)
{
    return echoText(QDir::toNativeSeparators(path));
}

int readUserFile(cliReport &report, const QString &path, qint64 limit, const QString &what, QByteArray *bytes)
{
    const boundedread::outcome in = boundedread::read(path, limit);
    // Tested before the general failure because this message names the limit and what the file
    // should have been, not a system reason.
    if (in.failed == boundedread::failure::tooLarge)
        return report.fail(kExitRefused, QStringLiteral("%1 holds more than %2 bytes: no %3 is that long")
                                             .arg(shownPath(path))
                                             .arg(limit)
                                             .arg(what));
    if (!in.ok())
        return report.fail(kExitRefused, QStringLiteral("cannot read %1: %2").arg(shownPath(path), in.error));
    *bytes = in.bytes;
    return kExitOk;
}

int readExactFile(cliReport &report, const QString &path, qint64 size, const QString &what, void *dst)
{
    QByteArray bytes;
    if (const int code = readUserFile(report, path, size, what, &bytes))
        return code;
    // The size served as the read limit, so a longer file was already refused above; what is
    // caught here is a shorter one.
    if (bytes.size() != size)
        return report.fail(kExitRefused, QStringLiteral("%1 holds %2 bytes: no %3 (it holds exactly %4)")
                                             .arg(shownPath(path))
                                             .arg(bytes.size())
                                             .arg(what)
                                             .arg(size));
    std::memcpy(dst, bytes.constData(), size_t(size));
    return kExitOk;
}

outputTarget outputTargetOf(const QString &path)
{
    if (path == QLatin1String("-"))
        return outputTarget::standardOutput;
#ifndef Q_OS_WIN
    // Our own descriptor 1 points elsewhere while a command runs (see main.cpp): its names mean the
    // standard output the caller gave us.
    const QString clean = absoluteClean(path);
    const QStringList names = {QStringLiteral("/dev/stdout"), QStringLiteral("/dev/fd/1"),
                               QStringLiteral("/proc/self/fd/1"), QStringLiteral("/proc/thread-self/fd/1"),
                               QStringLiteral("/proc/%1/fd/1").arg(QCoreApplication::applicationPid())};
    // Must come before the folder test: these names also start with /dev/ or /proc/ and would
    // otherwise be taken for streams.
    if (names.contains(clean))
        return outputTarget::standardOutput;
    for (const char *folder : kStreamFolders)
        if (clean.startsWith(QLatin1String(folder)))
            return outputTarget::stream;
#endif
    const QFileInfo info(path);
    // A directory is deliberately not a stream; it falls through to regularFile, as does a path
    // that does not exist.
    if (info.exists() && !info.isFile() && !info.isDir())
        return outputTarget::stream;
    return outputTarget::regularFile;
}

int checkBinaryOutput(cliReport &report, const cliEnvironment &env, const QString &path)
{
    if (outputTargetOf(path) != outputTarget::standardOutput)
        return kExitOk;
    if (report.json() || !env.binaryOut || env.binaryOutIsTerminal)
        return report.fail(kExitRefused, QStringLiteral("the bytes are binary: name a file, or send standard "
                                                        "output to a file or a pipe (and leave out --json)"));
    return kExitOk;
}

int writeStandardOutput(cliReport &report, const cliEnvironment &env, const QByteArray &bytes)
{
    // The order matters: the null test guards both calls after it, and flushing only makes sense
    // once every byte was accepted.
    if (!env.binaryOut || !writeAll(env.binaryOut, bytes) || !flushed(env.binaryOut))
        return writeFailed(report, QStringLiteral("standard output"),
                           env.binaryOut ? env.binaryOut->errorString() : QStringLiteral("none"));
    return kExitOk;
}

int writeOutput(cliReport &report, const cliEnvironment &env, const QString &path, const QByteArray &bytes)
{
    switch (outputTargetOf(path)) {
    case outputTarget::standardOutput:
        return writeStandardOutput(report, env, bytes);
    case outputTarget::stream:
        return writeStream(report, path, bytes);
    case outputTarget::regularFile:
        break;
    }
    const wholefile::outcome out = wholefile::write(path, bytes.constData(), bytes.size());
    if (out.ok())
        return kExitOk;
    return writeFailed(report, shownPath(path), out.error);
}

void tellWritten(cliReport &report, const QString &path, const QString &text)
{
    // Keeps the message out of the bytes when both would share standard output.
    if (outputTargetOf(path) == outputTarget::standardOutput)
        report.note(text);
    else
        report.line(text);
}
