#pragma once

// The files a command line names. Every input is read with a bound, streams included, and refused at
// once past it; an output path that is a regular file (or none yet) is written whole or not at all,
// while a FIFO, a device or standard output is written to directly, every write checked. Messages name
// the system's reason ("No such file or directory", "Permission denied") and show the path as
// echoText() does.

#include "clireport.h"
#include "clirunner.h"

#include <QByteArray>
#include <QString>

// The tuning files `apply` reads (a dump is some 200 KiB).
constexpr qint64 kMaxTuningFileBytes = 16 << 20;

// A path the user gave, as messages show it.
QString shownPath(const QString &path);

// Reads a file the user named, up to `limit` bytes; on failure the report is told why (kExitRefused).
// `what` names what the file should be ("tuning"), for the message about a file too long.
int readUserFile(cliReport &report, const QString &path, qint64 limit, const QString &what,
                 QByteArray *bytes);
// Reads a file that holds exactly `size` bytes (a scene file) into `dst`; shorter or longer is refused
// (kExitRefused) and `dst` is left alone.
int readExactFile(cliReport &report, const QString &path, qint64 size, const QString &what, void *dst);

enum class outputTarget {
    standardOutput, // "-" and the names of standard output (/dev/stdout, /dev/fd/1, ...)
    stream,         // a FIFO, a device, a socket, anything under /dev or /proc: written to directly
    regularFile,    // a regular file or none yet: written whole or not at all
};
outputTarget outputTargetOf(const QString &path);

// Before anything is read from the amplifier: binary bytes for standard output are refused when it is
// a terminal or carries the JSON report (kExitRefused).
int checkBinaryOutput(cliReport &report, const cliEnvironment &env, const QString &path);
// Writes `bytes` where `path` leads; on failure the report is told why (kExitFailed).
int writeOutput(cliReport &report, const cliEnvironment &env, const QString &path, const QByteArray &bytes);
// Writes `bytes` to standard output's binary stream and makes sure they left the process (kExitFailed
// with the reason otherwise).
int writeStandardOutput(cliReport &report, const cliEnvironment &env, const QByteArray &bytes);
// A command's "written to PATH" line: on standard output, or beside it on standard error when the
// bytes themselves went to standard output.
void tellWritten(cliReport &report, const QString &path, const QString &text);
