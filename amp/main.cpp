#include "console.h"
#include "consoleresources.h"
#include "hidseam.h"
#include "singleinstance.h"

int main(int argc, char *argv[])
{
    SingleInstance app(argc, argv, QString::fromLatin1(kSingleInstanceKey));
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
    if (app.isRunning())
        return kSecondInstanceExitCode;
    setHidSeam(hidapiSeam());
    initConsoleResources();
    return runConsole(app);
}
