#pragma once

// Writing one of our files whole or not at all: scene files, config.dat and q7.dat. The bytes go to a
// temporary file beside the target, which takes the target's place only once every byte is on disk; a
// write that stops anywhere before that leaves the old file exactly as it was, and no temporary file
// behind.

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

namespace wholefile {

enum class failure {
    none,
    open,    // the temporary file could not be created (a missing or read-only folder)
    write,   // fewer bytes than asked reached the temporary file
    replace, // the bytes are written, but the temporary file could not take the target's place
};

struct outcome {
    failure failed = failure::none;
    qint64 written = 0; // bytes that reached the temporary file
    QString error;      // the file system's own words for the failure

    bool ok() const { return failed == failure::none; }
};

outcome write(const QString &path, const char *data, qint64 bytes);

// The seam the "keeps the old file" tests use to make a write fail half-way on the very path the
// console writes. Given the target path and the open temporary file, a hook returns a device open for
// writing through which the bytes go instead (typically one that passes some on to the file and then
// fails), or nullptr to write the file directly. An empty hook removes it.
using deviceHook = std::function<std::unique_ptr<QIODevice>(const QString &path, QIODevice *file)>;
void setDeviceHook(deviceHook hook);

} // namespace wholefile
