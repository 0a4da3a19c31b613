#pragma once

class QApplication;

// Called before the application object exists. The console draws with the raster engine only: on X11 it
// keeps Qt from loading its GLX integration (an OpenGL driver and its shader compiler, tens of MiB of
// resident memory for nothing the console draws), unless the user has chosen an integration.
void prepareConsoleDisplay();

// Shows the one main window centred on its screen at its design size, runs the event loop, deletes the
// window once the loop has ended and returns the loop's exit code. The caller has already made sure no
// other copy of the console runs, and keeps the application object (and an amplifier it made, as the
// demo does) alive until this returns. Meanwhile SIGTERM, SIGHUP and SIGINT end the console through its
// close command, without the question the command may ask.
int runConsole(QApplication &app);

// The installed program's own check (`sorvanti --self-test`): makes its own application object from the
// arguments, builds the console without opening the amplifier, decodes every compiled-in image and
// paints the main window once. Prints one line saying what it found and returns 0, or names what failed
// and returns 1. Packaging runs it after installing. It leaves nothing behind, in the temporary folder
// neither.
int runSelfTest(int &argc, char **argv);
