#pragma once

// The first reading of a filter file, line by line: what each line is (a filter, a table row, a
// preamp, something refused or nothing of ours) and the numbers it holds as they are written. The
// numbers' values wait for the whole file: only all of them together say which decimal mark the
// writer used (see decimaltext).

#include "tuning/decimaltext.h"
#include "tuning/eqimport.h"

#include <QStringList>
#include <QVector>

namespace eqimport {
namespace lines {

enum param { ParamFreq, ParamGain, ParamQ, ParamBandwidth, ParamPreamp, ParamCount };

struct number {
    param which;
    QString written; // as the file has it, for messages
    decimaltext::reading reading;
};

struct entry {
    enum kind { Filter, Preamp, Refused };

    entry() = default;
    entry(kind k, int at) : what(k), line(at) {}

    kind what = Refused;
    int line = 0;
    bool on = true;
    QVector<number> numbers;
    problem refused{0, problemKind::BadLine, QString()};
};

// Every line that means something to the import, in the file's order.
QVector<entry> scan(const QStringList &lines);

// Whether `value` is one the parameter can take: the bands' ranges, a bandwidth whose Q they take, a
// preamp of a sensible size. Settles numbers that can be read two ways.
bool fits(param which, double value);
// The parameter's name as the line writes it ("Fc", "Gain", "BW Oct"), and its unit ("Hz", "dB", "").
QString nameOf(param which);
QString rangeText(param which);

} // namespace lines
} // namespace eqimport
