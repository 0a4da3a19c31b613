#pragma once

// Sleeping to the moment, not about it: a block transfer sleeps twice per chunk (for the reply and for
// the pause before the next chunk), hundreds of times per image, and every sleep that wakes late
// lengthens the whole transfer by as much. The sleeps here wait for an absolute deadline on the
// monotonic clock, so time spent before a sleep shortens it instead of adding to it, and a thread doing
// such a transfer can ask the kernel to wake it close to the deadline.

#include <chrono>

namespace precisewait {

using clock = std::chrono::steady_clock;

// Sleeps the calling thread until `deadline` (at once when it has passed) in one sleep; it never spins.
void sleepUntil(clock::time_point deadline);

// The whole milliseconds from now to `deadline`, rounded up so that a wait of that many milliseconds
// does not end before it; 0 once the deadline has passed.
int msUntil(clock::time_point deadline);

// For as long as it lives, the calling thread's timers may run late by at most kTransferSlackNs
// instead of the kernel's default 50 us: 1 ns, the least the kernel takes (0 would bring back its
// default), as every microsecond of slack is paid twice per chunk. The thread's own slack comes back
// afterwards, so the idle console's timers can still be merged. Linux only; elsewhere it does nothing.
class transferSlack {
public:
    static constexpr unsigned long kTransferSlackNs = 1;

    transferSlack();
    ~transferSlack();
    transferSlack(const transferSlack &) = delete;
    transferSlack &operator=(const transferSlack &) = delete;

    // The calling thread's current timer slack in nanoseconds (0 where there is no such setting).
    static unsigned long current();

private:
    unsigned long m_before = 0;
    bool m_set = false;
};

} // namespace precisewait
