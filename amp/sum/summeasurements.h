#pragma once

// Where the summed view finds a channel's measurement: one function, so the view does not care who keeps
// them. A measurement here is the speaker alone at the listening position with its channel flat, at its
// own level (see dspmath/chainmeasurement.h).

#include "dspmath/chainmeasurement.h"

#include <functional>
#include <optional>

using measurementLookup = std::function<std::optional<measuredCurve>(int channel)>;

// No measurement for any channel: what a view shows until it is given the console's store (the main
// window gives it one lookup into its channelMeasurements). Then it shows the electrical sum, and the
// distances and the pair alignment work without measurements.
std::optional<measuredCurve> noMeasurement(int channel);
