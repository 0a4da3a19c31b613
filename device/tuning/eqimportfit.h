#pragma once

// A filter file the bands cannot copy exactly (shelves, pass filters, gains beyond their range, more
// filters than bands), brought in through the fit: the channel's 31 bands fitted to the file's combined
// response over the whole band range. The file's filters alone are the aim, so the fit sees a channel
// with no level and no crossovers, and the level is absolute (a shelf's gain is meant as written).
//
//     const eqimport::result read = eqimport::readFile(path);
//     if (read.fittable()) {
//         const eqfit::result fitted = eqimport::fitToFilters(read.fitFilters);
//         // fitted.after.maxDb: the largest deviation from the file's response; ask, then send
//         eqimport::applyBands(&image, ci, fitted.bands);
//     }

#include "dspmath/eqfit.h"
#include "dspmath/filterset.h"

#include <vector>

namespace eqimport {

// The smoothing of the fit to a filter set: the response is smooth already, and a notch narrower than
// this is no dip the bands should chase.
constexpr double kFitSmoothingOctaves = 1.0 / 12.0;

eqfit::request fitRequest(const std::vector<filterset::filter> &filters);
eqfit::result fitToFilters(const std::vector<filterset::filter> &filters);

// Writes the fitted bands (on/off, frequency, gain, Q) into channel ci of image; false, and nothing
// written, for a channel outside 0..11.
bool applyBands(tvam_param *image, int ci, const std::array<paramfilter, kPeqBands> &bands);

} // namespace eqimport
