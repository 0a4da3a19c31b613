#include "usbctrl/consoletick.h"

#include <QCoreApplication>
#include <QMetaMethod>

consoletick::consoletick(QObject *parent) : QObject(parent), m_timer(this)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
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
    if (signal == QMetaMethod::fromSignal(&consoletick::tick))
        followListeners();
}

void consoletick::disconnectNotify(const QMetaMethod &signal)
{
    // An invalid method: everything was disconnected at once.
    if (!signal.isValid() || signal == QMetaMethod::fromSignal(&consoletick::tick))
        followListeners();
}

void consoletick::followListeners()
{
    // Nobody listening, nothing to wake for.
    if (receivers(SIGNAL(tick())) > 0) {
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_timer.stop();
    }
}
