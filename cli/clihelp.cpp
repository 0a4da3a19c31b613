// The help texts.

#include "clicommands.h"

#include "dspmath/chaingrid.h"
#include "tuning/eqimport.h"
#include "tuning/liveedit.h"
#include "tuning/measurement.h"
#include "usbctrl/tvamparam.h"

namespace {

// Printed exactly as typed, with no placeholders filled in, so figures such as 12004 are plain
// text and have to be kept in step by hand with the code and with commandHelp(). The exit codes
// follow the split made in clifiles.cpp, where an output that cannot be written is a failure of
// the run and an input that cannot be read is a refusal.
const char kUsage[] = R"(usage: sorvanti-cli [--demo] [--json] [--no-links] [--verbose] COMMAND ...

commands:
  info                        model, firmware, channels, preset slots and which hold a preset
  dump [-o FILE] [--raw]      the whole tuning as JSON, or the raw 12004-byte image
  backup FILE.amx             every preset into an all-scenes file, as the console's Save All
  restore FILE.amx            the file's presets into the amplifier, as the console's Load All
  preset recall N             recall preset N
  preset save N FILE.amp      preset N into a single-scene file
  preset load FILE.amp N      a single-scene file into preset N, then recall it
  set KEY=VALUE ...           live edits, e.g. ch3.level=-6 ch3.band5.gain=-2.5 source=bluetooth
  apply FILE.json [--other-model]
                              bring the amplifier to a tuning in the dump format, sending what differs
  eq import FILE --channel N [--fit] [--dry-run]
                              measured EQ filters into a channel's bands
  eq fit --measurement FILE --channel N [--target flat|car|FILE] [--range 20-20000]
         [--max-boost 6] [--smoothing 1/6] [--dry-run]
                              a channel's bands fitted to a target from a measurement
  sum --channels 1,2,3 [--measurement N=FILE ...]
                              the channels' summed response at the listening position
  delays --distances 1=120,2=95,3=88 [--dry-run]
                              delays that make the speakers' sound arrive together

options:
  --demo       work on the virtual amplifier of the demo; it keeps its state between calls
  --json       print the result of any command as one JSON document
  --no-links   do not repeat edits on tied channels (the console's links in config.dat)
  --verbose    print the device library's diagnostic lines on standard error
  --help       this text; 'sorvanti-cli COMMAND --help' describes one command

Channels, bands and presets count from 1, as in the console. FILE may be '-' or another
name of standard output, a FIFO or a device: those are written to directly.
exit codes: 0 done; 1 the amplifier or the protocol failed, or a file (standard output
included) could not be written; 2 a bad command, key, value or file, or an input that
cannot be read (nothing was sent); 3 the console is using the amplifier.
)";

// Joins a fixed introduction to a key list asked from liveedit at run time, so the keys shown are
// the ones that module reports. The channel and band ranges in the heading are fixed text and do
// not follow it.
QString setHelp()
{
    QString text = QStringLiteral(
        "usage: sorvanti-cli set KEY=VALUE ...\n\n"
        "Live edits, sent as the console's controls send them. Every value is checked before anything is\n"
        "sent; one bad key or value sends nothing. A level or crossover edit also moves the channel's\n"
        "Link X partners, a band edit its Link EQ partners (config.dat), unless --no-links.\n\n"
        "keys (N: channel 1..12, B: band 1..31):\n");
    // Each entry gets its indent and line break here; an entry that brought its own line break
    // would leave a blank line in the list.
    for (const QString &line : liveedit::keyHelp())
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
    return text;
}

} // namespace

QString usageText()
{
    // Reads one character per byte, so the text above has to stay within Latin-1. An en dash typed
    // in a UTF-8 source is three bytes and would come out as three wrong characters.
    return QString::fromLatin1(kUsage);
}

// Matches the first command word only, exactly and with case: "eq" finds the text for both import
// and fit, while "EQ" or "eq fit" finds nothing. The usage summary is a separate text, so a new
// command needs an entry in both places.
QString commandHelp(const QString &command)
{
    // The adjacent literals are joined into one string at compile time. Nothing is added between
    // the pieces, so each line has to carry its own \n.
    if (command == QLatin1String("info"))
        return QStringLiteral(
            "usage: sorvanti-cli info\n\n"
            "The amplifier's model id and name, firmware version, USB product id, output\n"
            "channels and inputs, input source, preset slots, the slots that hold a preset\n"
            "and the current one.\n");
    // The rule about the terminal is the one checkBinaryOutput() in clifiles.cpp applies. That
    // check also refuses standard output when the report is JSON, since the image and the document
    // would mix there.
    if (command == QLatin1String("dump"))
        return QStringLiteral(
            "usage: sorvanti-cli dump [-o FILE] [--raw]\n\n"
            "The amplifier's whole tuning as JSON, every field of the image and of the\n"
            "sub-output record named (the format 'apply' reads). --raw: the 12004-byte image\n"
            "itself, to FILE or to standard output when that is no terminal.\n");
    // By this text, exit code 1 does not mean that no file was written: a backup that lacks one
    // unreadable preset also ends with it, so the names printed matter to a script.
    if (command == QLatin1String("backup"))
        return QStringLiteral(
            "usage: sorvanti-cli backup FILE.amx\n\n"
            "Every stored preset into an all-scenes file, exactly as the console's Save All\n"
            "writes it. A preset that cannot be read is left out of the file and named; the\n"
            "exit code is then 1.\n");
    // The last clause marks the difference from 'preset load', which recalls the slot it has
    // written.
    if (command == QLatin1String("restore"))
        return QStringLiteral(
            "usage: sorvanti-cli restore FILE.amx\n\n"
            "The presets of an all-scenes file into the amplifier, as the console's Load All:\n"
            "the slots the file names that the amplifier has; the current preset stays.\n");
    // The arguments run from source to destination, which is why their order flips: save takes the
    // slot first and the file second, load the file first and the slot second.
    if (command == QLatin1String("preset"))
        return QStringLiteral(
            "usage: sorvanti-cli preset recall N\n"
            "       sorvanti-cli preset save N FILE.amp\n"
            "       sorvanti-cli preset load FILE.amp N\n\n"
            "The scene window's operations: recall a stored preset; save a stored preset to a\n"
            "single-scene file; write a single-scene file into a preset slot and recall it.\n");
    // Kept in its own function because its key list is built in a loop, unlike the other texts,
    // which are one literal with at most a few numbers filled in.
    if (command == QLatin1String("set"))
        return setHelp();
    // Two separate conditions are described: the values have to be ones the editors can produce,
    // and the model has to match. By this text --other-model lifts only the second.
    if (command == QLatin1String("apply"))
        return QStringLiteral(
            "usage: sorvanti-cli apply FILE.json [--other-model]\n\n"
            "Brings the amplifier to the tuning in FILE (the format 'dump' writes), sending\n"
            "only the commands for what differs. FILE may hold only the fields to change.\n"
            "Fields no command sets (reserved words, model, version, preset bookkeeping) are\n"
            "left as the amplifier has them. Every value the commands would carry must be\n"
            "one the console's editors can produce, and the reserved words they carry must\n"
            "stay as the amplifier has them; otherwise nothing is sent. A FILE whose modelId\n"
            "is not the amplifier's is refused unless --other-model is given.\n");
    // One arg() call is enough for both places that name the filter limit, because it replaces
    // every occurrence of the lowest-numbered marker. The count of 31 bands is typed out and does
    // not follow a constant. The 20-20000 in the synopsis shows the form of --range, not its
    // default, which the text gives as the crossover corners. As described, the car target lies 3
    // dB down at 10 kHz, one decade above 1 kHz.
    if (command == QLatin1String("eq"))
        return QStringLiteral(
                   "usage: sorvanti-cli eq import FILE --channel N [--fit] [--dry-run]\n"
                   "       sorvanti-cli eq fit --measurement FILE --channel N [--target flat|car|FILE]\n"
                   "                           [--range 20-20000] [--max-boost 6] [--smoothing 1/6]\n"
                   "                           [--dry-run]\n\n"
                   "Measured EQ filters into channel N's bands (and its Link EQ partners', unless\n"
                   "--no-links), one filter a line as measurement programs write them:\n"
                   "  Filter  1: ON  PK       Fc   63.5 Hz  Gain  -5.0 dB  Q  4.00\n"
                   "(or BW Oct N for the width), or their table export: a header line\n"
                   "  Number, Enabled, Control, Type, Frequency(Hz), Gain(dB), Q, ...\n"
                   "and one filter a row. Decimal points or commas, thousands grouped as the\n"
                   "locale writes them; a number the file leaves open to two readings is refused.\n"
                   "Peaking filters for one channel only (PK, PEQ), at most %1, within the band\n"
                   "editors' ranges; anything else (Channel: sections and other equaliser commands\n"
                   "included) is refused with its line number and nothing is sent. The filters\n"
                   "fill the bands in frequency order; the bands left over go to 0 dB. A preamp is\n"
                   "reported, not applied. --dry-run shows the bands and sends nothing.\n"
                   "With --fit, a file the bands cannot copy exactly (shelves LS/HS/LSC/HSC with a Q\n"
                   "or a slope such as 'LS 6dB', pass filters LP/HP/LPQ/HPQ/LP1/HP1, notches NO,\n"
                   "all-passes AP, values beyond the bands' ranges, more than %1 filters) comes in\n"
                   "through a fit: the 31 bands fitted to the file's combined response, and the\n"
                   "largest deviation from it printed. Exact peaking lists are imported as they are.\n\n"
                   "eq fit reads a measurement (frequency, dB [, phase] a line; '*' or '#' comments;\n"
                   ".frd; CSV with named columns) and fits channel N's bands so that what the\n"
                   "listener hears (the measurement plus the channel's level, bands and crossovers)\n"
                   "comes near the target: flat, car (+6 dB bass below 100 Hz, -3 dB a decade above\n"
                   "1 kHz) or a FILE in the measurement format. The range defaults to the channel's\n"
                   "crossover corners; boosts stay within --max-boost (dB), cuts may use the whole\n"
                   "band range; the measurement is smoothed by --smoothing (none or 1/N octave).\n"
                   "It prints the bands and the RMS and largest deviation before and after, and\n"
                   "sends the bands (to the Link EQ partners too) unless --dry-run.\n")
            .arg(eqimport::kMaxFilters);
    // The arg() calls fill the lowest marker left, so their order has to follow the numbering:
    // points per octave first, file limit second. The shift by 20 turns bytes into whole MiB and
    // drops any fraction: 16777216 bytes print as 16, but one and a half MiB would print as 1.
    if (command == QLatin1String("sum"))
        return QStringLiteral(
                   "usage: sorvanti-cli sum --channels 1,2,3 [--measurement N=FILE ...] [--json]\n\n"
                   "The summed response of the channels at the listening position, as the console's\n"
                   "summed view predicts it from the amplifier's tuning: every channel's level,\n"
                   "polarity, delay, bands and crossovers with their phase (the console's model of\n"
                   "the filters). Printed as frequency (Hz), level (dB) and phase (degrees) on a\n"
                   "1/%1-octave grid through 1 kHz, from 20 Hz to 20 kHz.\n"
                   "Without measurements the sum is electrical. --measurement N=FILE gives channel\n"
                   "N's speaker as measured at the listening position with its channel flat (the\n"
                   "text a measurement program exports: frequency, dB and optional phase, at most\n"
                   "%2 MiB); it is taken at its own level. A channel given none sums with the\n"
                   "measurement attached to it in the console, if any. A measurement without\n"
                   "phase is given the minimum phase of its magnitude, which leaves out its delay.\n"
                   "With measurements the sum is printed where every one of them reaches. Nothing\n"
                   "is sent.\n")
            .arg(kChainPointsPerOctave)
            .arg(measurement::kMaxFileBytes >> 20);
    // The three numbers are filled in order: speed, step, maximum. As an example of the rule, at
    // 343 m/s the distances in the usage line give channel 1, the farthest, 0 ms; channel 2 is 25
    // cm nearer and needs about 0.73 ms, channel 3 is 32 cm nearer and needs about 0.93 ms, before
    // either is brought to the window's steps.
    if (command == QLatin1String("delays"))
        return QStringLiteral(
                   "usage: sorvanti-cli delays --distances 1=120,2=95,3=88 [--dry-run]\n\n"
                   "Delays that make the speakers' sound arrive at the listener together, from each\n"
                   "channel's distance to the listener in centimetres: the farthest speaker gets\n"
                   "0 ms and every other one the difference at %1 m/s, in the delay window's\n"
                   "%2 ms steps, sent as the delay window sends them. A proposal that needs more\n"
                   "than the delay window's %3 ms is refused and nothing is sent. The channels not\n"
                   "named keep their delays. --dry-run shows the delays and sends nothing.\n")
            .arg(kSpeedOfSoundMps)
            .arg(kDelayStepMs)
            .arg(double(kDelayMaxMs));
    // Reached for an empty word too. The result is a null string, so isEmpty() is enough to tell
    // an unknown command from one with help.
    return QString();
}
