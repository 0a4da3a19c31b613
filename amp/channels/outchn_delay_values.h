#pragma once

// The numbers of the delay window: how a channel's delay and phase are shown as milliseconds, slider
// steps and centimetres, and the limits every edit is held to. Records come from the amplifier and from
// files, so each conversion accepts any float and gives something the controls can show.

#include "usbctrl/tvamparam.h"

#include <algorithm>
#include <cmath>

// The slider counts hundredths of a millisecond and moves two of them per arrow key.
constexpr int kDelaySliderPerMs = 100;
constexpr int kDelaySliderMax = int(kDelayMaxMs) * kDelaySliderPerMs;
constexpr int kDelaySliderStep = 2;
constexpr double kDistanceStepCm = 0.1;
constexpr double kDistanceMaxCm = kDelayMaxMs * kSpeedOfSoundMps / 1000.0 * 100.0;

// A float from the record holds hundredths only approximately (0.29 is stored as 0.28999999); this
// much of a hundredth is forgiven before truncating, so the slider sits where the ms cell says.
constexpr double kSliderTruncationSlack = 1e-3;

// The delay a row shows and edits from: NaN reads as 0, anything else is held to 0..10 ms.
inline float shownDelay(float delayMs)
{
    if (std::isnan(delayMs))
        return kDelayMinMs;
    return std::clamp(delayMs, kDelayMinMs, kDelayMaxMs);
}

// Slider position of a delay: hundredths of a millisecond, truncated.
inline int delaySliderPosition(float delayMs)
{
    return int(std::floor(double(shownDelay(delayMs)) * kDelaySliderPerMs + kSliderTruncationSlack));
}

// The delay of a slider position; a position outside the slider's range is held to 0..10 ms.
inline float sliderDelay(int position)
{
    return shownDelay(float(position * kDelayStepMs));
}

// The distance sound travels in delayMs, in centimetres.
inline double delayDistanceCm(float delayMs)
{
    return double(shownDelay(delayMs)) * kSpeedOfSoundMps / 1000.0 * 100.0;
}

// The phase spin box's value for a record's phase: NaN reads as 0, anything else is held to 0..180 and
// truncated.
inline int shownPhase(float phase)
{
    if (std::isnan(phase))
        return kPhaseMin;
    return int(std::clamp(phase, float(kPhaseMin), float(kPhaseMax)));
}
