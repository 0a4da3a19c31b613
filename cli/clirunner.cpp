/*
 * Turns the arguments into one command's run and its exit code. parseOptions() sorts the words,
 * the first word is looked up in kCommands, and that command's function gets the options,
 * environment and report in a cliContext. Every path out of runCli() passes through
 * report.finish(), so JSON output is written once whether the command worked, was refused or only
 * help was asked for.
 */
#include "clirunner.h"

#include "clicommands.h"

#include "tuning/echotext.h"

namespace {

struct command {
    const char *name;
    int (*run)(cliContext &);
};
const command kCommands[] = {
    {"info", cmdInfo},     {"dump", cmdDump},     {"backup", cmdBackup}, {"restore", cmdRestore},
    {"preset", cmdPreset}, {"set", cmdSet},       {"apply", cmdApply},   {"eq", cmdEq},
    {"sum", cmdSum},       {"delays", cmdDelays},
};

const command *commandNamed(const QString &name)
{
    for (const command &c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

// The text goes straight to `out` because report.line() would add another newline.
int showHelp(cliReport &report, QTextStream &out, const QString &text)
{
    if (report.json())
        report.set(QStringLiteral("help"), text);
    else
        out << text;
    return report.finish(kExitOk);
}

} // namespace

int runCli(const QStringList &args, QTextStream &out, QTextStream &err, const cliEnvironment &env)
{
    cliOptions opt;
    QString why;
    if (!parseOptions(args, &opt, &why)) {
        // `opt` is not filled after a failed parse, so the raw arguments tell whether the refusal
        // must be JSON.
        cliReport report(out, err, args.contains(QStringLiteral("--json")));
        return report.finish(report.fail(kExitRefused, why, {QStringLiteral("see 'sorvanti-cli --help'")}));
    }
    cliReport report(out, err, opt.json);
    QString name = opt.command();
    if (name == QLatin1String("help")) {
        // "help eq" becomes "eq --help"; a lone "help" leaves the name empty and gets the general
        // usage.
        name = opt.words.value(1);
        opt.help = true;
    }
    if (name.isEmpty()) {
        if (opt.help)
            return showHelp(report, out, usageText());
        return report.finish(report.fail(kExitRefused, QStringLiteral("no command given"),
                                         {QStringLiteral("see 'sorvanti-cli --help'")}));
    }
    const command *cmd = commandNamed(name);
    if (!cmd)
        return report.finish(report.fail(kExitRefused,
                                         QStringLiteral("unknown command '%1'").arg(echoText(name)),
                                         {QStringLiteral("see 'sorvanti-cli --help'")}));
    // Comes after the lookup, so --help with an unknown command is still refused, and before
    // run(), so help opens no amplifier.
    if (opt.help)
        return showHelp(report, out, commandHelp(name));
    cliContext context{opt, env, report, err};
    return report.finish(cmd->run(context));
}
