#pragma once

// The words of a command line, sorted: the options every command takes, the options of the commands
// that have some, and the rest in order.

#include <QString>
#include <QStringList>

struct cliOptions {
    bool demo = false;
    bool json = false;
    bool noLinks = false;
    bool verbose = false;
    bool help = false;
    bool raw = false;
    bool dryRun = false;
    // apply: a tuning written for another model
    bool otherModel = false;
    QString output;  // -o FILE
    QString channel; // --channel N, as given
    // eq import: through a fit when the bands cannot copy the file exactly
    bool fit = false;
    // eq fit: its settings, as given (its measurement is the one of `measurements`)
    QString target, range, maxBoost, smoothing;
    // sum and delays
    QString channels;         // --channels 1,2,3, as given
    QStringList measurements; // each --measurement (sum: N=FILE), as given
    QString distances;        // --distances 1=120,2=95, as given
    QStringList words;        // the command and its arguments

    QString command() const { return words.value(0); }
};

// False with `why` for an option nobody takes or one that lacks its value.
bool parseOptions(const QStringList &args, cliOptions *out, QString *why);

// A positive number as a script writes it: "3". 0 for anything else.
int positiveNumber(const QString &text);
