#pragma once

// Logout, shutdown and `kill` end a process with SIGTERM, SIGHUP or SIGINT. Left to their default, they
// end the console on the spot: the amplifier is never released and q7.dat is never written. While an
// object of this class lives, each of them is announced instead, on the event loop, so the console can
// leave through its own close path.
//
// The handler itself may do almost nothing (a signal can arrive in the middle of any call): it writes
// the signal's number into one end of a socket pair, and a socket notifier on the other end reads it on
// the event loop. Only the Unix family has these signals; elsewhere the object announces nothing.

#include <QObject>

class QSocketNotifier;

class terminationSignals : public QObject {
    Q_OBJECT
public:
    // Catches the three signals from now on. Only one object may catch them at a time; a second one
    // made meanwhile catches nothing (isCatching() says so).
    explicit terminationSignals(QObject *parent = nullptr);
    // Puts the handlers back as they were.
    ~terminationSignals() override;
    terminationSignals(const terminationSignals &) = delete;
    terminationSignals &operator=(const terminationSignals &) = delete;

    bool isCatching() const { return m_notifier != nullptr; }

signals:
    // Once for each signal that arrived, with its number.
    void terminationRequested(int signalNumber);

private:
    void readSignals();

    QSocketNotifier *m_notifier = nullptr;
};
