#include "consoleresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE cannot stand inside a namespace; this wrapper keeps it out of callers' scopes.
static void registerImages()
{
    Q_INIT_RESOURCE(sorvanti);
}

void initConsoleResources()
{
    static const bool done = (registerImages(), true);
    Q_UNUSED(done)
}
