/*
 * Turns a steady-clock deadline into waits: sleepUntil blocks until it, msUntil gives the time
 * left as a millisecond count, and transferSlack narrows the thread's timer slack while it lives.
 * Slack belongs to a thread, so the object must be destroyed on the thread that created it.
 */
#include "usbctrl/precisewait.h"

#include <QtGlobal>

#include <cerrno>
#include <thread>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <time.h>
#endif

namespace precisewait {

namespace {

constexpr long kNsPerSecond = 1000000000L;

} // namespace

void sleepUntil(clock::time_point deadline)
{
#ifdef Q_OS_LINUX
    // steady_clock is CLOCK_MONOTONIC here; an absolute sleep on it is one timer in the kernel, and a
    // signal that interrupts it resumes toward the same moment.
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    const long long ns = sinceEpoch.count();
    if (ns <= 0)
        return;
    timespec at;
    // 2500000000 ns becomes 2 s and 500000000 ns; the remainder keeps tv_nsec below one second, as
    // the call requires.
    at.tv_sec = time_t(ns / kNsPerSecond);
    at.tv_nsec = long(ns % kNsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
#else
    std::this_thread::sleep_until(deadline);
#endif
}

int msUntil(clock::time_point deadline)
{
    const auto left = deadline - clock::now();
    if (left <= clock::duration::zero())
        return 0;
    // With 2.1 ms left this gives 3; a plain cast would give 2 and end the wait early.
    return int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

transferSlack::transferSlack()
{
#ifdef Q_OS_LINUX
    const int before = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    if (before < 0)
        return;
    m_before = static_cast<unsigned long>(before);
    // Remembered only on success, so the destructor restores nothing that was not changed.
    m_set = prctl(PR_SET_TIMERSLACK, kTransferSlackNs, 0UL, 0UL, 0UL) == 0;
#endif
}

transferSlack::~transferSlack()
{
#ifdef Q_OS_LINUX
    if (m_set)
        prctl(PR_SET_TIMERSLACK, m_before, 0UL, 0UL, 0UL);
#endif
}

unsigned long transferSlack::current()
{
#ifdef Q_OS_LINUX
    const int slack = prctl(PR_GET_TIMERSLACK, 0UL, 0UL, 0UL, 0UL);
    return slack < 0 ? 0UL : static_cast<unsigned long>(slack);
#else
    return 0UL;
#endif
}

} // namespace precisewait
