/*
 * Turns an octave bandwidth into a Q; one octave gives sqrt(2) / 1, about 1.414.
 */
#include "dspmath/bandwidth.h"

#include <cmath>
#include <limits>

double qFromOctaves(double octaves)
{
    if (!(octaves > 0.0) || !std::isfinite(octaves))
        return std::numeric_limits<double>::quiet_NaN();
    const double ratio = std::exp2(octaves);
    return std::sqrt(ratio) / (ratio - 1.0);
}
