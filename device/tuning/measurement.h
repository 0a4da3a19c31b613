#pragma once

// A measured frequency response, read from the text that measurement programs export.
//
//     * comment lines start with '*' (or '#') and may stand anywhere
//     * Delay 0.25 ms                      <- a delay the header names is kept (ms, s or us)
//     20.0    85.3    -12.5                <- frequency in Hz, level in dB, phase in degrees (optional)
//     20.5    85.1    ?                    <- '?': the value is missing
//
// The same columns come as .frd files, and as CSV with a header row that names its columns: then the
// column named "frequency" (or "freq", "hz") and the one named "raw" (or else "spl", "magnitude",
// "level", "db") are taken, and "phase" if there is one, wherever they stand. Fields are separated by
// spaces, tabs, commas or semicolons.
//
// Commas: a comma can separate fields or be a decimal mark, and the file decides which, once:
//  - a file in which any point has a decimal point uses points: its commas separate fields;
//  - otherwise, a file in which a point has a comma inside a field that spaces, tabs or semicolons
//    delimit ("20,5;85,3", "20,5 85,3") uses decimal commas: its commas never separate;
//  - otherwise commas separate whole numbers ("20,85").
// A line the file's rule cannot read safely is refused: in a file of decimal commas, a line whose only
// separator is a comma ("20,85": 20.85 alone, or 20 and 85?); in any other file, a line without a
// decimal point that has a comma between two digits and another separator too ("20,5 85").
//
// A point whose frequency or level is '?' is skipped; a point without its phase keeps its level, and
// the phase of the whole measurement is then left out (a phase with holes is no phase). Points at 0 Hz
// (the first bin of many exports) are skipped. Frequencies must rise. At least kMinPoints points must lie
// between kLowestHz and kHighestHz. Files are read up to kMaxFileBytes; text that is not UTF-8 is read as
// Latin-1 (UTF-16 with a byte-order mark is read too). A refusal names its line (0: the whole file) and
// the reason, so that any window can word it in its own language.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace measurement {

constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
constexpr double kLowestHz = 20.0;
constexpr double kHighestHz = 20000.0;
constexpr int kMinPoints = 2;
// Levels and phases beyond these are no measurement.
constexpr double kMaxAbsDb = 500.0;
constexpr double kMaxAbsPhaseDeg = 1.0e7;
// Header comments kept for display; a longer header is kept only up to here.
constexpr int kMaxComments = 64;

struct response {
    std::vector<double> freqs;     // Hz, rising
    std::vector<double> db;        // one per frequency
    std::vector<double> phaseDeg;  // one per frequency, or empty
    std::optional<double> delayMs; // the delay the header names, in ms
    QStringList comments;          // the comment lines, without their mark
    int skippedPoints = 0;         // '?' values and 0 Hz points
    bool phaseDropped = false;     // some point had no phase, so none is kept
    bool hasPhase() const { return !phaseDeg.empty(); }
};

enum class reason {
    Unreadable,    // the file cannot be opened or read (line 0)
    TooLarge,      // beyond kMaxFileBytes (line 0)
    UnknownLine,   // text that is no comment, no header and no point
    NoColumns,     // a header row that names no frequency or no level column
    TooFewColumns, // a point without its level
    BadNumber,     // a value that is no finite number
    BadFrequency,  // a negative frequency
    OutOfBounds,   // a level or phase beyond any measurement
    NotRising,     // a frequency not above the one before
    Ambiguous,     // a comma that could separate or be a decimal mark
    TooFewPoints,  // fewer than kMinPoints points in kLowestHz .. kHighestHz (line 0)
};

struct refusal {
    int line = 0; // 1-based; 0 for the file as a whole
    reason why = reason::Unreadable;
    QString detail; // what was found, in the file's words
    // One line of English ("line 12: ..."), for logs and the command-line tool.
    QString text() const;
};

struct result {
    response data;
    std::optional<refusal> error;
    bool ok() const { return !error; }
};

// The file's bytes as text: UTF-8 (a byte-order mark skipped), UTF-16 with a byte-order mark, and
// anything else as Latin-1.
QString decode(const QByteArray &bytes);
result parse(const QString &text);
// Reads at most kMaxFileBytes (from a pipe too) and parses.
result readFile(const QString &path);

} // namespace measurement
