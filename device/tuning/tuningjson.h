#pragma once

// A whole tuning as JSON, every field of the image and the sub-output record under its own name:
//
//     { "format": "sorvanti-tuning", "formatVersion": 1,
//       "scene": { "outchn": [ { "channel": 1, "volOut": -6, ..., "peq": [ { "band": 1, "enable": 1,
//                  "freq": 20, "gain": 0, "q": 3.3, "type": 0 }, ... ], "hpf": {...}, "lpf": {...} },
//                  ... ], "sceneReserved": 0 },
//       "sys": { "vol_input": 0, "vol_output": -12, ..., "modelId": 1778426673, "Version": 66051 },
//       "w5": { "present": 1, "subOn": 0, ... } }
//
// A float is written in the fewest digits that read back as the same float; the values JSON has no
// number for are strings: "nan" (or "nan:7fa00000" for another payload), "inf", "-inf", "-0". So a
// tuning written and read back is the same bytes.
//
// Reading overlays a document onto a tuning: whatever it leaves out keeps its value, so a file may hold
// only the fields it wants to change. A channel or band object may say which one it is ("channel": 3,
// "band": 5, counted from 1); without that, its place in the array says it. Anything that is not a
// field of the format, or a value the field cannot hold, is refused with its path.

#include "usbctrl/tuningengine.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace tuningjson {

constexpr const char *kFormatName = "sorvanti-tuning";
constexpr int kFormatVersion = 1;

QJsonObject toJson(const tuningState &state);
QByteArray toText(const tuningState &state);

bool overlay(const QJsonObject &doc, tuningState *state, QString *why);
// Parses and overlays; a syntax error names its offset in the text.
bool overlayText(const QByteArray &text, tuningState *state, QString *why);

} // namespace tuningjson
