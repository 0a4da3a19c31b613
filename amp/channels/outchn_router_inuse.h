#pragma once

// The speaker positions in use: one flag per position of the list, shared by the whole program. A
// position other than 0 ("not used") is in use while an output channel holds it. Ids outside 1..24 are
// never marked and read as free, so an id from the amplifier or a file never indexes past the flags.

#include "channels/speakernames.h"
#include "usbctrl/tvamparam.h"

#include <QtGlobal>

#include <algorithm>

namespace routerinuse {

// One array for the program: an inline function's static is shared by every file that includes this.
inline bool *flags()
{
    static bool inUse[kSpeakerPositions] = {};
    return inUse;
}

// Position 0 means "not used" and is never held.
inline bool holdable(int id)
{
    return id > 0 && validSpeakerId(id);
}

} // namespace routerinuse

inline bool speakerPositionInUse(int id)
{
    return routerinuse::holdable(id) && routerinuse::flags()[id];
}

inline void markSpeakerPosition(int id)
{
    if (routerinuse::holdable(id))
        routerinuse::flags()[id] = true;
}

inline void releaseSpeakerPosition(int id)
{
    if (routerinuse::holdable(id))
        routerinuse::flags()[id] = false;
}

// Brings every flag in line with the positions that `count` consecutive channel records hold.
inline void syncSpeakerPositionsInUse(const tvam_outchn *first, int count)
{
    std::fill(routerinuse::flags(), routerinuse::flags() + kSpeakerPositions, false);
    if (!first)
        return;
    count = qBound(0, count, int(kChannelCount));
    for (int ci = 0; ci < count; ++ci)
        markSpeakerPosition(first[ci].channelNameId);
}
