#pragma once

class QApplication;

// Shows the one main window centred on its screen at its design size, runs the event loop and returns
// its exit code. The caller has already made sure no other copy of the console runs.
int runConsole(QApplication &app);
