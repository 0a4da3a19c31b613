#include "storage/boundedread.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace boundedread {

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
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        out.failed = failure::read;
        out.error = file.errorString();
        return out;
    }
    if (bytes.size() > limit) {
        out.failed = failure::tooLarge;
        return out;
    }
    out.bytes = std::move(bytes);
    return out;
}

} // namespace boundedread
