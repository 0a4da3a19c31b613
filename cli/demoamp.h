#pragma once

// The --demo amplifier: the virtual amplifier of the demo console, whose state lives in a file of the
// user's data folder between calls, so a script can set, dump and restore against it as against a
// real one. A missing or damaged file starts it afresh with the demo tuning.

#include <QString>

#include <memory>

namespace sim {
class VirtualAmp;
}

namespace demoamp {

constexpr const char *kStateFileName = "demo-amplifier.dat";

// The amplifier as the file in `folder` left it, or a fresh demo amplifier (then `why` says why, when
// a file was there).
std::unique_ptr<sim::VirtualAmp> load(const QString &folder, QString *why);
// Keeps its state in `folder`; false when the file could not be written (the old one stays).
bool save(const sim::VirtualAmp &amp, const QString &folder);

} // namespace demoamp
