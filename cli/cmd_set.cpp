// set and eq import: live edits, and measured EQ into a channel's bands.

#include "clicommands.h"
#include "clisession.h"

#include "storage/linktables.h"
#include "tuning/echotext.h"
#include "tuning/eqimport.h"
#include "tuning/liveedit.h"
#include "tuning/soundvalues.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

// The links the console would apply: Link X and Link EQ from config.dat (bridges always start undone),
// or none at all.
void loadLinks(bool links)
{
    // The tables are shared state outside this function. Clearing them first means that without
    // links none applies, whatever they held before.
    std::fill(std::begin(linkX), std::end(linkX), 0);
    std::fill(std::begin(linkEQ), std::end(linkEQ), 0);
    std::fill(std::begin(linkBTL), std::end(linkBTL), 0);
    if (links)
        loadConfigFile();
}

// The widths 4, 3, 9, 7 and 7 line up with the heading that the callers print, and "on " carries a
// trailing space to match "off". Changing a width here means changing that heading too.
QString bandRow(int b, const paramfilter &f)
{
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(b + 1, 4)
        .arg(f.enable > 0 ? QStringLiteral("on ") : QStringLiteral("off"))
        .arg(double(f.freq), 9, 'f', 1)
        .arg(double(f.gain), 7, 'f', 1)
        .arg(double(f.q), 7, 'f', 2);
}

// Carries the values unrounded, while bandRow rounds frequency and gain to one decimal and Q to
// two. The band number counts from 1 in both.
QJsonObject bandObject(int b, const paramfilter &f)
{
    return {{QStringLiteral("band"), b + 1},
            {QStringLiteral("on"), f.enable > 0},
            {QStringLiteral("freq"), double(f.freq)},
            {QStringLiteral("gain"), double(f.gain)},
            {QStringLiteral("q"), double(f.q)}};
}

} // namespace

// Sends all of the edits or none. They pass three checks in turn: the text alone, then the model
// once connected, then the finished commands; a problem at any of them ends the command before the
// send.
int cmdSet(cliContext &c)
{
    // Drops the command word itself, leaving the KEY=VALUE words.
    const QStringList assignments = c.opt.words.mid(1);
    if (assignments.isEmpty())
        return c.report.fail(kExitRefused, QStringLiteral("usage: sorvanti-cli set KEY=VALUE ..."),
                             liveedit::keyHelp());
    QVector<liveedit::edit> edits;
    QStringList problems;
    // A bad assignment does not end the loop, so one run reports the problems of all of them
    // together.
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
    // Needs the model, which is known only after open, so it cannot be part of the parsing above.
    // `problems` is still empty here, as a parse problem would have returned.
    for (const liveedit::edit &e : edits) {
        QString why;
        if (!liveedit::fitsModel(e, session.modelId(), &why))
            problems << why;
    }
    if (!problems.isEmpty())
        return c.report.fail(kExitRefused, QStringLiteral("nothing was sent"), problems);
    if (const int code = session.requireServiced())
        return code;
    // The tables have to be in place before liveedit::apply is told to follow the links.
    loadLinks(!c.opt.noLinks);
    // A working copy passed from edit to edit in the order typed, so a later edit starts from what
    // the earlier ones left; the session's held state is not changed here.
    tuningState state = session.held();
    QVector<paramCommand> commands;
    QJsonArray keys;
    for (const liveedit::edit &e : edits) {
        // One edit may add more than one command, which is why the report counts edits and
        // commands separately.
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
    // Each count picks its own word: one edit that makes two commands reads "1 edit, 2 commands
    // sent".
    c.report.line(QStringLiteral("%1 %2, %3 %4 sent")
                      .arg(edits.size())
                      .arg(edits.size() == 1 ? QStringLiteral("edit") : QStringLiteral("edits"))
                      .arg(commands.size())
                      .arg(commands.size() == 1 ? QStringLiteral("command") : QStringLiteral("commands")));
    return kExitOk;
}

// Imports a file's filters into the bands of one channel, by exact copy or not at all. The file is
// read before the session is opened, and a dry run follows the same path up to the send, so it
// meets the same refusals of file, channel and values.
int cmdEq(cliContext &c)
{
    if (c.opt.words.size() != 3 || c.opt.words.at(1) != QLatin1String("import") || c.opt.channel.isEmpty())
        return c.report.fail(kExitRefused,
                             QStringLiteral("usage: sorvanti-cli eq import FILE --channel N [--dry-run]"));
    const QString path = c.opt.words.at(2);
    // Channel "1" becomes index 0; a 0 from positiveNumber becomes -1 and is refused. This bound
    // is the program's, and the amplifier's own number of outputs is compared once it is open.
    const int ci = positiveNumber(c.opt.channel) - 1;
    if (ci < 0 || ci >= kChannelCount)
        return c.report.fail(kExitRefused, QStringLiteral("no channel '%1': channels are 1 .. %2")
                                               .arg(echoText(c.opt.channel))
                                               .arg(kChannelCount));
    const eqimport::result imported = eqimport::readFile(path);
    if (!imported.ok()) {
        // The reader can return several errors, and each is passed on, so the file can be
        // corrected in one go.
        QStringList problems;
        for (const eqimport::problem &p : imported.errors)
            problems << p.text();
        return c.report.fail(kExitRefused,
                             QStringLiteral("%1 was not imported; nothing was sent").arg(shownPath(path)),
                             problems);
    }

    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = session.open())
        return code;
    if (ci >= session.outputs())
        return c.report.fail(kExitRefused, QStringLiteral("no channel %1: the amplifier has channels 1 .. %2")
                                               .arg(ci + 1)
                                               .arg(session.outputs()));
    // A dry run needs the open session for the held state but sends nothing, so this check is left
    // out for it.
    if (!c.opt.dryRun) {
        if (const int code = session.requireServiced())
            return code;
    }
    loadLinks(!c.opt.noLinks);
    const tuningState &held = session.held();
    // `held` stays as the reference and the copy takes the new bands; tuningCommands needs both to
    // work out what to send.
    tuningState wanted = held;
    eqimport::applyToChannel(&wanted.param, ci, imported.filters);
    // Link EQ partners take every band as the channel has it now, as they take each band edit.
    const QVector<int> tied = c.opt.noLinks ? QVector<int>() : eqTiedChannels(ci);
    // Has to follow applyToChannel, since the partners copy the new bands, and precede
    // tuningCommands, so that their commands are included.
    for (int i : tied)
        eqimport::copyBands(&wanted.param, ci, i);
    QVector<soundvalues::problem> unsound;
    const QVector<paramCommand> commands = tuningCommands(held, wanted, session.outputs(), &unsound);
    if (!unsound.isEmpty())
        return c.report.fail(
            kExitRefused,
            QStringLiteral("the bands would carry values the console's editors do not allow; "
                           "nothing was sent"),
            soundvalues::textLines(unsound));
    if (held.param.scene.outchn[ci].eq_bypass != 0.0f)
        c.report.note(
            QStringLiteral("channel %1's EQ is bypassed: its bands do not play until the bypass is off")
                .arg(ci + 1));

    // Points into `wanted`, so the table shows what the channel is to have and not what it has
    // now.
    const paramfilter *bands = wanted.param.scene.outchn[ci].peq;
    QJsonArray bandList;
    c.report.line(QStringLiteral("channel %1: %2 filters into bands 1 .. %2, the other bands at 0 dB")
                      .arg(ci + 1)
                      .arg(imported.filters.size()));
    c.report.line(QStringLiteral("band  on     freq Hz  gain dB        Q"));
    for (int b = 0; b < kPeqBands; ++b) {
        bandList.append(bandObject(b, bands[b]));
        // The table stops after the imported filters: with three of them it prints bands 1 to 3,
        // while the JSON list above takes all kPeqBands.
        if (b < imported.filters.size())
            c.report.line(bandRow(b, bands[b]));
    }
    c.report.set(QStringLiteral("channel"), ci + 1);
    c.report.set(QStringLiteral("filters"), imported.filters.size());
    c.report.set(QStringLiteral("bands"), bandList);
    QJsonArray tiedList;
    for (int i : tied)
        tiedList.append(i + 1);
    c.report.set(QStringLiteral("tiedChannels"), tiedList);
    // Set ahead of the dry-run exit, so a JSON reader finds the count in both modes and tells them
    // apart by "dryRun".
    c.report.set(QStringLiteral("commands"), commands.size());
    c.report.set(QStringLiteral("dryRun"), c.opt.dryRun);
    // The bands carry no preamp: the caller learns that the file's level drop is not in them.
    if (imported.hasPreamp) {
        c.report.set(QStringLiteral("preampNotApplied"), imported.preampDb);
        if (c.report.json())
            c.report.note(imported.preampNote());
        else
            c.report.line(imported.preampNote());
    }
    // The last exit before anything reaches the amplifier; the table, the notes and the value
    // check are already done.
    if (c.opt.dryRun) {
        c.report.line(QStringLiteral("dry run: %1 band commands would be sent").arg(commands.size()));
        return kExitOk;
    }
    if (const int code = session.send(commands, QStringLiteral("the imported bands")))
        return code;
    // Reached only after a successful send. The partners are mentioned when there are any, because
    // the count then includes their commands too.
    c.report.line(QStringLiteral("%1 band commands sent%2")
                      .arg(commands.size())
                      .arg(tied.isEmpty() ? QString() : QStringLiteral(" (with the Link EQ partners)")));
    return kExitOk;
}
