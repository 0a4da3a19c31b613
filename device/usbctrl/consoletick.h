#pragma once

// The console's one 10 ms clock. The top bar's connection tick, the graph's repaint check and the
// control service's progress check all run every 10 ms; one timer wakes the process for all three, so an
// idle console wakes a hundred times a second rather than three hundred. Each listener keeps its own
// schedule: it only does work on the ticks where something is due.

#include <QObject>
#include <QTimer>

class consoletick : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 10;

    // The process's clock, made on first use as a child of the application object (so it goes with
    // it); it runs while anything listens.
    static consoletick &instance();

    // Whether the clock wakes the process at all.
    bool isRunning() const { return m_timer.isActive(); }

signals:
    void tick();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    explicit consoletick(QObject *parent);

    QTimer m_timer;
};
