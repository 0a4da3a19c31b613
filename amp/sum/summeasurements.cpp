#include "sum/summeasurements.h"

std::optional<measuredCurve> attachedMeasurement(int)
{
    return std::nullopt;
}
