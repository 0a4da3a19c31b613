#include "singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace {

constexpr int kSegmentBytes = 1;

} // namespace

QPoint centredMainWindowPosition(const QRect &screen)
{
    // int division truncates toward zero, also when the screen is smaller than the window.
    return QPoint((screen.width() - kMainWindowWidth) / 2, (screen.height() - kMainWindowHeight) / 2);
}

instanceGuard::instanceGuard(const QString &key, QObject *parent)
    : instanceGuard(key, defaultLockFilePath(key), parent)
{
}

instanceGuard::instanceGuard(const QString &key, const QString &lockFilePath, QObject *parent)
    : QObject(parent), m_key(key), m_lockPath(lockFilePath), m_lock(lockFilePath)
{
    runGuard();
}

instanceGuard::~instanceGuard()
{
    // The server goes before the lock: closing a server deletes the file of its name, and once the lock
    // is free a new first copy may already have made a server under the same name.
    delete m_server;
    m_server = nullptr;
}

QString instanceGuard::defaultLockFilePath(const QString &key)
{
    return instanceLockFilePath(key);
}

void instanceGuard::runGuard()
{
    m_segment.setKey(m_key);
    // The owner's process id alone decides whether a lock is stale; a console runs for hours, so the
    // age of the lock file says nothing.
    m_lock.setStaleLockTime(0);
    if (m_lock.tryLock(0)) {
        becomeFirstCopy();
        return;
    }
    if (m_lock.error() == QLockFile::LockFailedError) {
        // tryLock takes over a lock whose owner has died, so a refusal means the owner runs.
        m_running = true;
        return;
    }
    qDebug("instance lock %s unusable (error %d); the segment decides", qPrintable(m_lockPath),
           int(m_lock.error()));
    if (m_segment.attach(QSharedMemory::ReadWrite)) {
        const bool ownerRuns = ownerAnswers();
        m_segment.detach();
        if (ownerRuns) {
            m_running = true;
            return;
        }
    }
    becomeFirstCopy();
}

bool instanceGuard::ownerAnswers() const
{
    QLocalSocket probe;
    probe.connectToServer(m_key, QIODevice::WriteOnly);
    const bool answered = probe.waitForConnected(kLocalSocketTimeoutMs);
    probe.abort();
    return answered;
}

void instanceGuard::becomeFirstCopy()
{
    m_running = false;
    // A segment found now was left by a copy that died. On Unix the last detach frees it; Windows has
    // freed it with the process already.
    if (m_segment.attach(QSharedMemory::ReadWrite)) {
        qDebug("guard of a copy that no longer runs taken over");
        m_segment.detach();
    }
    if (!m_segment.create(kSegmentBytes, QSharedMemory::ReadWrite)) {
        qDebug("can not creat!");
        return;
    }
    m_server = new QLocalServer(this);
    connect(m_server, &QLocalServer::newConnection, this, &instanceGuard::receiveMessage);
    // The name of a dead copy's server would make listen fail.
    QLocalServer::removeServer(m_key);
    if (!m_server->listen(m_key))
        qDebug("local server %s: %s", qPrintable(m_key), qPrintable(m_server->errorString()));
}

bool instanceGuard::sendMessage(const QString &message)
{
    if (!m_running)
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_key, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kLocalSocketTimeoutMs)) {
        qDebug("%s", qPrintable(socket.errorString()));
        return false;
    }
    socket.write(message.toUtf8());
    // A long message may leave in several writes; success means all of it left.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kLocalSocketTimeoutMs)) {
            qDebug("%s", qPrintable(socket.errorString()));
            return false;
        }
    }
    socket.disconnectFromServer();
    return true;
}

void instanceGuard::receiveMessage()
{
    if (!m_server)
        return;
    QLocalSocket *socket = m_server->nextPendingConnection();
    if (!socket)
        return;
    if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(kLocalSocketTimeoutMs)) {
        qDebug("%s", qPrintable(socket->errorString()));
        socket->deleteLater();
        return;
    }
    QByteArray bytes = socket->readAll();
    const int end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    emit messageReceived(QString::fromUtf8(bytes.constData(), bytes.size()));
    socket->disconnectFromServer();
    socket->deleteLater();
}

SingleInstance::SingleInstance(int &argc, char **argv, const QString &key)
    : QApplication(argc, argv), m_guard(key)
{
    connect(&m_guard, &instanceGuard::messageReceived, this, &SingleInstance::messageReceived);
}

void SingleInstance::receiveMessage()
{
    m_guard.receiveMessage();
}
