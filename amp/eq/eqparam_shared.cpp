/*
 * Subtracts two floats and answers 0 when the result is NaN or infinite, including overflow from
 * finite inputs.
 */
#include "eq/eqparam_shared.h"

#include <cmath>

namespace eqparamshared {

float difference(float now, float before)
{
    const float d = now - before;
    return std::isfinite(d) ? d : 0.0f;
}

} // namespace eqparamshared
