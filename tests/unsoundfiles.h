#pragma once

// The one table of unsound files: a field of each kind of fault (not a number, out of its editor's
// range, another value where the editors write a fixed one or pick from a list), each spoiling one
// word of an otherwise sound tuning. The scene window's Load File and Load All and the command-line
// tool's restore, preset load and apply all run it; each must refuse the file whole and send nothing.

#include "usbctrl/tuningengine.h"

#include <QVector>

#include <functional>
#include <limits>

struct unsoundFile {
    const char *name;
    const char *field; // the record's name of the word spoilt, as the refusal names it
    std::function<void(tuningState &)> spoil;
    // A scene file carries channel records only; the system block and the sub output come in a tuning.
    bool inScene;
};

inline QVector<unsoundFile> unsoundFiles()
{
    // Channel 2, where the demo tuning has a tweeter with crossovers and a mixer.
    constexpr int kChannel = 1;
    constexpr int kBand = 4;
    auto chn = [](tuningState &s) -> tvam_outchn & { return s.param.scene.outchn[kChannel]; };
    return {
        {"band gain NaN", "gain",
         [=](tuningState &s) { chn(s).peq[kBand].gain = std::numeric_limits<float>::quiet_NaN(); }, true},
        {"band gain 1e37", "gain", [=](tuningState &s) { chn(s).peq[kBand].gain = 1e37f; }, true},
        {"delay 11 ms", "delay", [=](tuningState &s) { chn(s).delay = 11.0f; }, true},
        {"phase 90", "phase", [=](tuningState &s) { chn(s).phase = 90.0f; }, true},
        {"family code below the first", "q", [=](tuningState &s) { chn(s).hpf.q = 0.69410677f; }, true},
        {"crossover slope 9", "enable", [=](tuningState &s) { chn(s).lpf.enable = 9.0f; }, true},
        {"speaker position 99", "channelNameId", [=](tuningState &s) { chn(s).channelNameId = 99; }, true},
        {"mute flag 0.5", "enable", [=](tuningState &s) { chn(s).enable = 0.5f; }, true},
        {"mixer level +6 dB", "inLevels", [=](tuningState &s) { chn(s).inLevels0[1] = 6.0f; }, true},
        {"infinite vol_input", "vol_input",
         [](tuningState &s) { s.param.sys.vol_input = std::numeric_limits<float>::infinity(); }, false},
        {"sub source 7", "subSource", [](tuningState &s) { s.w5.subSource = 7; }, false},
        // In a scene file this one is repaired (the graph writes 0 there); a script asking for it is refused.
        {"band type 2", "type", [=](tuningState &s) { chn(s).peq[kBand].type = 2.0f; }, false},
    };
}
