#include "consoleresources.h"
#include "linkreport.h"
#include "usbctrl/hidseam.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    initConsoleResources();
    setHidSeam(hidapiSeam());
    return runLinkReport();
}
