#include "console.h"

#include "ampform.h"
#include "singleinstance.h"

#include "consoleresources.h"

#include <QApplication>
#include <QDirIterator>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStringList>

#include <cstdio>

int runConsole(QApplication &app)
{
    ampform *window = ampform::instance();
    // The screen that holds the window, whole (not just its free area), as the window is centred on it.
    QScreen *screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, kMainWindowWidth, kMainWindowHeight);
    window->show();
    window->setGeometry(QRect(centredMainWindowPosition(area), QSize(kMainWindowWidth, kMainWindowHeight)));
    return app.exec();
}

int runSelfTest()
{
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

    ampform *window = ampform::instance();
    window->resize(kMainWindowWidth, kMainWindowHeight);
    window->show();
    QCoreApplication::processEvents();
    if (window->grab().isNull())
        failed << QStringLiteral("the main window did not paint");

    if (!failed.isEmpty()) {
        std::fprintf(stderr, "self-test failed: %s\n", qPrintable(failed.join(QStringLiteral(", "))));
        return 1;
    }
    std::printf("self-test passed: %d images, main window painted on %s\n", images,
                qPrintable(QGuiApplication::platformName()));
    return 0;
}
