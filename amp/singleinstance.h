#pragma once

// The application object and its guard against a second copy of the console on the same desktop.
// The first copy holds a guard (a lock file, a one-byte shared-memory segment and a local server, all
// named by one key); a later start finds it, reports isRunning() and the entry point ends with
// kSecondInstanceExitCode before it opens any window or touches the amplifier.

#include "storage/instancelock.h"

#include <QApplication>
#include <QLockFile>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSharedMemory>
#include <QString>

class QLocalServer;

constexpr int kMainWindowWidth = 1366;
constexpr int kMainWindowHeight = 768;
constexpr int kSecondInstanceExitCode = -1;
// Each wait of a local-socket exchange (connect, write, read).
constexpr int kLocalSocketTimeoutMs = 1000;

// Where the main window goes on `screen`: half the differences of the sizes, truncated toward zero,
// so a screen smaller than the window gives a negative position. Only the screen's size counts, not
// its offset on the virtual desktop.
QPoint centredMainWindowPosition(const QRect &screen);

// The guard itself, apart from the application object so that one process can hold several (tests
// run a first and a second copy side by side under their own keys).
//
// A segment on Linux and macOS outlives a copy that crashed, so the segment alone cannot tell a running
// copy from a dead one. The lock file can: it records its owner's process id, and a lock whose owner no
// longer runs is taken over. The first copy therefore decides by the lock, frees a segment and a server
// name left by a dead copy, and then makes its own.
class instanceGuard : public QObject {
    Q_OBJECT
public:
    // Guards under `key`, with the lock file at defaultLockFilePath(key).
    explicit instanceGuard(const QString &key, QObject *parent = nullptr);
    // Guards under `key` with the lock file at `lockFilePath`. When that lock cannot be used at all (no
    // such folder, no permission), the segment decides, and a segment whose owner does not answer on
    // its local server counts as left over.
    instanceGuard(const QString &key, const QString &lockFilePath, QObject *parent = nullptr);
    ~instanceGuard() override;

    // True when another live copy held the guard at construction.
    bool isRunning() const { return m_running; }
    // Delivers one message to the copy that holds the guard; false in that copy itself, and when the
    // message could not be delivered within the time-outs.
    bool sendMessage(const QString &message);

    QString key() const { return m_key; }
    QString lockFilePath() const { return m_lockPath; }
    // The first copy's local server; null in a second copy, or when the segment could not be made.
    QLocalServer *server() const { return m_server; }

    // In the temporary folder, named after the key (and the user on Unix).
    static QString defaultLockFilePath(const QString &key);

signals:
    void messageReceived(QString strMsg);

public slots:
    // Reads one message from the next pending connection and announces it.
    void receiveMessage();

private:
    void runGuard();
    // True when a copy answers on the local server of our key.
    bool ownerAnswers() const;
    void becomeFirstCopy();

    bool m_running = false;
    QString m_key;
    QString m_lockPath;
    QSharedMemory m_segment;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
};

// The console's application object: a QApplication that runs the guard as it is built.
class SingleInstance : public QApplication {
    Q_OBJECT
public:
    // argc must outlive the object, as for QApplication. The product passes kSingleInstanceKey.
    SingleInstance(int &argc, char **argv, const QString &key);

    bool isRunning() const { return m_guard.isRunning(); }
    bool sendMessage(const QString &message) { return m_guard.sendMessage(message); }
    instanceGuard *guard() { return &m_guard; }

signals:
    void messageReceived(QString strMsg);

public slots:
    void receiveMessage();

private:
    // A member, so that its sockets close while the application is still whole.
    instanceGuard m_guard;
};
