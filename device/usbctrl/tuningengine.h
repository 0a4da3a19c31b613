#pragma once

// From one tuning to another. Given the tuning an amplifier holds and the one it should hold, the engine
// lists what differs record by record and the parameter commands that carry the difference over: the
// same codes and payloads the editors send, built by the same payload builders, so the amplifier cannot
// tell a replayed edit from a fresh one. Undo and redo, the A/B comparison and the read-back check all
// stand on it.
//
// Only what a parameter command can set takes part: the input source, the master volume record, and per
// channel (below the model's channel count) the level record, the speaker position, both crossovers,
// the bands, and the mixer of the wanted tuning's input source; the sub-output record only when both
// records may be sent. The player source takes enables but has no level address, so its levels are
// left out. Everything else (reserved words, model, version, preset bookkeeping, the mixers of the other
// sources) is never touched.

#include "usbctrl/commpacket.h"
#include "usbctrl/tvamparam.h"

#include <QVector>

#include <cstdint>

namespace soundvalues {
struct problem;
}

// A whole tuning as the history and the comparison keep it.
struct tuningState {
    tvam_param param;
    tvam_w5param w5;
};

// The live image and sub-output record, copied.
tuningState liveTuning();

// One parameter command, ready for the service.
struct paramCommand {
    uint32_t code;
    ParamPayload payload;
};

// What one command sets.
enum class tuningUnitKind {
    InSource,
    MainVolume,
    OutChnVol,
    ChannelName,
    Hpf,
    Lpf,
    PeqBand,
    InEnables,
    InLevel,
    SubInfo
};

struct tuningUnit {
    tuningUnitKind kind;
    int channel; // -1 for the system-wide records
    int index;   // the band for PeqBand, the router input for InLevel; 0 otherwise
};

// The records that differ, in the order their commands go out: the input source first (the mixer
// commands after it address the new source), then the master volume, each channel in turn, and the
// sub-output record last. Empty when the two tunings agree in everything a command can set.
QVector<tuningUnit> tuningDifferences(const tuningState &held, const tuningState &wanted, int channels);

// The commands that bring an amplifier holding `held` to `wanted`, one per differing record. The last
// guard before the amplifier: when any of them would carry a value the console's editors cannot produce
// (tuning/soundvalues.h), the list is empty and `unsound` (when given) names every such value, so the
// caller can tell the user why nothing went; an empty list with no problems means the two agree.
QVector<paramCommand> tuningCommands(const tuningState &held, const tuningState &wanted, int channels,
                                     QVector<soundvalues::problem> *unsound);
QVector<paramCommand> tuningCommands(const tuningState &held, const tuningState &wanted, int channels);
paramCommand commandFor(const tuningUnit &unit, const tuningState &wanted);

// Writes into `target` exactly what tuningCommands(held, wanted) sets on the amplifier, and nothing
// else: applied to the tuning the amplifier held, it gives the tuning the amplifier holds afterwards.
void applyTuning(tuningState *target, const tuningState &wanted, int channels);

// The router input that carries input `input` of `source` in an InLevel command; -1 where the source
// has no level address (the player).
int levelRouterInput(int source, int input);
