#include "usbctrl/consoletick.h"

#include <QCoreApplication>
#include <QMetaMethod>

consoletick::consoletick(QObject *parent) : QObject(parent), m_timer(this)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The last listener gone: the clock stops at its next tick rather than when the listener leaves,
        // because Qt announces a disconnection under a lock that asking who listens would take again.
        if (!isSignalConnected(QMetaMethod::fromSignal(&consoletick::tick))) {
            m_timer.stop();
            return;
        }
        // A listener's work may wait in a nested event loop (the top bar's connection check starts a
        // synchronisation). Qt does not fire a timer again while its own timeout is being handled, so
        // the clock is armed afresh first: the graph and the progress bar keep their ticks meanwhile.
        m_timer.start();
        emit tick();
    });
}

consoletick &consoletick::instance()
{
    static consoletick *clock = nullptr;
    if (!clock) {
        clock = new consoletick(QCoreApplication::instance());
        // Gone with the application object; a later one (a test process makes one only) starts afresh.
        QObject::connect(clock, &QObject::destroyed, [] { clock = nullptr; });
    }
    return *clock;
}

void consoletick::connectNotify(const QMetaMethod &signal)
{
    // Qt may call this with its connection lock held: starting a timer takes no such lock, asking who
    // listens would (and could wait on itself).
    if (signal == QMetaMethod::fromSignal(&consoletick::tick) && !m_timer.isActive())
        m_timer.start();
}
