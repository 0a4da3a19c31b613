#pragma once

// Where the summed view finds a channel's measurement: one function, so the view does not care who keeps
// them. A measurement here is the speaker alone at the listening position with its channel flat, at its
// own level (see dspmath/chainmeasurement.h).

#include "dspmath/chainmeasurement.h"

#include <functional>
#include <optional>

using measurementLookup = std::function<std::optional<measuredCurve>(int channel)>;

// The measurement attached to channel `channel` (0-based), or none. The console keeps no measurements of
// its own yet, so there is none for any channel: the view shows the electrical sum, and the distances and
// the pair alignment work without them.
std::optional<measuredCurve> attachedMeasurement(int channel);
