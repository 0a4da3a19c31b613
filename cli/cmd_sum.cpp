// sum and delays: what several speakers add up to at the listening position, and the delays that make
// their sound arrive together.

#include "clicommands.h"
#include "clisession.h"

#include "dspmath/chainsum.h"
#include "dspmath/delayproposal.h"
#include "tuning/channelmeasurements.h"
#include "tuning/echotext.h"
#include "tuning/measuredcurve.h"
#include "tuning/soundvalues.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

namespace {

// Also passed along as the hint line when --channels or a --measurement is malformed, so it has to
// name the same options the parsing below accepts.
const QString kSumUsage =
    QStringLiteral("usage: sorvanti-cli sum --channels 1,2,3 [--measurement N=FILE ...] [--json]");
const QString kDelaysUsage =
    QStringLiteral("usage: sorvanti-cli delays --distances 1=120,2=95,3=88 [--dry-run]");
// Hint for the refusals in cmdDelays that come before any command could go out.
const QString kNothingSent = QStringLiteral("nothing was sent");

// A channel of the command line (1..12) as an index, or -1.
int channelIndex(const QString &word)
{
    // Users count channels from 1 and the code from 0: "3" gives index 2. A number past
    // kChannelCount gives -1, which the callers take as no channel.
    const int n = positiveNumber(word.trimmed());
    return n >= 1 && n <= kChannelCount ? n - 1 : -1;
}

// The way back from indices to the user's numbers: {0, 2} becomes "1, 3".
QString channelWords(const QVector<int> &channels)
{
    QStringList words;
    for (int ci : channels)
        words << QString::number(ci + 1);
    return words.join(QStringLiteral(", "));
}

// "1,2,3": each channel once. False with the reason otherwise.
bool parseChannels(const QString &text, QVector<int> *channels, QString *why)
{
    // The split keeps empty parts, so a stray comma as in "1,,2" reaches channelIndex as an empty
    // word instead of being skipped.
    for (const QString &word : text.split(QLatin1Char(','))) {
        const int ci = channelIndex(word);
        if (ci < 0) {
            *why = QStringLiteral("no channel '%1' in --channels: channels are 1 .. %2")
                       .arg(echoText(word))
                       .arg(kChannelCount);
            // The channels read before the bad word stay in the list, so a caller must not use it
            // after false.
            return false;
        }
        if (channels->contains(ci)) {
            *why = QStringLiteral("channel %1 is named twice in --channels").arg(ci + 1);
            return false;
        }
        // Keeps the order of the command line, which is also the order the heading and the JSON
        // list show.
        channels->append(ci);
    }
    return true;
}

// "N=VALUE", split at its first '='.
bool splitAssignment(const QString &text, int *ci, QString *value)
{
    // Only the first '=' separates, so a path may hold one itself: "3=a=b.txt" gives index 2 and
    // "a=b.txt".
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *ci = channelIndex(text.left(eq));
    *value = text.mid(eq + 1);
    // Both outputs have been written by now even if the answer is false; "3=" is refused here for
    // its empty value.
    return *ci >= 0 && !value->isEmpty();
}

// One channel's curve together with the file it came from, which the messages and the JSON still
// name after reading.
struct givenMeasurement {
    int channel;
    QString path;
    measuredCurve curve;
    bool attached = false; // the console's copy, not a --measurement
};

// Reads each --measurement as the console's reader does, with the same bound; kExitOk or the exit code
// after the report has been told why.
int readMeasurements(cliContext &c, const QVector<int> &channels, QVector<givenMeasurement> *out)
{
    // Files named on the command line are handled strictly: the first one that fails ends the
    // command. The console's own copies further down only cost a note.
    for (const QString &given : c.opt.measurements) {
        givenMeasurement m;
        if (!splitAssignment(given, &m.channel, &m.path))
            return c.report.fail(kExitRefused,
                                 QStringLiteral("'%1' is no --measurement N=FILE").arg(echoText(given)),
                                 {kSumUsage});
        // A file for a channel outside the sum would have no effect, so it is refused rather than
        // quietly ignored.
        if (!channels.contains(m.channel))
            return c.report.fail(kExitRefused, QStringLiteral("channel %1 has a measurement but is not "
                                                              "among --channels %2")
                                                   .arg(m.channel + 1)
                                                   .arg(echoText(c.opt.channels)));
        // Compared before the file is opened, so a repeated channel is reported even if its second
        // file could not be read.
        for (const givenMeasurement &other : *out)
            if (other.channel == m.channel)
                return c.report.fail(
                    kExitRefused, QStringLiteral("channel %1 is given two measurements").arg(m.channel + 1));
        QByteArray bytes;
        // The nonzero code is handed on as it is, with no second message from here.
        if (const int code = readUserFile(c.report, m.path, measurement::kMaxFileBytes,
                                          QStringLiteral("measurement"), &bytes))
            return code;
        const measurement::result read = measurement::parse(measurement::decode(bytes));
        if (!read.ok())
            return c.report.fail(
                kExitRefused,
                QStringLiteral("%1 is no measurement the console can read").arg(shownPath(m.path)),
                {read.error->text()});
        m.curve = measuredCurveOf(read.data);
        // A file can parse and still hold a curve that is unfit to sum, so the curve has a check
        // of its own.
        const measuredProblem problem = checkMeasured(m.curve);
        if (problem != measuredProblem::None)
            return c.report.fail(
                kExitRefused,
                QStringLiteral("%1 cannot be used: %2").arg(shownPath(m.path), measuredProblemText(problem)));
        out->append(m);
    }
    // A checked channel given no file sums with the measurement attached to it in the console, as the
    // summed view does. A kept copy that no longer reads is said and left where it is; the channel is
    // then summed electrically.
    const channelMeasurements kept;
    for (int ci : channels) {
        // A file from the command line takes precedence: for such a channel the console's copy is
        // not even looked at.
        if (std::any_of(out->begin(), out->end(),
                        [ci](const givenMeasurement &g) { return g.channel == ci; }))
            continue;
        givenMeasurement m;
        m.channel = ci;
        m.path = kept.storedPath(ci);
        m.attached = true;
        // Having no stored measurement is an ordinary case and passes without a note.
        if (!QFileInfo(m.path).isFile())
            continue;
        const measurement::result read = measurement::readFile(m.path);
        // m.curve is filled inside the call, and only if the read succeeded. After a failed read,
        // problem is None merely because nothing was checked, so the next test has to ask
        // read.ok() again.
        const measuredProblem problem =
            read.ok() ? checkMeasured(m.curve = measuredCurveOf(read.data)) : measuredProblem::None;
        if (!read.ok() || problem != measuredProblem::None) {
            c.report.note(
                QStringLiteral("channel %1's measurement kept by the console (%2) cannot be used: %3; "
                               "the channel is summed electrically")
                    .arg(ci + 1)
                    .arg(shownPath(m.path), read.ok() ? measuredProblemText(problem) : read.error->text()));
            continue;
        }
        out->append(m);
    }
    return kExitOk;
}

// The C locale keeps the decimal point whatever the user's language, so scripts can parse the
// table: 3.14159 with two decimals gives "3.14".
QString numberText(double v, int decimals)
{
    return QLocale::c().toString(v, 'f', decimals);
}

} // namespace

// Predicts the sum of the checked channels and sends no tuning. Options and measurement files are
// checked first, so a mistake there costs no connection. Then the session supplies the output
// settings, chainSum combines them with the curves, and the result goes out as a text table and as
// JSON values.
int cmdSum(cliContext &c)
{
    if (c.opt.words.size() != 1 || c.opt.channels.isEmpty())
        return c.report.fail(kExitRefused, kSumUsage);
    QVector<int> channels;
    QString why;
    if (!parseChannels(c.opt.channels, &channels, &why))
        return c.report.fail(kExitRefused, why, {kSumUsage});
    QVector<givenMeasurement> given;
    if (const int code = readMeasurements(c, channels, &given))
        return code;

    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = session.open())
        return code;
    // parseChannels knows only the general limit kChannelCount; the real number of outputs is
    // known once the session is open. With 10 outputs, channel 11 (index 10) is refused here.
    for (int ci : channels)
        if (ci >= session.outputs())
            return c.report.fail(kExitRefused,
                                 QStringLiteral("no channel %1: the amplifier has channels 1 .. %2")
                                     .arg(ci + 1)
                                     .arg(session.outputs()));

    chainSum sum(chainGrid::perOctave(kChainLowHz, kChainHighHz, kChainPointsPerOctave));
    for (int ci : channels) {
        // The settings come from the state the session holds, so the prediction describes the
        // tuning as it stands there.
        sum.setChannel(ci, session.held().param.scene.outchn[ci]);
        sum.setChecked(ci, true);
    }
    QJsonArray measured;
    for (const givenMeasurement &m : given) {
        // A refusal here ends the command, also for a copy attached in the console, which
        // readMeasurements would have passed over with a note.
        const measuredProblem problem = sum.setMeasurement(m.channel, m.curve);
        if (problem != measuredProblem::None)
            return c.report.fail(
                kExitRefused,
                QStringLiteral("%1 cannot be used: %2").arg(shownPath(m.path), measuredProblemText(problem)));
        measured.append(QJsonObject{{QStringLiteral("channel"), m.channel + 1},
                                    {QStringLiteral("file"), m.path},
                                    {QStringLiteral("attached"), m.attached},
                                    {QStringLiteral("minimumPhase"), sum.minimumPhase(m.channel)}});
    }

    const chainGrid &grid = sum.grid();
    c.report.line(QStringLiteral("summed response of channels %1 at the listening position, %2")
                      .arg(channelWords(channels), given.isEmpty()
                                                       ? QStringLiteral("electrical (no measurements)")
                                                       : QStringLiteral("with the measurements given or "
                                                                        "attached in the console")));
    c.report.line(QStringLiteral("the prediction follows the console's model of the filters"));
    for (const givenMeasurement &m : given)
        if (sum.minimumPhase(m.channel))
            c.report.note(QStringLiteral("channel %1 was measured without phase: its phase is taken as "
                                         "minimum phase, which leaves out its delay")
                              .arg(m.channel + 1));
    // first() and last() bound the usable grid points as a half-open range. It is narrower than
    // the grid when the measurements do not cover all of it.
    if (sum.first() > 0 || sum.last() < grid.size()) {
        // An empty range has to leave here: the note below reads the point at last() - 1, and the
        // table would have no rows.
        if (sum.first() >= sum.last())
            return c.report.fail(kExitRefused,
                                 QStringLiteral("the measurements share no frequency: nothing to sum"));
        c.report.note(QStringLiteral("the sum is known from %1 Hz to %2 Hz, where every measurement reaches")
                          .arg(numberText(grid.hz(sum.first()), 1), numberText(grid.hz(sum.last() - 1), 1)));
    }
    c.report.line(QStringLiteral("   freq Hz       dB     deg"));
    QJsonArray points;
    // The index i counts grid points, not table rows, so the same i fits both grid.hz() and
    // sum.sum() when the range starts above 0.
    for (std::size_t i = sum.first(); i < sum.last(); ++i) {
        const double hz = grid.hz(i), db = magnitudeDb(sum.sum()[i]), deg = phaseDegrees(sum.sum()[i]);
        // The JSON points keep the full precision; only the text table is rounded.
        points.append(QJsonObject{
            {QStringLiteral("hz"), hz}, {QStringLiteral("db"), db}, {QStringLiteral("deg"), deg}});
        // The widths 10, 8 and 7 with one space between them match the heading line; change them
        // together.
        c.report.line(QStringLiteral("%1 %2 %3")
                          .arg(numberText(hz, 1), 10)
                          .arg(numberText(db, 2), 8)
                          .arg(numberText(deg, 1), 7));
    }
    // Back to the user's numbering from 1, as in the measured entries.
    QJsonArray channelList;
    for (int ci : channels)
        channelList.append(ci + 1);
    c.report.set(QStringLiteral("channels"), channelList);
    c.report.set(QStringLiteral("measurements"), measured);
    c.report.set(QStringLiteral("pointsPerOctave"), kChainPointsPerOctave);
    c.report.set(QStringLiteral("points"), points);
    return kExitOk;
}

// Turns distances into delays and sends them unless --dry-run is given. The proposal is made
// before connecting; then the held tuning is copied, the delays are replaced in the copy, and the
// commands come from comparing the two.
int cmdDelays(cliContext &c)
{
    if (c.opt.words.size() != 1 || c.opt.distances.isEmpty())
        return c.report.fail(kExitRefused, kDelaysUsage);
    std::vector<channelDistance> distances;
    for (const QString &item : c.opt.distances.split(QLatin1Char(','))) {
        int ci = -1;
        QString value;
        bool number = false;
        // The number is parsed only if the split succeeded, so number stays false for either
        // failure and one test covers both. A decimal comma does not survive the outer split:
        // "1=120,5" becomes "1=120" and "5", and the "5" is refused.
        const double cm =
            splitAssignment(item, &ci, &value) ? QLocale::c().toDouble(value.trimmed(), &number) : 0;
        if (!number)
            return c.report.fail(kExitRefused,
                                 QStringLiteral("'%1' in --distances is no CHANNEL=CM (channels 1 .. %2, "
                                                "centimetres with a decimal point)")
                                     .arg(echoText(item))
                                     .arg(kChannelCount),
                                 {kDelaysUsage});
        // Only the form of each item is checked here; whether the distances make a proposal is for
        // delaysFromDistances to decide.
        distances.push_back({ci, cm});
    }
    // The delays depend on the distances alone: a proposal that cannot be made costs no connection.
    const delayProposal proposal = delaysFromDistances(distances);
    if (!proposal.ok())
        return c.report.fail(kExitRefused, QString::fromStdString(proposal.refusal.text()), {kNothingSent});

    cliSession session(c.env, c.report, c.err, c.opt.demo);
    if (const int code = session.open())
        return code;
    for (const channelDistance &d : distances)
        if (d.channel >= session.outputs())
            return c.report.fail(kExitRefused,
                                 QStringLiteral("no channel %1: the amplifier has channels 1 .. %2")
                                     .arg(d.channel + 1)
                                     .arg(session.outputs()),
                                 {kNothingSent});
    // A dry run skips this check, so the table can also be had from an amplifier that would fail
    // it.
    if (!c.opt.dryRun) {
        if (const int code = session.requireServiced())
            return code;
    }
    const tuningState &held = session.held();
    // A full copy in which only the named channels' delays change, so the comparison below finds
    // no other difference to send.
    tuningState wanted = held;
    for (const channelDelay &d : proposal.delays)
        wanted.param.scene.outchn[d.channel].delay = float(d.ms);
    QVector<soundvalues::problem> unsound;
    const QVector<paramCommand> commands = tuningCommands(held, wanted, session.outputs(), &unsound);
    // The delays are sound; the level record they travel in may carry a word no editor would write.
    if (!unsound.isEmpty())
        return c.report.fail(kExitRefused,
                             QStringLiteral("the delays would travel with values the console's editors do "
                                            "not allow; nothing was sent"),
                             soundvalues::textLines(unsound));

    // Printed before anything is sent, so a dry run shows the same table as a real one.
    c.report.line(QStringLiteral("channel  distance cm  delay now ms  proposed ms"));
    QJsonArray rows;
    for (std::size_t i = 0; i < distances.size(); ++i) {
        const int ci = distances[i].channel;
        const double now = double(held.param.scene.outchn[ci].delay);
        // Read by position: this relies on the proposal listing its delays in the order of the
        // distances, unlike the loop above, which goes by d.channel.
        const double proposed = proposal.delays[i].ms;
        rows.append(QJsonObject{{QStringLiteral("channel"), ci + 1},
                                {QStringLiteral("distanceCm"), distances[i].cm},
                                {QStringLiteral("delayNowMs"), now},
                                {QStringLiteral("proposedMs"), proposed}});
        // The widths 7, 12, 13 and 12 line up with the heading; a change to one needs the other.
        c.report.line(QStringLiteral("%1 %2 %3 %4")
                          .arg(ci + 1, 7)
                          .arg(numberText(distances[i].cm, 1), 12)
                          .arg(numberText(now, 2), 13)
                          .arg(numberText(proposed, 2), 12));
    }
    // Set before sending, so the rows are in the report even if the sending fails.
    c.report.set(QStringLiteral("delays"), rows);
    // A dry run returns here with kExitOk, before the line that counts the commands as sent.
    if (const int code = session.sendUnlessDryRun(commands, c.opt.dryRun, QStringLiteral("delay"),
                                                  QStringLiteral("the delays"));
        code != kExitOk || c.opt.dryRun)
        return code;
    c.report.line(QStringLiteral("%1 delay commands sent").arg(commands.size()));
    return kExitOk;
}
