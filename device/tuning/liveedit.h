#pragma once

// One live edit named by a key, as a script gives it: "ch3.level=-6", "ch3.band5.gain=-2.5",
// "ch3.hpf.slope=24", "master.mute=on", "source=bluetooth". Each key stands for one control of the
// console, takes the values that control allows, and sends what that control sends: the same record
// written, the same commands in the same order, ties included (a level or crossover edit repeats on the
// channel's Link X partners, a band edit on its Link EQ partners, as the console's rules do).
//
// Channels, bands and presets are counted from 1 here, as the console shows them.

#include "usbctrl/tuningengine.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace liveedit {

enum class target {
    Level,      // chN.level: dB
    Mute,       // chN.mute: on/off
    Phase,      // chN.phase: degrees
    Delay,      // chN.delay: ms
    BandGain,   // chN.bandB.gain: dB
    BandFreq,   // chN.bandB.freq: Hz
    BandQ,      // chN.bandB.q
    BandOn,     // chN.bandB.on: on/off
    XoverFreq,  // chN.hpf.freq, chN.lpf.freq: Hz
    XoverSlope, // chN.hpf.slope: off or dB per octave
    XoverType,  // chN.hpf.type: butterworth, bessel, linkwitz
    MasterLevel,
    MasterMute,
    Source,
};

struct edit {
    QString key; // as given, for messages
    target what;
    int channel = -1;     // 0-based
    int band = -1;        // 0-based
    int filterIndex = -1; // kFilterHpf or kFilterLpf for the crossover keys
    float value = 0;      // the number the record takes: dB, Hz, ms, degrees, a flag, a slope index, a family
                          // code, a source number
};

// Reads "KEY=VALUE": the key's shape and the value's range, as far as they hold for every model. On
// failure `why` says what is wrong and what the key allows.
bool parse(const QString &assignment, edit *out, QString *why);
// The checks that need the connected model: the channel among its outputs, the source among its sources.
bool fitsModel(const edit &e, uint32_t modelId, QString *why);

// Writes the edit into `state` as the console's control does (and, with `links`, into the tied
// channels of the link tables), and returns the commands the console sends for it, in its order.
QVector<paramCommand> apply(const edit &e, tuningState *state, bool links);

// Every key with what it takes, one a line, for the help text.
QStringList keyHelp();

} // namespace liveedit
