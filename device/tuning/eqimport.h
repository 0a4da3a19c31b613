#pragma once

// Measured EQ, imported. Measurement programs (and the system-wide equalisers that read their output)
// write a filter set as text, one filter a line:
//
//     Filter  1: ON  PK       Fc   63.5 Hz  Gain  -5.0 dB  Q  4.00
//
// parse() reads that shape case-insensitively and with any spacing, decimal commas included; lines
// that are no filter line (blank lines, headers, comments, a preamp) are skipped. The amplifier's bands
// are peaking filters, so any other filter type is refused, as are values outside the band editors'
// ranges and more filters than there are bands: each with its line number, and then nothing may be
// applied. applyToChannel() writes an accepted set into one channel's bands.
//
//     const eqimport::result r = eqimport::readFile(path);
//     if (!r.ok()) { for (const eqimport::problem &p : r.errors) show(p.text()); return; }
//     eqimport::applyToChannel(&image, ci, r.filters); // then send what differs (the tuning engine)

#include "usbctrl/tvamparam.h"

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
    Unreadable,   // the file could not be read (line 0)
    NoFilters,    // not a single filter line (line 0): importing it would flatten the channel
    NotPeaking,   // a shelf, pass or other filter type the bands cannot be
    TooMany,      // a filter past the 31st
    BadLine,      // a filter line whose words cannot be read
    MissingValue, // Fc, Gain or Q absent
    OutOfRange,   // a value outside the band editors' range
};

struct problem {
    int line;
    problemKind kind;
    QString detail; // what was found, in the file's words
    // One line of English: "line 4: ..." (the console may word its own from kind and detail).
    QString text() const;
};

struct result {
    QVector<filter> filters; // in the file's order
    QVector<problem> errors;
    bool ok() const { return errors.isEmpty(); }
};

result parse(const QString &text);
// Reads the file as text (UTF-8 unless it starts with a byte-order mark) and parses it.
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
