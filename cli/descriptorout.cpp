/*
 * Passes the bytes written to a QIODevice straight to a file descriptor that the object owns and
 * closes at its end. writeData repeats single system writes until everything is out or one fails.
 */
#include "descriptorout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// One write() of at most what a single call can take on every system.
constexpr qint64 kMaxStep = 1 << 30;

qint64 writeOnce(int fd, const char *data, qint64 size)
{
#ifdef Q_OS_WIN
    // The count is 32 bits wide here; kMaxStep keeps the cast from cutting it.
    return _write(fd, data, unsigned(size));
#else
    return ::write(fd, data, size_t(size));
#endif
}

void closeDescriptor(int fd)
{
#ifdef Q_OS_WIN
    _close(fd);
#else
    ::close(fd);
#endif
}

} // namespace

descriptorOut::descriptorOut(int fd, QObject *parent) : QIODevice(parent), m_fd(fd)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

descriptorOut::~descriptorOut()
{
    if (m_fd >= 0)
        closeDescriptor(m_fd);
}

qint64 descriptorOut::readData(char *, qint64)
{
    return -1;
}

qint64 descriptorOut::writeData(const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 step = writeOnce(m_fd, data + done, std::min(size - done, kMaxStep));
        if (step < 0 && errno == EINTR)
            continue;
        // A write that takes nothing would loop forever, so zero counts as an I/O error.
        if (step <= 0) {
            setErrorString(QString::fromLocal8Bit(std::strerror(step < 0 ? errno : EIO)));
            return -1;
        }
        done += step;
    }
    return done;
}
