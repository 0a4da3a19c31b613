#pragma once

// What the targets that read outside input promise: whatever they accept reaches the amplifier only as
// values the console's own editors could have produced. unsoundFields() lists the fields of a tuning
// that a command carries and that lie outside those values; carriedBy() reads a list of parameter
// commands back into the tuning they leave on an amplifier, so the same list can judge what went over
// the wire.

#include "usbctrl/tuningengine.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace fuzz {

// The demo amplifier's tuning and sub-output record, as a virtual amplifier of `model` holds them.
tuningState demoTuning(uint32_t model);

QStringList unsoundFields(const tuningState &state, int outputs);

// Writes what each command carries into `state`; false with `why` for a command of a code no tuning
// edit sends, for a channel at or past `outputs`, or for an address the record has not.
bool carriedBy(const QVector<paramCommand> &commands, int outputs, tuningState *state, QString *why);

} // namespace fuzz
