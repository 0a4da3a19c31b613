#pragma once

// What every fuzz target shares: one offscreen application for the process, created before the first
// input, with the console's debug chatter silenced so the fuzzer's own lines stay readable, and a
// scratch folder that takes every file the console would otherwise write into the user's home or next
// to the program (settings, config.dat, q7.dat, the inputs written as files).

#include <QString>

class QApplication;

namespace fuzz {

// Creates the application on first use (offscreen, quiet, dialogs scripted, settings and program
// files redirected into the scratch folder, English captions) and returns it.
QApplication *app();

// The process's scratch folder; removed when the process ends normally.
QString scratchFolder();
// A path inside the scratch folder.
QString scratchPath(const QString &name);

// The transport prints the device's strings to stdout on every open; thousands of opens per second
// would bury the fuzzer's report. libFuzzer writes to stderr, so nothing of value is lost.
void silenceStdout();

// Bytes written whole to `path`; false when that failed.
bool writeFile(const QString &path, const void *data, size_t size);

// Aborts with `what` when `ok` is false: a broken promise of the console is a finding like a crash.
void expect(bool ok, const char *what);

} // namespace fuzz
