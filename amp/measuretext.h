#pragma once

// What the device library says about measurements and fits, worded in the console's language: the
// reader's refusals (with the line at fault) and the fitter's problems.

#include "dspmath/eqfit.h"
#include "tuning/measurement.h"

#include <QString>

namespace measuretext {

// "Line 12: '20 85 x' is no point …", or the whole file's reason.
QString refusal(const measurement::refusal &r);
QString fitProblem(eqfit::problem p);
// The file chooser's filter for measurements and target curves, naming what it shows.
QString fileFilter();

} // namespace measuretext
