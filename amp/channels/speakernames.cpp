/*
 * Turns a speaker position id into its caption: the id indexes a table of language keys, and the
 * key found is looked up at each call.
 */
#include "channels/speakernames.h"

#include "languagetables.h"

const char *const kSpeakerNameKeys[kSpeakerPositions] = {
    "router.notused",  "router.flfull",   "router.frfull",   "router.fltw",      "router.frtw",
    "router.flmr",     "router.frmr",     "router.flwf",     "router.frwf",      "router.rlfull",
    "router.rrfull",   "router.rltw",     "router.rrtw",     "router.rlmr",      "router.rrmr",
    "router.rlwf",     "router.rrwf",     "router.sub1",     "router.sub2",      "router.centerfull",
    "router.centertw", "router.centermr", "router.centerwf", "router.RoundLeft", "router.RoundRight",
};

QString speakerName(int channelNameId)
{
    // An id of -1 fails validSpeakerId() and becomes index 0, router.notused.
    return getLangText(QLatin1String(kSpeakerNameKeys[validSpeakerId(channelNameId) ? channelNameId : 0]));
}
