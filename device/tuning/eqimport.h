#pragma once

// Measured EQ, imported. Measurement programs (and the system-wide equalisers that read their output)
// write a filter set as text, one filter a line:
//
//     Filter  1: ON  PK       Fc   63.5 Hz  Gain  -5.0 dB  Q  4.00
//
// or as a table, a header line naming the columns and one filter a row, comma separated:
//
//     Number, Enabled, Control, Type, Frequency(Hz), Gain(dB), Q, ...
//     1, True, Auto, PK, 63.5, -5.0, 4.000, ...
//
// parse() reads both case-insensitively and with any spacing. Numbers are read as the writer's locale
// wrote them: a decimal point or comma, thousands grouped with the other one or with a no-break or thin
// space; the file's own numbers tell which mark is the decimal one, and a number that could still be
// read both ways is refused. A width may be given as "BW Oct N" instead of a Q. Lines that are no filter
// (blank lines, headers, comments) are passed over; a preamp is read and reported, never applied. The
// amplifier's bands are peaking filters for one channel, so any other filter type, a value outside the
// band editors' ranges, more filters than there are bands, sections for channels and the equaliser
// commands that would make the list mean something else (Include:, Copy:, GraphicEQ:, ...) are refused,
// each with its line number, and then nothing may be applied. applyToChannel() writes an accepted set
// into one channel's bands.
//
//     const eqimport::result r = eqimport::readFile(path);
//     if (!r.ok()) { for (const eqimport::problem &p : r.errors) show(p.text()); return; }
//     eqimport::applyToChannel(&image, ci, r.filters); // then send what differs (the tuning engine)
//     if (r.hasPreamp) note(r.preampNote());

#include "usbctrl/tvamparam.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace eqimport {

constexpr int kMaxFilters = kPeqBands;
// Anything longer is no filter list; reading it would only cost memory.
constexpr qint64 kMaxFileBytes = 1 << 20;

struct filter {
    int line; // 1-based line in the text
    bool on;  // OFF filters keep their place as a band switched off
    float freq;
    float gain;
    float q;
};

enum class problemKind {
    Unreadable,     // the file could not be read (line 0)
    NoFilters,      // not a single filter line (line 0): importing it would flatten the channel
    NotPeaking,     // a shelf, pass or other filter type the bands cannot be
    TooMany,        // a filter past the 31st
    BadLine,        // a filter line whose words cannot be read
    MissingValue,   // Fc, Gain or Q absent
    OutOfRange,     // a value outside the band editors' range
    TwoWays,        // a number the file's decimal mark does not settle ("8.000": 8 or 8000)
    ChannelSection, // "Channel:": the file holds filters for chosen channels, not one list
    OtherCommand,   // another equaliser command (GraphicEQ:, Include:, Copy:, Convolution:, ...)
};

struct problem {
    int line;
    problemKind kind;
    QString detail; // what was found, in the file's words (control characters escaped, long text cut)
    // One line of English: "line 4: ..." (the console may word its own from kind and detail).
    QString text() const;
};

struct result {
    QVector<filter> filters; // in the file's order
    QVector<problem> errors;
    // The file's preamp (the sum of its Preamp: lines), which the bands cannot carry.
    bool hasPreamp = false;
    double preampDb = 0;

    bool ok() const { return errors.isEmpty(); }
    // "preamp -3.2 dB not applied"
    QString preampNote() const;
};

result parse(const QString &text);
// The bytes of a filter file as text: Unicode when a byte-order mark says which, UTF-8 when the bytes
// are valid UTF-8, and otherwise Latin-1 (a measurement program writes its locale's code page).
QString decode(const QByteArray &bytes);
// decode() and parse().
result parseBytes(const QByteArray &bytes);
// Reads at most kMaxFileBytes of the file (a stream too) and parses it; a longer one is refused.
result readFile(const QString &path);

// Writes the filters into the bands of channel `ci` of `image`: sorted by frequency (filters of equal
// frequency in file order) into bands 1, 2, ... with their on/off, frequency, gain and Q; every band
// left over gets a gain of 0 dB and keeps the rest. Nothing else of the image changes. False, and
// nothing written, for a channel outside 0..11 or more than 31 filters.
bool applyToChannel(tvam_param *image, int ci, const QVector<filter> &filters);
// Gives channel `to` every band of channel `from` (on/off, frequency, gain, Q), as a Link EQ partner
// takes each band edit. Nothing else changes; channels outside 0..11 are left alone.
void copyBands(tvam_param *image, int from, int to);

} // namespace eqimport
