#pragma once

// The commands. Each checks its own arguments before it touches the amplifier, so a bad one costs
// nothing but the message, and returns the program's exit code.

#include "clifiles.h"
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

// The program's usage summary, and one command's help (empty for a command we do not have).
QString usageText();
QString commandHelp(const QString &command);
