#pragma once

// The speaker positions a channel can drive, indexed by channelNameId: language keys of the captions.

#include "usbctrl/tvamparam.h"

#include <QString>

extern const char *const kSpeakerNameKeys[kSpeakerPositions];

// The caption of a position in the current language; an id outside the list reads as "not used".
QString speakerName(int channelNameId);
// Whether an id names a position of the list.
inline bool validSpeakerId(int channelNameId)
{
    return channelNameId >= 0 && channelNameId < kSpeakerPositions;
}
