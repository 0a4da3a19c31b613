/*
 * Sorts a command line in one pass from left to right: flags set a bool, options with a value take
 * the word after them, and the remaining words are kept in order. Parsing stops at the first
 * option that is unknown or lacks its value. Values stay unchecked text here; positiveNumber() is
 * the separate step that turns one into a count.
 */
#include "clioptions.h"

#include "tuning/echotext.h"

bool parseOptions(const QStringList &args, cliOptions *out, QString *why)
{
    // Filled apart and copied to *out only at the end, so a refused command line leaves the
    // caller's options as they were.
    cliOptions o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Advances `i` past the value, so the loop does not sort it a second time. The next word
        // is taken whatever it looks like: "-o --json" names an output file "--json" and leaves
        // JSON mode off.
        auto value = [&](QString *into) {
            if (i + 1 >= args.size()) {
                *why = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            *into = args.at(++i);
            return true;
        };
        if (a == QLatin1String("--demo"))
            o.demo = true;
        else if (a == QLatin1String("--json"))
            o.json = true;
        else if (a == QLatin1String("--no-links"))
            o.noLinks = true;
        else if (a == QLatin1String("--verbose"))
            o.verbose = true;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            o.help = true;
        else if (a == QLatin1String("--raw"))
            o.raw = true;
        else if (a == QLatin1String("--dry-run"))
            o.dryRun = true;
        else if (a == QLatin1String("--other-model"))
            o.otherModel = true;
        else if (a == QLatin1String("--fit"))
            o.fit = true;
        else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            if (!value(&o.output))
                return false;
        } else if (a == QLatin1String("--channel")) {
            if (!value(&o.channel))
                return false;
        } else if (a == QLatin1String("--measurement")) {
            // Goes through a local so that a missing value appends nothing. Repeats add up here,
            // while for the other options with a value the last one wins.
            QString m;
            if (!value(&m))
                return false;
            // eq fit takes one file, sum one per channel (N=FILE)
            o.measurements << m;
        } else if (a == QLatin1String("--target")) {
            if (!value(&o.target))
                return false;
        } else if (a == QLatin1String("--range")) {
            if (!value(&o.range))
                return false;
        } else if (a == QLatin1String("--max-boost")) {
            if (!value(&o.maxBoost))
                return false;
        } else if (a == QLatin1String("--smoothing")) {
            if (!value(&o.smoothing))
                return false;
        } else if (a == QLatin1String("--channels")) {
            if (!value(&o.channels))
                return false;
        } else if (a == QLatin1String("--distances")) {
            if (!value(&o.distances))
                return false;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            *why = QStringLiteral("unknown option %1").arg(echoText(a));
            return false;
        } else {
            // A lone "-" lands here too. A word such as "-3" does not: unless an option took it as
            // its value, it was refused above.
            o.words << a;
        }
    }
    *out = o;
    return true;
}

// Text that is no decimal number and one too large for an int both clear `ok`, so "abc" and
// "99999999999" give 0 just as "-2" does.
int positiveNumber(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok && n > 0 ? n : 0;
}
