#pragma once

// The two searches of the EQ fit (eqfit.h tells the whole story): greedy placement and joint search of
// free peaking bands, or the gains of the graphic mode's fixed bands; both end on the editors' steps,
// polished with the exact model and held under the boost cap.

#include "dspmath/bandsolver.h"

#include <vector>

namespace fitsearch {

struct fitted {
    int slot = -1; // the band it belongs to (the graphic mode), or -1 (any free band)
    float freq = 0;
    float gain = 0;
    float q = 0;
};

// Up to `slots` free bands.
std::vector<fitted> parametric(const bandSolver::setup &s, int slots);
// The gains of fixed bands (slot, frequency and Q given; the gain is found).
std::vector<fitted> graphic(const bandSolver::setup &s, const std::vector<fitted> &bands);

} // namespace fitsearch
