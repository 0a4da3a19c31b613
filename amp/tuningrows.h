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

// The amplifier's tuning is the held one. The mixers of every source the model offers are compared, each
// row naming its source; the channel column names the speaker position the screen's channel drives.
QVector<checkRow> checkRows(const tuningState &screen, const tuningState &amplifier, int channels);
