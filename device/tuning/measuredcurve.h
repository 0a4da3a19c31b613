#pragma once

// A measurement file as the chain takes it: the reader's columns copied into a measuredCurve, the
// delay its header names kept as the arrival time the program noted. Also the chain's reasons for not
// taking a measurement, in English, for the command-line tool and the logs.

#include "dspmath/chainmeasurement.h"
#include "tuning/measurement.h"

#include <QString>

measuredCurve measuredCurveOf(const measurement::response &r);

// One line of English for a problem checkMeasured or arrivalTimeOf reports; empty for None.
QString measuredProblemText(measuredProblem problem);
