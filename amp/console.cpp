#include "console.h"

#include "ampform.h"
#include "singleinstance.h"

#include <QApplication>
#include <QScreen>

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
