/*
 * Builds target curves and evaluates them in dB at given frequencies. car() and points() vet their
 * numbers and record the kind; at() then switches on that kind and reads the fields belonging to
 * it. Car curves are computed here, while point and filter curves go through freqgrid and
 * filterset.
 */
#include "dspmath/targetcurve.h"

#include "dspmath/freqgrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Infinity takes the fallback like NaN does, not the limit: with limit 18, 25 becomes 18 but
// infinity becomes the default.
double held(double v, double limit, double fallback)
{
    return std::isfinite(v) ? std::clamp(v, -limit, limit) : fallback;
}

bool usablePoints(const std::vector<double> &freqs, const std::vector<double> &db)
{
    if (freqs.empty() || freqs.size() != db.size())
        return false;
    for (size_t i = 0; i < freqs.size(); ++i) {
        if (!std::isfinite(freqs[i]) || !(freqs[i] > 0) || !std::isfinite(db[i]))
            return false;
        if (i > 0 && !(freqs[i] > freqs[i - 1]))
            return false;
    }
    return true;
}

} // namespace

targetCurve targetCurve::flat()
{
    return targetCurve();
}

targetCurve targetCurve::car(double bassRiseDb, double trebleSlopeDbPerDecade)
{
    targetCurve t;
    t.type = kind::Car;
    t.bassRiseDb = held(bassRiseDb, kCarBassRiseMaxDb, kCarBassRiseDb);
    t.trebleSlopeDbPerDecade =
        held(trebleSlopeDbPerDecade, kCarTrebleSlopeMaxDbPerDecade, kCarTrebleSlopeDbPerDecade);
    return t;
}

targetCurve targetCurve::points(std::vector<double> freqs, std::vector<double> db)
{
    if (!usablePoints(freqs, db))
        return flat();
    targetCurve t;
    t.type = kind::Points;
    t.freqs = std::move(freqs);
    t.db = std::move(db);
    return t;
}

targetCurve targetCurve::fromFilters(std::vector<filterset::filter> filters)
{
    targetCurve t;
    t.type = kind::Filters;
    t.filters = std::move(filters);
    return t;
}

double targetCurve::at(double f) const
{
    return at(std::vector<double>{f}).front();
}

std::vector<double> targetCurve::at(const std::vector<double> &at) const
{
    switch (type) {
    case kind::Flat:
        break;
    case kind::Car: {
        std::vector<double> out(at.size());
        for (size_t i = 0; i < at.size(); ++i) {
            const double f = at[i];
            // Zero, negative and NaN frequencies keep the 0 dB the vector was filled with.
            if (!(f > 0))
                continue;
            // With a 6 dB rise, 100 Hz gives 6 / (1 + 1) = 3 dB and 300 Hz gives 6 / (1 + 9) = 0.6
            // dB.
            double v = bassRiseDb / (1 + std::pow(f / kCarBassCornerHz, kCarBassOrder));
            // log10 is zero at the corner, so the fall starts without a step; at 10 kHz a slope of
            // -3 adds -3 dB.
            if (f > kCarTrebleCornerHz)
                v += trebleSlopeDbPerDecade * std::log10(f / kCarTrebleCornerHz);
            out[i] = v;
        }
        return out;
    }
    case kind::Points:
        return freqgrid::interpolate(freqs, db, at);
    case kind::Filters:
        return filterset::responseDb(filters, at);
    }
    return std::vector<double>(at.size(), 0.0);
}
