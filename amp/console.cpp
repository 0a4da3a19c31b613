#include "console.h"

#include "ampform.h"
#include "singleinstance.h"

#include "consoleresources.h"
#include "storage/instancelock.h"
#include "storage/programfolder.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

void prepareConsoleDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

int runConsole(QApplication &app)
{
    // However the event loop ends (the close command, the window manager, the session), the window
    // goes here, before the application object: its windows, the top bar, the control service and the
    // transport go with it, and the transport closes the amplifier.
    const std::unique_ptr<ampform> window(ampform::instance());
    // The screen that holds the window, whole (not just its free area), as the window is centred on it.
    QScreen *screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, kMainWindowWidth, kMainWindowHeight);
    window->show();
    window->setGeometry(QRect(centredMainWindowPosition(area), QSize(kMainWindowWidth, kMainWindowHeight)));
    // Logout, shutdown and `kill` take the close command's road too. Made after the window, so it goes
    // first and no signal is announced to a window on its way out.
    terminationSignals endings;
    QObject::connect(&endings, &terminationSignals::terminationRequested, window.get(),
                     &ampform::slot_terminationRequested);
    return app.exec();
}

int runSelfTest(int &argc, char **argv)
{
    // The check may run beside a console the user has open, so it keeps its hands off everything that
    // console owns: no HID layer is installed (no amplifier can be opened), and the files a console
    // keeps (config.dat, the language setting) go to a folder of the check's own, removed at the end.
    // The folder is made before the application object, which it outlives.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "self-test failed: no temporary folder: %s\n",
                     qPrintable(scratch.errorString()));
        return 1;
    }
#ifdef Q_OS_UNIX
    // Without a runtime folder from the session (a login over ssh, a build machine) Qt makes one of its
    // own in the temporary folder and leaves it there. The scratch folder serves instead: it is ours
    // alone, as a runtime folder must be, and goes at the end.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path()));
#endif
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    setProgramFolderOverride(scratch.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());

    initConsoleResources();
    QStringList failed;
    int images = 0;
    QDirIterator it(QStringLiteral(":/res/imgs"), QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++images;
        if (QImage(path).isNull())
            failed << path;
    }
    if (images == 0)
        failed << QStringLiteral("no images compiled in");

    {
        // Gone before the scratch folder and the application object, as after a normal run.
        const std::unique_ptr<ampform> window(ampform::instance());
        window->resize(kMainWindowWidth, kMainWindowHeight);
        window->show();
        QCoreApplication::processEvents();
        if (window->grab().isNull())
            failed << QStringLiteral("the main window did not paint");
    }

    if (!failed.isEmpty()) {
        std::fprintf(stderr, "self-test failed: %s\n", qPrintable(failed.join(QStringLiteral(", "))));
        return 1;
    }
    std::printf("self-test passed: %d images, main window painted on %s\n", images,
                qPrintable(QGuiApplication::platformName()));
    return 0;
}
