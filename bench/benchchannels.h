#pragma once

// The channels the benchmarks measure, filled the same way wherever a figure is compared with another.

#include "dspmath/filtermath.h"
#include "usbctrl/tvamparam.h"

// What the EQ graph draws in its paint benchmarks: every band moved, both crossovers of another
// family on each channel.
inline void fillGraphChannel(tvam_outchn &c, int ci)
{
    for (int b = 0; b < kPeqBands; ++b)
        c.peq[b].gain = float((b * 5 + ci) % 19) - 9.0f;
    c.hpf = paramfilter{float(1 + ci % 8), 40.0f + 15 * ci, -3.0f, familyCode(ci % 3), 3.0f};
    c.lpf = paramfilter{float(8 - ci % 8), 3000.0f + 900 * ci, -3.0f, familyCode((ci + 2) % 3), 4.0f};
}

// A channel with every filter at work (no band flat, Q of every width), for the filter math and the
// summed response.
inline void fillBusyChannel(tvam_outchn &c, int ci)
{
    for (int b = 0; b < kPeqBands; ++b) {
        c.peq[b].gain = float((b * 7 + ci) % 23) - 11.0f;
        if (c.peq[b].gain == 0.0f)
            c.peq[b].gain = 1.5f;
        c.peq[b].q = 0.5f + float((b + ci) % 9);
    }
    c.hpf = paramfilter{float(1 + ci % 8), 60.0f + 10 * ci, -3.0f, familyCode(ci % 3), 3.0f};
    c.lpf = paramfilter{float(8 - ci % 8), 4000.0f + 500 * ci, -3.0f, familyCode((ci + 1) % 3), 4.0f};
}
