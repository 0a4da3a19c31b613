// The help texts.

#include "clicommands.h"

#include "tuning/eqimport.h"
#include "tuning/liveedit.h"

namespace {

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
  eq import FILE --channel N [--dry-run]
                              measured EQ filters into a channel's bands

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

QString setHelp()
{
    QString text = QStringLiteral(
        "usage: sorvanti-cli set KEY=VALUE ...\n\n"
        "Live edits, sent as the console's controls send them. Every value is checked before anything is\n"
        "sent; one bad key or value sends nothing. A level or crossover edit also moves the channel's\n"
        "Link X partners, a band edit its Link EQ partners (config.dat), unless --no-links.\n\n"
        "keys (N: channel 1..12, B: band 1..31):\n");
    for (const QString &line : liveedit::keyHelp())
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
    return text;
}

} // namespace

QString usageText()
{
    return QString::fromLatin1(kUsage);
}

QString commandHelp(const QString &command)
{
    if (command == QLatin1String("info"))
        return QStringLiteral(
            "usage: sorvanti-cli info\n\n"
            "The amplifier's model id and name, firmware version, USB product id, output\n"
            "channels and inputs, input source, preset slots, the slots that hold a preset\n"
            "and the current one.\n");
    if (command == QLatin1String("dump"))
        return QStringLiteral(
            "usage: sorvanti-cli dump [-o FILE] [--raw]\n\n"
            "The amplifier's whole tuning as JSON, every field of the image and of the\n"
            "sub-output record named (the format 'apply' reads). --raw: the 12004-byte image\n"
            "itself, to FILE or to standard output when that is no terminal.\n");
    if (command == QLatin1String("backup"))
        return QStringLiteral(
            "usage: sorvanti-cli backup FILE.amx\n\n"
            "Every stored preset into an all-scenes file, exactly as the console's Save All\n"
            "writes it. A preset that cannot be read is left out of the file and named; the\n"
            "exit code is then 1.\n");
    if (command == QLatin1String("restore"))
        return QStringLiteral(
            "usage: sorvanti-cli restore FILE.amx\n\n"
            "The presets of an all-scenes file into the amplifier, as the console's Load All:\n"
            "the slots the file names that the amplifier has; the current preset stays.\n");
    if (command == QLatin1String("preset"))
        return QStringLiteral(
            "usage: sorvanti-cli preset recall N\n"
            "       sorvanti-cli preset save N FILE.amp\n"
            "       sorvanti-cli preset load FILE.amp N\n\n"
            "The scene window's operations: recall a stored preset; save a stored preset to a\n"
            "single-scene file; write a single-scene file into a preset slot and recall it.\n");
    if (command == QLatin1String("set"))
        return setHelp();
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
    if (command == QLatin1String("eq"))
        return QStringLiteral(
                   "usage: sorvanti-cli eq import FILE --channel N [--dry-run]\n\n"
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
                   "reported, not applied. --dry-run shows the bands and sends nothing.\n")
            .arg(eqimport::kMaxFilters);
    return QString();
}
