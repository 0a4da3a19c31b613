/*
 * Turns a measurement, a target and a channel's own response into one float per plot column. The
 * measurement and the target are each shifted by their own mean, so their shapes can be compared
 * whatever their absolute levels. predictedColumns builds on the output of measuredColumns, so the
 * placement and offset made there carry over, as do its NaN gaps.
 */
#include "dspmath/measurementplot.h"

#include "dspmath/freqgrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace measurementplot {

namespace {

constexpr float kNothing = std::numeric_limits<float>::quiet_NaN();

double meanOf(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

// The mean of `curve` (given at freqs) over lo .. hi on a log grid; a span of a single point gives that
// point's value.
double meanOver(const std::vector<double> &freqs, const std::vector<double> &db, double lo, double hi,
                const smoothingWidth &width)
{
    // A single measured point makes lo equal hi, for which logGrid gives nothing; the curve read
    // at lo then stands in for the mean.
    std::vector<double> grid = freqgrid::logGrid(lo, hi, kNormPointsPerOctave);
    if (grid.empty())
        grid = {lo};
    return meanOf(smoothing::smoothDb(freqs, db, grid, width));
}

} // namespace

double referenceDb(const std::vector<double> &freqs, const std::vector<double> &db,
                   const smoothingWidth &width)
{
    if (freqs.empty() || !freqgrid::soundCurve(freqs, db))
        return 0.0;
    // A measurement from 500 Hz to 20 kHz is averaged over 500 .. 2000 Hz; one from 3 kHz up gives
    // lo 3000 and hi 2000 and fails the test below.
    double lo = std::max(kNormLowHz, freqs.front());
    double hi = std::min(kNormHighHz, freqs.back());
    if (!(hi > lo)) {
        // Nothing measured in the span (a tweeter from 3 kHz up): its own span places it.
        lo = freqs.front();
        hi = freqs.back();
    }
    return meanOver(freqs, db, lo, hi, width);
}

std::vector<float> measuredColumns(const std::vector<double> &freqs, const std::vector<double> &db,
                                   const std::vector<double> &columns, const smoothingWidth &width,
                                   double offsetDb)
{
    if (freqs.empty() || !freqgrid::soundCurve(freqs, db))
        return {};
    const double offset = std::isfinite(offsetDb) ? std::clamp(offsetDb, -kMaxOffsetDb, kMaxOffsetDb) : 0.0;
    // With a reference of 85 dB and an offset of 5 dB the shift is -80, so a smoothed 88 dB lands
    // at 8.
    const double shift = offset - referenceDb(freqs, db, width);
    const std::vector<double> smoothed = smoothing::smoothDb(freqs, db, columns, width);
    std::vector<float> out(columns.size(), kNothing);
    // smoothDb holds the end values beyond the measured span, so this range test is what leaves
    // NaN there.
    for (size_t i = 0; i < columns.size() && i < smoothed.size(); ++i)
        if (columns[i] >= freqs.front() && columns[i] <= freqs.back())
            out[i] = float(smoothed[i] + shift);
    return out;
}

std::vector<float> targetColumns(const targetCurve &target, const std::vector<double> &columns)
{
    const std::vector<double> grid = freqgrid::logGrid(kNormLowHz, kNormHighHz, kNormPointsPerOctave);
    const double mean = meanOf(target.at(grid));
    const std::vector<double> at = target.at(columns);
    std::vector<float> out(at.size());
    for (size_t i = 0; i < at.size(); ++i)
        out[i] = std::isfinite(at[i]) ? float(at[i] - mean) : kNothing;
    return out;
}

void predictedColumns(const std::vector<float> &measured, const float *channel, int channelCount, float toDb,
                      double levelDb, std::vector<float> *predicted)
{
    // A negative count becomes 0 before the cast; as a size_t it would be huge and let the loop
    // read past channel.
    const size_t n = std::min(measured.size(), size_t(std::max(0, channelCount)));
    predicted->resize(n);
    const float level = std::isfinite(levelDb) ? float(levelDb) : 0.0f;
    float *out = predicted->data();
    for (size_t i = 0; i < n; ++i)
        out[i] = measured[i] + level + channel[i] * toDb;
}

} // namespace measurementplot
