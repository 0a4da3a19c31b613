#pragma once

// From one tuning to another. Given the tuning an amplifier holds and the one it should hold, the engine
// lists what differs record by record and the parameter commands that carry the difference over: the
// same codes and payloads the editors send, built by the same payload builders, so the amplifier cannot
// tell a replayed edit from a fresh one. Undo and redo, the A/B comparison and the read-back check all
// stand on it.
//
// Only what a parameter command can set takes part: the input source, the master volume record, and per
// channel (below the model's channel count) the level record, the speaker position, both crossovers,
// the bands, and the mixer of every source the model offers; the sub-output record only when both
// records may be sent. The amplifier takes a mixer only for the source it has selected, so the mixers of
// the other sources go out each after a switch to its source, and the list ends on the wanted source.
// The player source takes enables but has no level address, so its levels are left out. Everything else
// (reserved words, model, version, preset bookkeeping, the mixers of sources the model lacks) is never
// touched.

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
    // How the console shows the bands, which no command carries: a bit per channel drawn as the
    // fixed-frequency graphic EQ, and kGraphicEqEditors for the band editors. A step that switched the
    // mode takes it back with the bands; the amplifier's side of a comparison always holds 0.
    uint32_t graphicEq = 0;
};
constexpr uint32_t kGraphicEqEditors = 1u << 31;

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
    int source;  // the source InSource selects, or whose mixer InEnables and InLevel set; -1 otherwise
};

// The records that differ, in the order their commands go out: first the mixers of the sources the wanted
// tuning does not play, each behind a switch to its source (the amplifier's own source first, which
// needs none); then the wanted input source (the mixer commands after it address it), the master
// volume, each channel in turn with the mixer of the wanted source, and the sub-output record last.
// Empty when the two tunings agree in everything a command can set.
QVector<tuningUnit> tuningDifferences(const tuningState &held, const tuningState &wanted, int channels);

// The commands that bring an amplifier holding `held` to `wanted`, one per differing record. The last
// guard before the amplifier: when any of them would carry a value the console's editors cannot produce
// (tuning/soundvalues.h), the list is empty and `unsound` (when given) names every such value, so the
// caller can tell the user why nothing went; an empty list with no problems means the two agree.
QVector<paramCommand> tuningCommands(const tuningState &held, const tuningState &wanted, int channels,
                                     QVector<soundvalues::problem> *unsound);
QVector<paramCommand> tuningCommands(const tuningState &held, const tuningState &wanted, int channels);
paramCommand commandFor(const tuningUnit &unit, const tuningState &wanted);

// Writes into `target` exactly what tuningCommands(*target, wanted) sets on the amplifier, and nothing
// else: applied to the tuning the amplifier held, it gives the tuning the amplifier holds afterwards.
// With `taken` at 0 or more, only what the first `taken` of those commands set: the tuning of an
// amplifier that took the list that far and no further.
void applyTuning(tuningState *target, const tuningState &wanted, int channels, int taken = -1);

// The sources whose mixers the engine brings over for a model: those it offers, or only the wanted one
// for a model the console does not know (selecting a source the amplifier lacks could be refused).
QVector<int> mixSources(uint32_t modelId, int wantedSource);

// The router input that carries input `input` of `source` in an InLevel command; -1 where the source
// has no level address (the player).
int levelRouterInput(int source, int input);
