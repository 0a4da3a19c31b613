/*
 * Answers every channel with an empty optional, whatever number is passed.
 */
#include "sum/summeasurements.h"

std::optional<measuredCurve> noMeasurement(int)
{
    return std::nullopt;
}
