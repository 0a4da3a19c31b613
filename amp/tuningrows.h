#pragma once

// The differences between the screen's tuning and the amplifier's, as the check window lists them: one
// row per field that differs, with the channel, the field's caption and both values as text. The rows
// come from the tuning engine's comparison, so they cover exactly what "Send the screen's values"
// would send.

#include "usbctrl/tuningengine.h"

#include <QString>
#include <QVector>

struct checkRow {
    QString channel;
    QString field;
    QString screen;
    QString amplifier;
};

// The amplifier's tuning is the held one: the mixer fields compared are those of the screen's source.
QVector<checkRow> checkRows(const tuningState &screen, const tuningState &amplifier, int channels);
