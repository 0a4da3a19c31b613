// apply: the amplifier brought to a tuning in the dump format, with only what differs sent.

#include "clicommands.h"
#include "clisession.h"

#include "dspmath/filtermath.h"
#include "tuning/tuningjson.h"
#include "usbctrl/deviceinfo.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kSpeakerPositions = 25; // the router's list, "not used" first

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Each value a command would carry to the amplifier is held to what the console's editor for it
// allows, where it differs from what the amplifier holds (a value the amplifier itself reported passes
// through unchanged, whatever it is).
class rangeCheck {
public:
    explicit rangeCheck(QStringList &problems) : m_problems(problems) {}

    void number(const QString &where, float held, float wanted, float lo, float hi)
    {
        if (!sameBits(held, wanted) && !(wanted >= lo && wanted <= hi))
            m_problems << QStringLiteral("%1: %2 is outside %3 .. %4")
                              .arg(where)
                              .arg(double(wanted))
                              .arg(double(lo))
                              .arg(double(hi));
    }
    void flag(const QString &where, float held, float wanted)
    {
        if (!sameBits(held, wanted) && wanted != 0.0f && wanted != 1.0f)
            m_problems << QStringLiteral("%1: %2 is neither 0 nor 1").arg(where).arg(double(wanted));
    }
    void whole(const QString &where, float held, float wanted, int lo, int hi)
    {
        if (!sameBits(held, wanted) &&
            !(wanted >= float(lo) && wanted <= float(hi) && wanted == std::floor(wanted)))
            m_problems << QStringLiteral("%1: %2 is no whole number from %3 to %4")
                              .arg(where)
                              .arg(double(wanted))
                              .arg(lo)
                              .arg(hi);
    }
    void family(const QString &where, float held, float wanted)
    {
        if (!sameBits(held, wanted) &&
            !(std::isfinite(wanted) &&
              (wanted - kXoverFamilyBase) / kXoverFamilyStep < float(kXoverFamilies)))
            m_problems << QStringLiteral("%1: %2 is no filter family's code").arg(where).arg(double(wanted));
    }

private:
    QStringList &m_problems;
};

void checkFilter(rangeCheck &check, const QString &at, const paramfilter &h, const paramfilter &w,
                 bool crossover)
{
    if (crossover) {
        check.whole(at + QStringLiteral(".enable"), h.enable, w.enable, 0, kXoverSlopes);
        check.number(at + QStringLiteral(".freq"), h.freq, w.freq, kBandFreqMin, kBandFreqMax);
        check.family(at + QStringLiteral(".q"), h.q, w.q);
        return;
    }
    check.flag(at + QStringLiteral(".enable"), h.enable, w.enable);
    check.number(at + QStringLiteral(".freq"), h.freq, w.freq, kBandFreqMin, kBandFreqMax);
    check.number(at + QStringLiteral(".gain"), h.gain, w.gain, kBandGainMin, kBandGainMax);
    check.number(at + QStringLiteral(".q"), h.q, w.q, kBandQMin, kBandQMax);
}

QStringList rangeProblems(const tuningState &held, const tuningState &wanted, uint32_t model)
{
    QStringList problems;
    rangeCheck check(problems);
    const tvam_sys &hs = held.param.sys, &ws = wanted.param.sys;
    check.number(QStringLiteral("sys.vol_output"), hs.vol_output, ws.vol_output, kMasterLevelMin,
                 kMasterLevelMax);
    check.flag(QStringLiteral("sys.on_output"), hs.on_output, ws.on_output);
    if (hs.inSrc != ws.inSrc && !inputSourcesOf(model).contains(ws.inSrc))
        problems << QStringLiteral("sys.inSrc: the amplifier has no source %1").arg(ws.inSrc);
    for (int ci = 0; ci < outputChannelCountOf(model); ++ci) {
        const tvam_outchn &h = held.param.scene.outchn[ci], &w = wanted.param.scene.outchn[ci];
        const QString at = QStringLiteral("channel %1 ").arg(ci + 1);
        check.number(at + QStringLiteral("volOut"), h.volOut, w.volOut, kLevelMin, kLevelMax);
        check.number(at + QStringLiteral("delay"), h.delay, w.delay, kDelayMinMs, kDelayMaxMs);
        check.number(at + QStringLiteral("phase"), h.phase, w.phase, float(kPhaseMin), float(kPhaseMax));
        check.flag(at + QStringLiteral("enable"), h.enable, w.enable);
        check.flag(at + QStringLiteral("eq_bypass"), h.eq_bypass, w.eq_bypass);
        if (h.channelNameId != w.channelNameId &&
            (w.channelNameId < 0 || w.channelNameId >= kSpeakerPositions))
            problems << at + QStringLiteral("channelNameId: %1 is no speaker position (0 .. %2)")
                                 .arg(w.channelNameId)
                                 .arg(kSpeakerPositions - 1);
        for (int b = 0; b < kPeqBands; ++b)
            checkFilter(check, at + QStringLiteral("peq band %1").arg(b + 1), h.peq[b], w.peq[b], false);
        checkFilter(check, at + QStringLiteral("hpf"), h.hpf, w.hpf, true);
        checkFilter(check, at + QStringLiteral("lpf"), h.lpf, w.lpf, true);
        for (int i = 0; i < sourceInputCount(ws.inSrc); ++i)
            check.number(at + QStringLiteral("mixer level %1").arg(i + 1), *inLevelOf(&h, ws.inSrc, i),
                         *inLevelOf(&w, ws.inSrc, i), kLevelMin, kLevelMax);
    }
    check.number(QStringLiteral("w5.subGain"), held.w5.subGain, wanted.w5.subGain, 0.0f, 1.0f);
    check.flag(QStringLiteral("w5.subOn"), held.w5.subOn, wanted.w5.subOn);
    if (held.w5.subSource != wanted.w5.subSource &&
        (wanted.w5.subSource < 0 || wanted.w5.subSource >= kSourceCount))
        problems << QStringLiteral("w5.subSource: no source %1").arg(wanted.w5.subSource);
    return problems;
}

} // namespace

int cmdApply(cliContext &c)
{
    if (c.opt.words.size() != 2)
        return c.report.fail(kExitRefused, QStringLiteral("usage: sorvanti-cli apply FILE.json"));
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
    const QStringList problems = rangeProblems(held, wanted, session.modelId());
    if (!problems.isEmpty())
        return c.report.fail(kExitRefused,
                             QStringLiteral("%1 holds values the console's editors do not allow; nothing "
                                            "was sent")
                                 .arg(shownPath(path)),
                             problems);
    const QVector<paramCommand> commands = tuningCommands(held, wanted, session.outputs());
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
