#include "fuzzapp.h"

#include "consoleresources.h"
#include "dialogs.h"
#include "languagetables.h"
#include "storage/programfolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/sorvanti-fuzz-XXXXXX"));
    if (!dir.isValid()) {
        fprintf(stderr, "no scratch folder: %s\n", qPrintable(dir.errorString()));
        abort();
    }
    return dir;
}

} // namespace

QString scratchFolder()
{
    return scratch().path();
}

QString scratchPath(const QString &name)
{
    return scratch().filePath(name);
}

QApplication *app()
{
    static QApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QSettings and QStandardPaths read these before anything is written: the upgrade window's
        // remembered folder and every cache land in the scratch folder, never in the real home.
        const QString home = scratchFolder();
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString dir = home + QLatin1Char('/') + QString::fromLatin1(var).toLower();
            QDir().mkpath(dir);
            qputenv(var, QFile::encodeName(dir));
        }
        // Millions of runs would otherwise each print the console's log lines.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
            if (type == QtFatalMsg) {
                fprintf(stderr, "%s\n", qPrintable(msg));
                abort();
            }
        });
        static int argc = 1;
        static char name[] = "sorvanti-fuzz";
        static char *argv[] = {name, nullptr};
        auto *a = new QApplication(argc, argv);
        // The windows paint with their real images, as the console does.
        initConsoleResources();
        QStandardPaths::setTestModeEnabled(true);
        const QString programFiles = home + QStringLiteral("/program");
        QDir().mkpath(programFiles);
        setProgramFolderOverride(programFiles);
        dialogs::setScripted(true);
        LanguageTables::instance().setLangMap(0);
        return a;
    }();
    return instance;
}

void silenceStdout()
{
    if (!std::freopen("/dev/null", "w", stdout))
        fprintf(stderr, "stdout stays open\n");
}

bool writeFile(const QString &path, const void *data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(static_cast<const char *>(data), qint64(size)) == qint64(size);
}

void expect(bool ok, const char *what)
{
    if (ok)
        return;
    fprintf(stderr, "fuzz check failed: %s\n", what);
    abort();
}

} // namespace fuzz
