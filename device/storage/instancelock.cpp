#include "storage/instancelock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSharedMemory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

constexpr int kLockNameHashChars = 16;

// The temporary folder is shared by all users on Unix. The guard keeps to one user's desktop, as the
// segment does (another user's segment is out of reach), so the lock is one per user there.
QByteArray userTag()
{
#ifdef Q_OS_UNIX
    return QByteArray::number(uint(::getuid()));
#else
    return QByteArray();
#endif
}

} // namespace

QString instanceLockFilePath(const QString &key)
{
    // The key is free text; its hash makes a file name that is safe everywhere.
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8() + '\n' + userTag(), QCryptographicHash::Sha1).toHex();
    return QDir(QDir::tempPath())
        .filePath(
            QStringLiteral("sorvanti-guard-%1.lock").arg(QString::fromLatin1(hash.left(kLockNameHashChars))));
}

amplifierClaim::amplifierClaim(const QString &key, const QString &lockPath) : m_lock(lockPath)
{
    // As the console's guard does: only a running owner counts, however old its lock is.
    m_lock.setStaleLockTime(0);
    if (m_lock.tryLock(0))
        return;
    if (m_lock.error() == QLockFile::LockFailedError) {
        m_consoleHolds = true;
        return;
    }
    // Without its lock the console decides by the segment too; we cannot ask its owner whether it still
    // runs (that takes the local server), so a segment found counts as held: the safe side.
    qDebug("instance lock %s unusable (error %d); the segment decides", qPrintable(lockPath),
           int(m_lock.error()));
    QSharedMemory segment(key);
    if (segment.attach(QSharedMemory::ReadOnly)) {
        segment.detach();
        m_consoleHolds = true;
    }
}

amplifierClaim::~amplifierClaim()
{
    if (m_lock.isLocked())
        m_lock.unlock();
}
