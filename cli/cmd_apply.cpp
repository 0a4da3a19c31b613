// apply: the amplifier brought to a tuning in the dump format, with only what differs sent.

#include "clicommands.h"
#include "clisession.h"

#include "tuning/listedlines.h"
#include "tuning/soundvalues.h"
#include "tuning/tuningjson.h"
#include "usbctrl/deviceinfo.h"

#include <cstring>

namespace {

QString modelText(uint32_t model)
{
    const QString code =
        QStringLiteral("0x") + QString::number(model, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    const QString name = ModelName(model);
    return name.isEmpty() ? code : QStringLiteral("%1 (%2)").arg(code, name);
}

// What the file asks of this amplifier that it may not have: values no editor of the console produces,
// changed reserved words, a source the model does not offer. English lines, cut to ten.
QStringList refusals(const tuningState &held, const tuningState &wanted, uint32_t model, int channels)
{
    QStringList lines;
    const int inSrc = wanted.param.sys.inSrc;
    if (held.param.sys.inSrc != inSrc && inSrc >= 0 && inSrc < kSourceCount &&
        !inputSourcesOf(model).contains(inSrc))
        lines << QStringLiteral("system: the amplifier has no source %1").arg(inSrc);
    for (const soundvalues::problem &p : soundvalues::scriptProblems(held, wanted, channels))
        lines << p.text();
    return listedlines::cut(lines, listedlines::moreInEnglish());
}

} // namespace

int cmdApply(cliContext &c)
{
    if (c.opt.words.size() != 2)
        return c.report.fail(kExitRefused,
                             QStringLiteral("usage: sorvanti-cli apply FILE.json [--other-model]"));
    const QString path = c.opt.words.at(1);
    QByteArray text;
    if (const int code = readUserFile(c.report, path, kMaxTuningFileBytes, QStringLiteral("tuning"), &text))
        return code;
    // The file's shape is judged before the amplifier is opened: a broken file costs nothing.
    tuningState probe;
    std::memset(&probe, 0, sizeof(probe));
    QString why;
    if (!tuningjson::overlayText(text, &probe, &why))
        return c.report.fail(kExitRefused, QStringLiteral("%1: %2").arg(shownPath(path), why));

    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = session.open())
        return code;
    if (const int code = session.requireServiced())
        return code;
    const tuningState &held = session.held();
    tuningState wanted = held;
    tuningjson::overlayText(text, &wanted, &why);
    // A tuning of another model addresses channels, inputs and sources this one may lay out otherwise.
    const uint32_t fileModel = wanted.param.sys.modelId;
    if (fileModel != session.modelId() && !c.opt.otherModel)
        return c.report.fail(
            kExitRefused,
            QStringLiteral("%1 was written for model %2, the amplifier is model %3; nothing was sent "
                           "(--other-model applies it anyway)")
                .arg(shownPath(path), modelText(fileModel), modelText(session.modelId())));
    const QStringList problems = refusals(held, wanted, session.modelId(), session.outputs());
    if (!problems.isEmpty())
        return c.report.fail(kExitRefused,
                             QStringLiteral("%1 holds values the console's editors do not allow; nothing "
                                            "was sent")
                                 .arg(shownPath(path)),
                             problems);
    QVector<soundvalues::problem> unsound;
    const QVector<paramCommand> commands = tuningCommands(held, wanted, session.outputs(), &unsound);
    if (!unsound.isEmpty())
        return c.report.fail(kExitRefused, QStringLiteral("nothing was sent"),
                             soundvalues::textLines(unsound));
    tuningState reached = held;
    applyTuning(&reached, wanted, session.outputs());
    if (std::memcmp(&reached, &wanted, sizeof(tuningState)) != 0)
        c.report.note(
            QStringLiteral("the file differs in fields no command sets (reserved words, model, version, "
                           "preset bookkeeping, the mixers of other sources, channels the amplifier "
                           "does not have); they stay as the amplifier has them"));
    if (const int code = session.send(commands, QStringLiteral("the tuning")))
        return code;
    c.report.set(QStringLiteral("commands"), commands.size());
    c.report.line(commands.isEmpty() ? QStringLiteral("the amplifier holds this tuning already; nothing sent")
                                     : QStringLiteral("%1 commands sent").arg(commands.size()));
    return kExitOk;
}
