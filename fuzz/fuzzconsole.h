#pragma once

// The real console window for the targets that feed it a scene or an image: created once per process,
// shown offscreen, with no amplifier on the bus (every command it tries fails at once, so nothing
// waits), started from the demo tuning.

#include "usbctrl/tvamparam.h"

class ampform;

namespace fuzz {

// The main window, set up on first use: application, demo image arrived, window shown.
ampform *console();

// The demo amplifier's image (ten channels, ten slots, firmware 1.2.3).
const tvam_param &demoImage();

// Puts the demo image back into the live image the way an arriving image does, with channel 0
// current.
void resetConsole();

// Held for one input. It starts with no dialog answer queued or remembered, the router and delay
// windows closed and channel 0 current, and ends with what the input left for later (dialog records, deleted
// widgets, queued events) handled, so that nothing of one input is still allocated when the next one starts.
class inputScope {
public:
    inputScope();
    ~inputScope();
    inputScope(const inputScope &) = delete;
    inputScope &operator=(const inputScope &) = delete;
};

// Lets the console handle what it has queued (layout, show and deferred deletes, its timers).
void settle();

// Renders the EQ graph: every shown channel's curve, as the console computed it.
void paintGraph();

// paintGraph, then, as `view` picks, the whole main window (strips, editors), the router window or the
// delay window, each opened through the top bar's command. Every view refreshes and paints over the
// inputs that pick it; painting all of them for every input would cost more than the rest of the run.
void paintConsole(unsigned view);

// Makes channel ci current as a click on its strip does.
void selectChannel(int ci);

// After a scene reached the console: every channel level lies within -40..0 dB, and every byte but
// the repaired levels is the one that arrived.
void checkSceneArrived(const tvam_scene &arrived);

} // namespace fuzz
