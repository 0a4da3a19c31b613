#pragma once

// How the channel strip reads the numbers of its record: the values it writes, and how it shows a
// value read from the amplifier or a file that is no usable number. Showing never writes the record
// back. Only outchn_main.cpp includes this.

#include "storage/linktables.h"
#include "usbctrl/tvamparam.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace outchnvalues {

constexpr float kLevelOn = 0.0f; // an input switched on by its box plays at full level
constexpr float kFlagOn = 1.0f;
constexpr float kFlagOff = 0.0f;
constexpr float kPhaseInverted = 180.0f;
constexpr float kPhaseNormal = 0.0f;
constexpr double kDelayMin = kDelayMinMs;
constexpr double kDelayMax = kDelayMaxMs;
constexpr double kDelayStep = 0.01;
constexpr int kDelayDigits = 6;

// The level a volume control shows for a stored level: values that are no number, or infinite, are
// shown at the nearer end (NaN as the quietest). A level delta is measured from what the user saw.
inline float shownLevel(float level)
{
    if (std::isnan(level))
        return kLevelMin;
    if (std::isinf(level))
        return level > 0 ? kLevelMax : kLevelMin;
    return level;
}

// A stored phase as the phase button shows it: no number as 0, anything outside 0..180 at the nearer end.
inline float shownPhase(float phase)
{
    return std::isnan(phase) ? kPhaseNormal : std::clamp(phase, kPhaseNormal, kPhaseInverted);
}

// A stored delay as the delay box shows it: shortest form, and a value that is no number or infinite
// as the box would read it back (no number is 0, infinities clamp to the range).
inline QString delayText(float delay)
{
    double shown = delay;
    if (std::isnan(delay))
        shown = kDelayMin;
    else if (std::isinf(delay))
        shown = delay > 0 ? kDelayMax : kDelayMin;
    return QString::number(shown, 'g', kDelayDigits);
}

// The next group of a link button: 0, 1, .., 6, 0, ... A number the tables should never hold starts
// over at 0 rather than count on from it.
inline int32_t nextLinkGroup(int32_t group)
{
    return group >= 0 && group < kLinkGroupMax ? group + 1 : 0;
}

} // namespace outchnvalues
