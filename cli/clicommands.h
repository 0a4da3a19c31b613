#pragma once

// The commands. Each checks its own arguments before it touches the amplifier, so a bad one costs
// nothing but the message, and returns the program's exit code.

#include "clioptions.h"
#include "clireport.h"
#include "clirunner.h"

#include <QString>
#include <QTextStream>

struct cliContext {
    const cliOptions &opt;
    const cliEnvironment &env;
    cliReport &report;
    QTextStream &err;
};

int cmdInfo(cliContext &c);
int cmdDump(cliContext &c);
int cmdApply(cliContext &c);
int cmdBackup(cliContext &c);
int cmdRestore(cliContext &c);
int cmdPreset(cliContext &c);
int cmdSet(cliContext &c);
int cmdEq(cliContext &c);

// Writes the file whole or leaves the old one; on failure the report is told and kExitFailed returned.
int writeWholeFile(cliReport &report, const QString &path, const QByteArray &bytes);
// Reads a file the user named, up to `limit` bytes; on failure the report is told (kExitRefused).
int readUserFile(cliReport &report, const QString &path, qint64 limit, QByteArray *bytes);

// The program's usage summary, and one command's help (empty for a command we do not have).
QString usageText();
QString commandHelp(const QString &command);
