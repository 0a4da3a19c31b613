#pragma once

// Which values may reach the amplifier. Every word a command carries is held to what the console's own
// editors can produce: the channel strip, delay window and router (level, delay, phase 0 or 180, the
// switches, the mixer, the speaker position), the band editors and the crossover editor, the master
// volume and the top bar (source, sub output). A value no editor can make (a band gain of 1e37, a
// level that is no number, a phase of 90) is unsound, wherever it comes from: a scene file, a script,
// the history, an amplifier that holds it. Words the console carries without editing them must be
// finite numbers where they are numbers (`vol_input`, `on_input`); reserved words travel as they are.
//
// The lists say where each unsound value sits (preset, channel, band or crossover, mixer input, the
// record's own name for the field), the value and what is allowed, so that a window or the
// command-line tool can word the refusal in its own language.
//
//     const QVector<soundvalues::problem> found = soundvalues::tuningProblems(state, channels);
//     if (!found.isEmpty()) { refuse, naming each; send nothing; }

#include "usbctrl/commpacket.h"
#include "usbctrl/tuningengine.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace soundvalues {

// What a field may hold.
enum class allowedKind {
    Range,  // a number from lo to hi, ends included
    Whole,  // a whole number from lo to hi
    OneOf,  // exactly one of `values`
    Finite, // any number that is neither infinite nor NaN
};

struct allowed {
    allowedKind kind = allowedKind::Finite;
    double lo = 0;
    double hi = 0;
    QVector<double> values;
};

struct problem {
    int preset = -1;  // the file's preset (0-based); -1 for a tuning or a single scene
    int channel = -1; // 0-based; -1 for the system block and the sub-output record
    int filter = -1;  // band 0..30, kFilterHpf, kFilterLpf; -1 for anything else
    int source = -1;  // the mixer's input source for inLevels and inEnables; -1 otherwise
    int input = -1;   // the mixer's input (0-based); -1 otherwise
    QString field;    // the record's name of the word: "gain", "volOut", "inLevels", "subGain", ...
    double value = 0;
    allowed rule;

    // One line of English: "preset 2, channel 3, band 5: gain is 1e+37, allowed -12 .. 12".
    QString text() const;
};

// Every unsound field of a scene that a preset write carries: all twelve channel records (a preset
// holds them all, whichever model plays it), the reserved words aside. `preset` goes into each problem.
QVector<problem> sceneProblems(const tvam_scene &scene, int preset = -1);

// Every unsound field of a tuning that a parameter command can carry: the system block's volume record
// and source, the sub-output record when it may be sent, and each channel below `channels` whole (its
// level record, speaker position, filters and the mixers of every source).
QVector<problem> tuningProblems(const tuningState &state, int channels);

// What one parameter command carries, read back from its payload: the last look before it goes out.
QVector<problem> commandProblems(const paramCommand &command);
QVector<problem> commandProblems(const QVector<paramCommand> &commands);

// A script asks for the tuning `wanted` of an amplifier holding `held`: what the commands that bring it
// there would carry unsound, and the reserved words they carry that the script changed (a reserved word
// goes to the amplifier only as the amplifier has it). Both with "allowed" saying what would be sound.
QVector<problem> scriptProblems(const tuningState &held, const tuningState &wanted, int channels);

// A value as the lists show it: the fewest digits that give the float back, "nan", "inf", "-inf".
QString valueText(double v);

// The problems as the command-line tool prints them: one line of English each, the first ten and then
// "… and N more".
QStringList textLines(const QVector<problem> &problems);

// A scene file may come from an amplifier that keeps other numbers in words the console rewrites every
// time it draws a filter (a band's type, a crossover's gain and type; unused slots of a real amplifier's
// backup do). A finite number there is set to what the graph writes; a NaN or an infinity stays, for the
// check to refuse. Returns how many words changed.
int repairDrawnValues(tvam_scene *scene);

} // namespace soundvalues
