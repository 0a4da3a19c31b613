// The console's shared 10 ms clock: it wakes the process only while something listens, and a listener
// that waits in a nested event loop does not stop the others' ticks.

#include "testfixture.h"
#include "usbctrl/consoletick.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <vector>

class tst_consoletick : public sorvantiTestCase {
    Q_OBJECT

private slots:
    void runsOnlyWhileListenedTo();
    void nestedWaitKeepsOthersTicking();
};

void tst_consoletick::runsOnlyWhileListenedTo()
{
    consoletick &clock = consoletick::instance();
    QTRY_VERIFY(!clock.isRunning());
    // Many listeners coming and going: windows and services are made and destroyed all the time in a
    // test run. Each leaving is announced under Qt's connection lock, which the clock must not take
    // again (that hung a run now and then, depending on where the objects lay in memory).
    std::vector<std::unique_ptr<QObject>> listeners;
    for (int i = 0; i < 500; ++i) {
        listeners.push_back(std::make_unique<QObject>());
        connect(&clock, &consoletick::tick, listeners.back().get(), [] {});
    }
    QVERIFY(clock.isRunning());
    int ticks = 0;
    QObject counter;
    connect(&clock, &consoletick::tick, &counter, [&ticks] { ++ticks; });
    QTRY_VERIFY(ticks >= 3);
    listeners.clear();
    QVERIFY(clock.isRunning()); // the counter still listens
    disconnect(&clock, &consoletick::tick, &counter, nullptr);
    QTRY_VERIFY(!clock.isRunning());
}

void tst_consoletick::nestedWaitKeepsOthersTicking()
{
    // One listener's first tick waits in its own event loop (as a synchronisation started from the top
    // bar's tick does) until the other listener has seen ticks of its own.
    consoletick &clock = consoletick::instance();
    int othersTicks = 0;
    bool waited = false;
    QObject waiter, other;
    connect(&clock, &consoletick::tick, &other, [&othersTicks] { ++othersTicks; });
    connect(&clock, &consoletick::tick, &waiter, [&] {
        if (waited)
            return;
        waited = true;
        const int before = othersTicks;
        QEventLoop loop;
        QTimer check;
        connect(&check, &QTimer::timeout, &loop, [&] {
            if (othersTicks >= before + 3)
                loop.quit();
        });
        check.start(1);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit); // the failure ends too
        loop.exec();
    });
    QTRY_VERIFY(waited);
    QVERIFY(othersTicks >= 4); // the tick that started the wait and three during it
}

SORVANTI_TEST_GUILESS_MAIN(tst_consoletick)
#include "tst_consoletick.moc"
