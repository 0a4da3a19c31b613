#pragma once

// The summed view's messages in the console's language: why a proposal was refused, and why a channel's
// measurement gives no arrival time. The device library says what went wrong as codes; the words are
// the window's.

#include "dspmath/chainmeasurement.h"
#include "dspmath/delayproposal.h"

#include <QString>

namespace sumtexts {

// "CH 3", as the router names a channel.
QString channelNumber(int ci);
QString refusal(const proposalRefusal &r);
// A channel's measurement that cannot time it; empty for None.
QString arrivalProblem(int ci, measuredProblem problem);

} // namespace sumtexts
