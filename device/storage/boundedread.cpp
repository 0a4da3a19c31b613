#include "storage/boundedread.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace boundedread {

namespace {

// Read in steps, so that a small file costs what it holds and not the bound.
constexpr qint64 kStepBytes = 64 << 10;

} // namespace

outcome read(const QString &path, qint64 limit)
{
    outcome out;
    QFile file(path);
    // A folder opens on some systems and reads as nothing; it is no file to read.
    if (QFileInfo(path).isDir()) {
        out.failed = failure::open;
        out.error = QString::fromLocal8Bit(std::strerror(EISDIR));
        return out;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        out.failed = failure::open;
        out.error = file.errorString();
        return out;
    }
    QByteArray bytes;
    QByteArray step(int(std::min(kStepBytes, limit + 1)), Qt::Uninitialized);
    while (bytes.size() <= limit) {
        const qint64 got = file.read(step.data(), std::min<qint64>(step.size(), limit + 1 - bytes.size()));
        if (got < 0 || file.error() != QFileDevice::NoError) {
            out.failed = failure::read;
            out.error = file.errorString();
            return out;
        }
        if (got == 0)
            break;
        bytes.append(step.constData(), int(got));
    }
    if (bytes.size() > limit) {
        out.failed = failure::tooLarge;
        return out;
    }
    out.bytes = std::move(bytes);
    return out;
}

} // namespace boundedread
