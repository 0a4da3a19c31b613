#pragma once

namespace sim {

class VirtualAmp;

// The demo amplifier: a ten-channel model tuned the way an installer might leave a two-way front,
// full-range rears and two subwoofers, with a few presets stored.
void seedDemoTuning(VirtualAmp &amp);

} // namespace sim
