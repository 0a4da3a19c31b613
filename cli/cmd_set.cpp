// set: live edits.

#include "clibands.h"
#include "clicommands.h"
#include "clisession.h"

#include "storage/linktables.h"
#include "tuning/echotext.h"
#include "tuning/liveedit.h"
#include "tuning/soundvalues.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

int cmdSet(cliContext &c)
{
    const QStringList assignments = c.opt.words.mid(1);
    if (assignments.isEmpty())
        return c.report.fail(kExitRefused, QStringLiteral("usage: sorvanti-cli set KEY=VALUE ..."),
                             liveedit::keyHelp());
    QVector<liveedit::edit> edits;
    QStringList problems;
    for (const QString &a : assignments) {
        liveedit::edit e;
        QString why;
        if (liveedit::parse(a, &e, &why))
            edits << e;
        else
            problems << why;
    }
    if (!problems.isEmpty())
        return c.report.fail(kExitRefused, QStringLiteral("nothing was sent"),
                             problems +
                                 QStringList{QStringLiteral("see 'sorvanti-cli set --help' for the keys")});

    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = session.open())
        return code;
    for (const liveedit::edit &e : edits) {
        QString why;
        if (!liveedit::fitsModel(e, session.modelId(), &why))
            problems << why;
    }
    if (!problems.isEmpty())
        return c.report.fail(kExitRefused, QStringLiteral("nothing was sent"), problems);
    if (const int code = session.requireServiced())
        return code;
    loadLinks(!c.opt.noLinks);
    tuningState state = session.held();
    QVector<paramCommand> commands;
    QJsonArray keys;
    for (const liveedit::edit &e : edits) {
        commands += liveedit::apply(e, &state, !c.opt.noLinks);
        keys.append(e.key);
    }
    // The keys only take what the editors allow, but a command carries the whole record, and the
    // amplifier may hold a word in it no editor would have written.
    const QVector<soundvalues::problem> unsound = soundvalues::commandProblems(commands);
    if (!unsound.isEmpty())
        return c.report.fail(kExitRefused,
                             QStringLiteral("the edits would send values the console's editors do not allow; "
                                            "nothing was sent"),
                             soundvalues::textLines(unsound));
    if (const int code = session.send(commands, QStringLiteral("every edit")))
        return code;
    c.report.set(QStringLiteral("edits"), keys);
    c.report.set(QStringLiteral("commands"), commands.size());
    c.report.line(QStringLiteral("%1 %2, %3 %4 sent")
                      .arg(edits.size())
                      .arg(edits.size() == 1 ? QStringLiteral("edit") : QStringLiteral("edits"))
                      .arg(commands.size())
                      .arg(commands.size() == 1 ? QStringLiteral("command") : QStringLiteral("commands")));
    return kExitOk;
}
