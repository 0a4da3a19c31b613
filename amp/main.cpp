#include "console.h"
#include "consoleresources.h"
#include "singleinstance.h"
#include "usbctrl/hidseam.h"

#include <QApplication>
#include <QByteArray>

int main(int argc, char *argv[])
{
    // The check may run beside a console the user has open: it takes no single-instance guard, and
    // without hidapi's table in the seam it cannot open the amplifier.
    prepareConsoleDisplay();
    if (argc == 2 && QByteArray(argv[1]) == "--self-test")
        return runSelfTest(argc, argv);
    SingleInstance app(argc, argv, QString::fromLatin1(kSingleInstanceKey));
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    if (app.isRunning())
        return kSecondInstanceExitCode;
    setHidSeam(hidapiSeam());
    initConsoleResources();
    return runConsole(app);
}
