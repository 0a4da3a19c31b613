#pragma once

// What the band commands share: the links the console would apply, and a band as a text row and as JSON.

#include "usbctrl/tvamparam.h"

#include <QJsonObject>
#include <QString>

// Link X and Link EQ from config.dat (bridges always start undone), or none at all.
void loadLinks(bool links);
// "   5  on      63.0     -5.0     4.00"
QString bandRow(int b, const paramfilter &f);
QJsonObject bandObject(int b, const paramfilter &f);
