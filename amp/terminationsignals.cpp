#include "terminationsignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX

namespace {

const int kCaught[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kCaughtCount = int(sizeof(kCaught) / sizeof(kCaught[0]));
// The pair's ends: the handler writes into the first, the notifier reads the second.
constexpr int kWriteEnd = 0;
constexpr int kReadEnd = 1;

int g_pair[2] = {-1, -1};
struct sigaction g_previous[kCaughtCount];

void onSignal(int signalNumber)
{
    // Only what is safe in a handler: one write() of one byte. A full pair drops the byte; the signals
    // already waiting in it end the console all the same. errno is the interrupted code's, so it is
    // left as found.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(g_pair[kWriteEnd], &byte, 1);
    (void)written;
    errno = savedErrno;
}

bool setFlags(int fd)
{
    // Non-blocking, so a handler never waits on a full pair; closed in programs the console starts.
    return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

} // namespace

terminationSignals::terminationSignals(QObject *parent) : QObject(parent)
{
    if (g_pair[kWriteEnd] >= 0) {
        qDebug("termination signals are caught already");
        return;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        qDebug("no socket pair for termination signals: errno %d", errno);
        return;
    }
    if (!setFlags(pair[kWriteEnd]) || !setFlags(pair[kReadEnd])) {
        qDebug("termination signal pair not set up: errno %d", errno);
        ::close(pair[kWriteEnd]);
        ::close(pair[kReadEnd]);
        return;
    }
    g_pair[kWriteEnd] = pair[kWriteEnd];
    g_pair[kReadEnd] = pair[kReadEnd];
    m_notifier = new QSocketNotifier(g_pair[kReadEnd], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &terminationSignals::readSignals);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // An interrupted system call starts again rather than failing with EINTR somewhere in Qt.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kCaughtCount; ++i)
        ::sigaction(kCaught[i], &action, &g_previous[i]);
}

terminationSignals::~terminationSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < kCaughtCount; ++i)
        ::sigaction(kCaught[i], &g_previous[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pair[kWriteEnd]);
    ::close(g_pair[kReadEnd]);
    g_pair[kWriteEnd] = g_pair[kReadEnd] = -1;
}

void terminationSignals::readSignals()
{
    unsigned char byte = 0;
    while (::read(g_pair[kReadEnd], &byte, 1) == 1) {
        qDebug("signal %d: leaving", int(byte));
        emit terminationRequested(int(byte));
    }
}

#else

terminationSignals::terminationSignals(QObject *parent) : QObject(parent) {}

terminationSignals::~terminationSignals() = default;

void terminationSignals::readSignals() {}

#endif
