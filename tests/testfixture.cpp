#include "testfixture.h"

#include "dialogs.h"
#include "languagetables.h"
#include "singleinstance.h"
#include "storage/linktables.h"
#include "storage/programfolder.h"
#include "usbctrl/hidseam.h"
#include "usbctrl/tvamparam.h"
#include "virtualhidbus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace testfixture {

namespace {

const char kProgramSubfolder[] = "program";
// Qt refuses a runtime folder that others may enter.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString &folderPath()
{
    static QString path;
    return path;
}

[[noreturn]] void giveUp(const QString &why)
{
    std::fprintf(stderr, "test fixture: %s\n", qPrintable(why));
    std::exit(EXIT_FAILURE);
}

QString makeSubfolder(const QString &name, QFile::Permissions permissions = {})
{
    const QString path = QDir(folderPath()).filePath(name);
    if (!QDir().mkpath(path))
        giveUp(QStringLiteral("cannot create %1").arg(path));
    if (permissions && !QFile::setPermissions(path, permissions))
        giveUp(QStringLiteral("cannot restrict %1").arg(path));
    return path;
}

void setVariable(const char *name, const QString &value)
{
    qputenv(name, QFile::encodeName(value));
}

} // namespace

void prepareProcess(const char *argv0)
{
    if (!folderPath().isEmpty())
        return;
    // Run by hand, a suite should not open windows on the desktop either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Lives until the process ends, and takes the folder with it then.
    const QString suite = QFileInfo(QFile::decodeName(argv0)).fileName();
    static QTemporaryDir folder(QDir(QDir::tempPath()).filePath(suite + QStringLiteral("-XXXXXX")));
    if (!folder.isValid())
        giveUp(QStringLiteral("no temporary folder: %1").arg(folder.errorString()));
    folderPath() = folder.path();

    setVariable("HOME", folderPath());
    setVariable("XDG_CONFIG_HOME", makeSubfolder(QStringLiteral(".config")));
    setVariable("XDG_DATA_HOME", makeSubfolder(QStringLiteral(".local/share")));
    setVariable("XDG_CACHE_HOME", makeSubfolder(QStringLiteral(".cache")));
    setVariable("XDG_RUNTIME_DIR", makeSubfolder(QStringLiteral("runtime"), kOwnerOnly));
    QStandardPaths::setTestModeEnabled(true);
    // The product's names, so that its settings land where the console puts them, inside the folder.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    setProgramFolderOverride(makeSubfolder(QString::fromLatin1(kProgramSubfolder)));
    // Even a window built in initTestCase must never wait for a click.
    dialogs::setScripted(true);
}

QString processFolder()
{
    return folderPath();
}

QString programFolder()
{
    return QDir(folderPath()).filePath(QString::fromLatin1(kProgramSubfolder));
}

QString unusedDialogAnswers()
{
    const QStringList unused = dialogs::unusedAnswers();
    dialogs::clearQueues();
    if (unused.isEmpty())
        return QString();
    QString report =
        QStringLiteral("queued dialog answer(s) never used: %1").arg(unused.join(QStringLiteral(", ")));
    QStringList seen;
    for (const dialogs::shownDialog &d : dialogs::shown())
        seen << (d.title.isEmpty() ? d.text : d.title + QStringLiteral(": ") + d.text);
    report += seen.isEmpty() ? QStringLiteral("; no dialog was shown")
                             : QStringLiteral("; dialogs shown: ") + seen.join(QStringLiteral(" | "));
    return report;
}

QString unrequestedViolations()
{
    return sim::VirtualHidBus::instance().settleViolations();
}

QString problemsAfterTest()
{
    QStringList problems;
    for (const QString &p : {unusedDialogAnswers(), unrequestedViolations()})
        if (!p.isEmpty())
            problems << p;
    return problems.join(QLatin1Char('\n'));
}

int finishProcess(int qtestResult)
{
    const QString outside = unrequestedViolations();
    if (outside.isEmpty())
        return qtestResult;
    std::fprintf(stderr, "FAIL!  : outside any test function, %s\n", qPrintable(outside));
    return std::max(qtestResult, 1);
}

} // namespace testfixture

void sorvantiTestCase::init()
{
    // Whatever initTestCase or a previous cleanup provoked belongs to no test; say so here rather than
    // let it pass unseen.
    const QString before = testfixture::unrequestedViolations();
    QVERIFY2(before.isEmpty(), qPrintable(QStringLiteral("before the test began, ") + before));

    if (!keepsSharedState()) {
        initDefaultParam(liveParam());
        initDefaultW5Param(liveW5Param());
        for (int32_t *table : {linkX, linkEQ, linkBTL})
            std::fill(table, table + kChannelCount, 0);
        LanguageTables::instance().setLangMap(LanguageTables::English);
        setHidSeam(sim::VirtualHidBus::seam());
        setProgramFolderOverride(testfixture::programFolder());
    }
    dialogs::setScripted(true);
    dialogs::clearQueues();
    dialogs::clearShown();
    initTest();
}

void sorvantiTestCase::cleanup()
{
    cleanupTest();
    // Runs after a failed test too, so the next one starts clean. A failed test has already said what
    // went wrong; what the fixture finds then is a consequence more often than not, so it is told but
    // not counted as a second failure.
    const bool failedAlready = QTest::currentTestFailed();
    const QString problems = testfixture::problemsAfterTest();
    if (problems.isEmpty())
        return;
    if (failedAlready)
        qWarning("after the failure: %s", qPrintable(problems));
    else
        QFAIL(qPrintable(problems));
}
