/*
 * Picks the folder for the console's files and builds paths inside it. A non-empty override is
 * looked at first on each call; without one, the first call probes the program's own directory by
 * creating a temporary file there, falls back to the per-user folder if that fails, and keeps the
 * answer for the rest of the run. Setting or lifting the override therefore leaves the kept answer
 * as it is.
 */
#include "storage/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

QString &folderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

bool isFolderWritable(const QString &folder, QString *why)
{
    // Permission bits say little on Windows and nothing about read-only mounts; creating a file does.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        // An empty name counts as missing (ENOENT); ENOTDIR is for a path that exists but is a
        // file.
        if (why)
            *why = QFileInfo::exists(folder) ? qt_error_string(ENOTDIR) : qt_error_string(ENOENT);
        return false;
    }
    // The X's become a unique name, so no existing file is touched, and the destructor deletes the
    // probe on return.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".sorvanti-probe-XXXXXX")));
    if (probe.open())
        return true;
    if (why)
        *why = probe.errorString();
    return false;
}

QString chooseDataFolder(const QString &preferred)
{
    if (isFolderWritable(preferred))
        return preferred;
    const QString userFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!QDir().mkpath(userFolder))
        qDebug("cannot create data folder %s", qPrintable(QDir::toNativeSeparators(userFolder)));
    return userFolder;
}

// Without an override, the first call needs a live QCoreApplication, because applicationDirPath()
// depends on it.
QString programFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    // Decided once so that a load and a later save can never land in different folders.
    static const QString resolved = chooseDataFolder(QCoreApplication::applicationDirPath());
    return resolved;
}

QString programFilePath(const QString &fileName)
{
    return programFolder() + QLatin1Char('/') + fileName;
}

void setProgramFolderOverride(const QString &folder)
{
    folderOverride() = folder;
}

void markFileHidden(const QString &path)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    // The old attributes are read first so that read-only and the like survive; the failure value
    // has all bits set and must not be written back.
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t *>(native.utf16()));
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(reinterpret_cast<const wchar_t *>(native.utf16()),
                           attributes | FILE_ATTRIBUTE_HIDDEN);
#else
    Q_UNUSED(path)
#endif
}
