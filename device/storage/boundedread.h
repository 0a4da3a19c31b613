#pragma once

// Reading a file the user named, with a bound. A path may name a stream (a FIFO, /dev/zero, a
// terminal) whose size says nothing, so the bytes are counted as they come: one byte past the bound
// stops the read, and the file is refused without holding more than bound + 1 bytes.
//
//     const boundedread::outcome in = boundedread::read(path, kMaxTuningBytes);
//     if (in.failed == boundedread::failure::tooLarge) ...; else if (!in.ok()) show(in.error);

#include <QByteArray>
#include <QString>

namespace boundedread {

enum class failure {
    none,
    open,     // the file could not be opened (missing, no permission, a folder)
    read,     // reading stopped with an error of the file system
    tooLarge, // more bytes than the bound
};

struct outcome {
    failure failed = failure::none;
    QByteArray bytes; // what was read; empty unless ok()
    QString error;    // the system's own words for open and read failures ("No such file or directory")

    bool ok() const { return failed == failure::none; }
};

outcome read(const QString &path, qint64 limit);

} // namespace boundedread
