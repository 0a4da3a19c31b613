#pragma once

// The --demo amplifier: the virtual amplifier of the demo console, whose state lives in a file of the
// user's data folder between calls, so a script can set, dump and restore against it as against a
// real one. No file starts it afresh with the demo tuning; a file that cannot be read or is damaged is
// never written over (it may be a newer tool's, or hold a script's work): the user decides.

#include <QByteArray>
#include <QString>

#include <memory>

namespace sim {
class VirtualAmp;
}

namespace demoamp {

constexpr const char *kStateFileName = "demo-amplifier.dat";

QString statePath(const QString &folder);
// The amplifier as the file in `folder` left it, a fresh demo amplifier when there is no file, or null
// with `why` when the file cannot be read or is damaged (it is left as it is).
std::unique_ptr<sim::VirtualAmp> load(const QString &folder, QString *why);
// Everything the amplifier keeps, as the file holds it.
QByteArray stateOf(const sim::VirtualAmp &amp);
// Keeps its state in `folder`, whole or not at all; false with the system's reason when the file could
// not be written (the old one stays).
bool save(const sim::VirtualAmp &amp, const QString &folder, QString *why);

} // namespace demoamp
