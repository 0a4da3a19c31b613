// eq import and eq fit: measured EQ filters into a channel's bands (exactly, or through a fit when the
// bands cannot copy the file), and the bands fitted to a target from a measurement.

#include "clibands.h"
#include "clicommands.h"
#include "clisession.h"

#include "dspmath/eqfit.h"
#include "dspmath/filtermath.h"
#include "storage/linktables.h"
#include "tuning/echotext.h"
#include "tuning/eqimport.h"
#include "tuning/eqimportfit.h"
#include "tuning/measurement.h"
#include "tuning/soundvalues.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

// Turns a filter file or a measurement into new bands for one channel. Both subcommands check
// their options and read their files before a session is opened, then change a copy of the held
// tuning state and pass it to sendBands, which derives the commands from the held and the wanted
// state and sends them unless it is a dry run. An import copies the filters as they are or fits
// bands to their combined response before connecting. Fitting to a measurement needs the channel's
// current settings, so that fit runs after the session is open.
const QString kImportUsage =
    QStringLiteral("usage: sorvanti-cli eq import FILE --channel N [--fit] [--dry-run]");
const QString kFitUsage = QStringLiteral(
    "usage: sorvanti-cli eq fit --measurement FILE --channel N [--target flat|car|FILE] [--range 20-20000] "
    "[--max-boost 6] [--smoothing 1/6] [--dry-run]");

// The JSON form carries three figures, while deviationText prints two: the largest deviation
// outside narrow dips reaches JSON callers only.
QJsonObject deviationObject(const eqfit::deviation &d)
{
    return {{QStringLiteral("rmsDb"), d.rmsDb},
            {QStringLiteral("maxDb"), d.maxDb},
            {QStringLiteral("maxOutsideNarrowDipsDb"), d.maxOutsideDipsDb}};
}

QString deviationText(const eqfit::deviation &d)
{
    return QStringLiteral("RMS %1 dB, largest %2 dB").arg(d.rmsDb, 0, 'f', 2).arg(d.maxDb, 0, 'f', 2);
}

// The returned words are the tail of a longer sentence that the callers build after a colon, hence
// no capital and no full stop.
QString fitProblemText(eqfit::problem p)
{
    switch (p) {
    case eqfit::problem::None:
        break;
    case eqfit::problem::BadMeasurement:
        return QStringLiteral("the measurement's frequencies or levels are not sound");
    case eqfit::problem::BadRange:
        return QStringLiteral("the range must span at least a third of an octave within 20 .. 20000 Hz");
    case eqfit::problem::NoOverlap:
        return QStringLiteral("the measurement covers less than a third of an octave of the range");
    case eqfit::problem::BadRequest:
        return QStringLiteral("a setting is not a number, or the target has no points");
    case eqfit::problem::NoBands:
        return QStringLiteral("no band can be used");
    }
    // Reached for None, and for a value that has no case of its own: the caller then gets an empty
    // text, so a new problem value needs a case above.
    return QString();
}

// What both commands do once the channel's new bands are in `wanted`: the Link EQ partners take them,
// the one check of values stands before anything is sent, the bands are shown, and sent unless dry.
int sendBands(cliContext &c, cliSession &session, int ci, tuningState wanted, int rowsShown,
              const QString &what)
{
    // The held state stays untouched as the reference for the comparison; the changes live in
    // `wanted`, which is passed by value.
    const tuningState &held = session.held();
    const QVector<int> tied = c.opt.noLinks ? QVector<int>() : eqTiedChannels(ci);
    // The partners must be copied before tuningCommands runs, or the commands would be worked out
    // from their old bands.
    for (int i : tied)
        eqimport::copyBands(&wanted.param, ci, i);
    QVector<soundvalues::problem> unsound;
    const QVector<paramCommand> commands = tuningCommands(held, wanted, session.outputs(), &unsound);
    // One unsound value refuses the whole set. This stands before the send and also before the
    // dry-run exit, so a dry run reports the same refusal as a real one.
    if (!unsound.isEmpty())
        return c.report.fail(
            kExitRefused,
            QStringLiteral(
                "the bands would carry values the console's editors do not allow; nothing was sent"),
            soundvalues::textLines(unsound));
    // A bypassed EQ is no reason to refuse: the bands are still sent, and the note explains why
    // nothing changes in the sound.
    if (held.param.scene.outchn[ci].eq_bypass != 0.0f)
        c.report.note(
            QStringLiteral("channel %1's EQ is bypassed: its bands do not play until the bypass is off")
                .arg(ci + 1));
    const paramfilter *bands = wanted.param.scene.outchn[ci].peq;
    QJsonArray bandList;
    c.report.line(QStringLiteral("band  on     freq Hz  gain dB        Q"));
    for (int b = 0; b < kPeqBands; ++b) {
        // The JSON list takes the full set of kPeqBands, whatever the text table leaves out. With
        // rowsShown 3 the table prints bands 1 to 3; with -1 it prints the bands whose gain is not
        // zero.
        bandList.append(bandObject(b, bands[b]));
        // The fit places its bands anywhere: the rows that carry a gain are the ones worth reading.
        if (rowsShown < 0 ? bands[b].gain != 0.0f : b < rowsShown)
            c.report.line(bandRow(b, bands[b]));
    }
    c.report.set(QStringLiteral("channel"), ci + 1);
    c.report.set(QStringLiteral("bands"), bandList);
    QJsonArray tiedList;
    // Channels are indexed from 0 here and numbered from 1 for the user, so a partner at index 3
    // is reported as 4.
    for (int i : tied)
        tiedList.append(i + 1);
    c.report.set(QStringLiteral("tiedChannels"), tiedList);
    // A failed send and a dry run both leave here. Without the dryRun test, a successful dry run
    // would go on to claim that the commands were sent.
    if (const int code = session.sendUnlessDryRun(commands, c.opt.dryRun, QStringLiteral("band"), what);
        code != kExitOk || c.opt.dryRun)
        return code;
    c.report.line(QStringLiteral("%1 band commands sent%2")
                      .arg(commands.size())
                      .arg(tied.isEmpty() ? QString() : QStringLiteral(" (with the Link EQ partners)")));
    return kExitOk;
}

// The channel option, checked before the amplifier is touched; -1 after a failure was reported.
int channelOption(cliContext &c)
{
    // Channel "3" becomes index 2. A result of 0 from positiveNumber becomes -1 and is caught by
    // the test below.
    const int ci = positiveNumber(c.opt.channel) - 1;
    if (ci < 0 || ci >= kChannelCount) {
        // kChannelCount is the program's own bound, which can be checked without a connection;
        // openFor later compares the index with the outputs of the amplifier that is actually
        // there.
        c.report.fail(kExitRefused, QStringLiteral("no channel '%1': channels are 1 .. %2")
                                        .arg(echoText(c.opt.channel))
                                        .arg(kChannelCount));
        return -1;
    }
    return ci;
}

// Opens the amplifier and checks it has the channel; a non-zero exit code otherwise.
int openFor(cliContext &c, cliSession &session, int ci)
{
    // Must come first: the outputs are those of the opened amplifier.
    if (const int code = session.open())
        return code;
    if (ci >= session.outputs())
        return c.report.fail(kExitRefused, QStringLiteral("no channel %1: the amplifier has channels 1 .. %2")
                                               .arg(ci + 1)
                                               .arg(session.outputs()));
    // A dry run sends nothing, so it may go on without the check that a real run has to pass.
    if (!c.opt.dryRun) {
        if (const int code = session.requireServiced())
            return code;
    }
    // Callers take a non-zero result as failure and go on otherwise, so this relies on kExitOk
    // being zero.
    return kExitOk;
}

int eqImport(cliContext &c)
{
    // The words are "eq", "import" and the file, so exactly three; a stray extra word gets the
    // usage text and is not silently dropped.
    if (c.opt.words.size() != 3 || c.opt.channel.isEmpty())
        return c.report.fail(kExitRefused, kImportUsage);
    const QString path = c.opt.words.at(2);
    const int ci = channelOption(c);
    if (ci < 0)
        return kExitRefused;
    // The file is read before the session exists, so a bad file is refused without touching the
    // amplifier.
    const eqimport::result imported = eqimport::readFile(path);
    // The fit is a fallback. A file that can be copied exactly is copied even when --fit was
    // given; a file that cannot is fitted only if it is fittable and the option asks for it.
    const bool throughFit = !imported.ok() && imported.fittable() && c.opt.fit;
    if (!imported.ok() && !throughFit) {
        QStringList problems;
        for (const eqimport::problem &p : imported.errors)
            problems << p.text();
        // Within this branch a fittable file means that --fit was not given, since with it
        // throughFit would be true. The hint therefore never suggests an option already in use.
        if (imported.fittable())
            problems << QStringLiteral("the bands can be fitted to the file's response instead: add --fit");
        return c.report.fail(kExitRefused,
                             QStringLiteral("%1 was not imported; nothing was sent").arg(shownPath(path)),
                             problems);
    }
    // Stays at its defaults on the exact path; it is read below only when throughFit is set.
    eqfit::result fitted;
    if (throughFit) {
        fitted = eqimport::fitToFilters(imported.fitFilters);
        if (!fitted.ok())
            return c.report.fail(kExitRefused, QStringLiteral("the bands cannot be fitted to %1: %2")
                                                   .arg(shownPath(path), fitProblemText(fitted.error)));
    }

    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = openFor(c, session, ci))
        return code;
    // The link tables have to be filled before sendBands asks eqTiedChannels for the partners.
    loadLinks(!c.opt.noLinks);
    // A copy, so that the edits below leave the session's held state as it is for the comparison
    // in sendBands.
    tuningState wanted = session.held();
    int rows = imported.filters.size();
    if (throughFit) {
        eqimport::applyBands(&wanted.param, ci, fitted.bands);
        // Makes sendBands list the bands by their gain. A count would be wrong here, because a fit
        // does not have to fill the bands from the first one upwards.
        rows = -1;
        c.report.line(
            QStringLiteral("channel %1: the file's %2 filters are not all peaking filters within the "
                           "bands' ranges; %3 bands fitted to their combined response")
                .arg(ci + 1)
                .arg(imported.fitFilters.size())
                .arg(fitted.bandsUsed));
        c.report.line(
            QStringLiteral("deviation from the file's response: %1").arg(deviationText(fitted.after)));
        // Both branches set "fitted", so a JSON reader can tell which way the bands were made and
        // whether to expect "deviation".
        c.report.set(QStringLiteral("fitted"), true);
        c.report.set(QStringLiteral("deviation"), deviationObject(fitted.after));
        c.report.set(QStringLiteral("filters"), int(imported.fitFilters.size()));
    } else {
        // Exact path: `rows` keeps the number of filters, and sendBands lists that many bands from
        // the first. The %2 in the message stands twice and one argument fills both, so five
        // filters read "5 filters into bands 1 .. 5".
        eqimport::applyToChannel(&wanted.param, ci, imported.filters);
        c.report.line(QStringLiteral("channel %1: %2 filters into bands 1 .. %2, the other bands at 0 dB")
                          .arg(ci + 1)
                          .arg(imported.filters.size()));
        c.report.set(QStringLiteral("fitted"), false);
        c.report.set(QStringLiteral("filters"), imported.filters.size());
    }
    // The bands carry no preamp: the caller learns that the file's level drop is not in them.
    if (imported.hasPreamp) {
        // The number is set in either output mode; only the way the sentence is reported differs
        // between JSON and text.
        c.report.set(QStringLiteral("preampNotApplied"), imported.preampDb);
        if (c.report.json())
            c.report.note(imported.preampNote());
        else
            c.report.line(imported.preampNote());
    }
    return sendBands(c, session, ci, wanted, rows,
                     throughFit ? QStringLiteral("the fitted bands") : QStringLiteral("the imported bands"));
}

// --smoothing: "none", "0" or "1/N" (N at least 1).
bool smoothingOption(const QString &text, double *octaves)
{
    // Without the option *octaves is left alone, so the caller's own default stands.
    if (text.isEmpty())
        return true;
    if (text == QLatin1String("none") || text == QLatin1String("0")) {
        *octaves = smoothingWidth::kNone;
        return true;
    }
    // At most three digits, so the conversion to int cannot overflow. "1/6" gives 1/6 octave,
    // about 0.167; "1/1000" does not match.
    static const QRegularExpression fraction(QStringLiteral("^1/(\\d{1,3})$"));
    const QRegularExpressionMatch m = fraction.match(text);
    // "1/0" matches the pattern and is stopped here, ahead of the division.
    if (!m.hasMatch() || m.captured(1).toInt() < 1)
        return false;
    *octaves = 1.0 / m.captured(1).toInt();
    return true;
}

// --range LO-HI in Hz.
bool rangeOption(const QString &text, double *lo, double *hi)
{
    // Plain decimals without sign, exponent or spaces, so the dash can only be the separator.
    // "20-20000" gives 20 and 20000.
    static const QRegularExpression span(QStringLiteral("^(\\d+(?:\\.\\d+)?)-(\\d+(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch m = span.match(text);
    if (!m.hasMatch())
        return false;
    *lo = m.captured(1).toDouble();
    *hi = m.captured(2).toDouble();
    // "200-20" and "50-50" match the pattern but fail here, after both outputs have been written;
    // a caller must not use them on false. The 20 to 20000 Hz limits are not tested here.
    return *hi > *lo;
}

// --target flat|car|FILE; false after a failure was reported.
bool targetOption(cliContext &c, targetCurve *target, QString *name)
{
    const QString &t = c.opt.target;
    // No option means flat. The words flat and car are matched before any file is tried, so a file
    // of that name has to be given with a path, such as ./flat.
    if (t.isEmpty() || t == QLatin1String("flat")) {
        *target = targetCurve::flat();
        *name = QStringLiteral("flat");
        return true;
    }
    if (t == QLatin1String("car")) {
        *target = targetCurve::car();
        *name = QStringLiteral("car");
        return true;
    }
    // The target file goes through the same reader as the measurement, so it takes the same
    // formats.
    const measurement::result read = measurement::readFile(t);
    if (!read.ok()) {
        c.report.fail(kExitRefused,
                      QStringLiteral("the target %1 was not read; nothing was sent").arg(shownPath(t)),
                      {read.error->text()});
        return false;
    }
    *target = targetCurve::points(read.data.freqs, read.data.db);
    *name = shownPath(t);
    return true;
}

int eqFit(cliContext &c)
{
    // One measurement: a second --measurement is a typo, not a choice between them.
    if (c.opt.words.size() != 2 || c.opt.channel.isEmpty() || c.opt.measurements.size() != 1)
        return c.report.fail(kExitRefused, kFitUsage);
    const int ci = channelOption(c);
    if (ci < 0)
        return kExitRefused;
    // Both stay 0 when --range is not given. The default depends on the channel's settings, so it
    // is filled in once the session is open.
    double lo = 0, hi = 0;
    if (!c.opt.range.isEmpty() && !rangeOption(c.opt.range, &lo, &hi))
        return c.report.fail(kExitRefused,
                             QStringLiteral("--range '%1': write it as LOW-HIGH in Hz, e.g. 20-20000")
                                 .arg(echoText(c.opt.range)));
    double boost = eqfit::kDefaultMaxBoostDb;
    if (!c.opt.maxBoost.isEmpty()) {
        bool number = false;
        boost = c.opt.maxBoost.toDouble(&number);
        if (!number || !std::isfinite(boost) || boost < 0 || boost > double(kBandGainMax))
            return c.report.fail(kExitRefused, QStringLiteral("--max-boost '%1': a number of dB from 0 to %2")
                                                   .arg(echoText(c.opt.maxBoost))
                                                   .arg(double(kBandGainMax)));
    }
    // A sixth of an octave unless smoothingOption overwrites it.
    double octaves = smoothingWidth::kSixth;
    if (!smoothingOption(c.opt.smoothing, &octaves))
        return c.report.fail(kExitRefused, QStringLiteral("--smoothing '%1': none, or 1/N octave such as 1/6")
                                               .arg(echoText(c.opt.smoothing)));
    targetCurve target;
    QString targetName;
    // targetOption has already reported the failure, so only the exit code is left to return.
    if (!targetOption(c, &target, &targetName))
        return kExitRefused;
    const QString &measurementPath = c.opt.measurements.first();
    const measurement::result measured = measurement::readFile(measurementPath);
    if (!measured.ok())
        return c.report.fail(kExitRefused,
                             QStringLiteral("the measurement %1 was not read; nothing was sent")
                                 .arg(shownPath(measurementPath)),
                             {measured.error->text()});

    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = openFor(c, session, ci))
        return code;
    // As in the import, the tables must be ready before sendBands looks up the partners.
    loadLinks(!c.opt.noLinks);
    // The channel as the amplifier holds it now: it supplies the default range and goes into the
    // request, which is why the fit cannot run before the session is open.
    const tvam_outchn &channel = session.held().param.scene.outchn[ci];
    eqfit::request r;
    r.freqs = measured.data.freqs;
    r.db = measured.data.db;
    r.target = target;
    // Tests the option's text and not lo and hi, because that is what tells a given range from an
    // absent one.
    if (c.opt.range.isEmpty()) {
        const std::array<double, 2> range = eqfit::defaultRange(channel);
        lo = range[0];
        hi = range[1];
    }
    r.rangeLowHz = lo;
    r.rangeHighHz = hi;
    r.maxBoostDb = boost;
    r.smoothing = smoothingWidth{octaves};
    r.channel = channel;
    const eqfit::result fitted = eqfit::fit(r);
    // A range that rangeOption accepted can still fail here, for instance when the measurement
    // covers too little of it.
    if (!fitted.ok())
        return c.report.fail(kExitRefused, QStringLiteral("channel %1 cannot be fitted: %2; nothing was sent")
                                               .arg(ci + 1)
                                               .arg(fitProblemText(fitted.error)));
    // The limits printed are those the fit returns and not the ones requested, rounded to whole
    // Hz.
    c.report.line(QStringLiteral("channel %1: %2 bands fitted to the %3 target over %4 .. %5 Hz")
                      .arg(ci + 1)
                      .arg(fitted.bandsUsed)
                      .arg(targetName)
                      .arg(fitted.rangeLowHz, 0, 'f', 0)
                      .arg(fitted.rangeHighHz, 0, 'f', 0));
    c.report.line(QStringLiteral("before: %1").arg(deviationText(fitted.before)));
    c.report.line(QStringLiteral("after:  %1").arg(deviationText(fitted.after)));
    c.report.set(QStringLiteral("target"), targetName);
    c.report.set(QStringLiteral("range"), QJsonArray{fitted.rangeLowHz, fitted.rangeHighHz});
    c.report.set(QStringLiteral("before"), deviationObject(fitted.before));
    c.report.set(QStringLiteral("after"), deviationObject(fitted.after));
    c.report.set(QStringLiteral("bandsUsed"), fitted.bandsUsed);
    // From here on it is the same path as a fitted import: bands into a copy of the held state,
    // then -1 so that the table lists the bands with a gain.
    tuningState wanted = session.held();
    eqimport::applyBands(&wanted.param, ci, fitted.bands);
    return sendBands(c, session, ci, wanted, -1, QStringLiteral("the fitted bands"));
}

} // namespace

// Dispatches on the second word. value(1) gives an empty string when that word is missing, so a
// bare "eq" ends at the usage text of both subcommands.
int cmdEq(cliContext &c)
{
    const QString sub = c.opt.words.value(1);
    if (sub == QLatin1String("import"))
        return eqImport(c);
    if (sub == QLatin1String("fit"))
        return eqFit(c);
    return c.report.fail(kExitRefused, kImportUsage + QLatin1Char('\n') + kFitUsage);
}
