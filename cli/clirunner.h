#pragma once

// The command-line tool as a function: the program's main() hands it the arguments and the standard
// streams, tests hand it strings and a virtual amplifier on the virtual bus.
//
//     sorvanti-cli [--demo] [--json] [--no-links] [--verbose] COMMAND ...

#include "storage/instancelock.h"
#include "usbctrl/hidseam.h"
#include "usbctrl/usbapi.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QTextStream>

// Exit codes, as the help text lists them.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the amplifier or the protocol failed (or a file could not be written)
constexpr int kExitRefused = 2; // a bad command, key, value or file: nothing was sent
constexpr int kExitConsole = 3; // a console holds the amplifier

struct cliEnvironment {
    // Installed before a real amplifier is opened; null keeps the table in use (tests: the virtual bus).
    const hidseam *seam = nullptr;
    // The console's single-instance guard, which the tool respects.
    QString guardKey = QString::fromLatin1(kSingleInstanceKey);
    QString guardLockPath; // empty: instanceLockFilePath(guardKey)
    // Where --demo keeps its virtual amplifier between calls.
    QString demoFolder;
    // Progress bars on the error stream (the program: when it is a terminal).
    bool progress = false;
    // Raw bytes for `dump --raw` without -o, and whether that stream is a terminal (then refused).
    QIODevice *binaryOut = nullptr;
    bool binaryOutIsTerminal = false;
    int replyLimitMs = USBAPI::kReplyLimitMs;
    int queuedReplyLimitMs = USBAPI::kQueuedReplyLimitMs;
};

int runCli(const QStringList &args, QTextStream &out, QTextStream &err, const cliEnvironment &env);
