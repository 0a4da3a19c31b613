/*
 * Turns a channel's record into complex values on a frequency grid. Each filter that counts is
 * designed into biquad sections, which are evaluated from the grid's cosine and sine tables and
 * multiplied into a vector that starts as ones. Gain goes on after the filters, delay and polarity
 * last, so a caller can stop at the untimed stage. Nothing is kept between calls: the results
 * depend on the record and the grid alone.
 */
#include "dspmath/chainresponse.h"

#include "dspmath/filtermath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kChannelOn = 1.0f; // the strip's flag: below it the channel is muted

// The sections of one filter that count, and the rate they are evaluated at.
struct designedFilter {
    std::array<biquadCoefs, kXoverSections> sections{};
    int count = 0;
    bool high = false; // 192 kHz, else 48 kHz
};

bool finite(cplx h)
{
    return std::isfinite(h.real()) && std::isfinite(h.imag());
}

// H(e^jw) of one section. Multiplying numerator and denominator by e^jw gives the same closed form the
// graph's magnitude uses, so both read the float coefficients the same way.
cplx sectionAt(const biquadCoefs &c, double cosW, double sinW)
{
    // With b0 = 1 and the other coefficients 0, numerator and denominator are both cosW + j sinW,
    // d is 1 and the result is exactly 1.
    const double nr = (double(c.b0) + double(c.b2)) * cosW + double(c.b1);
    const double ni = (double(c.b0) - double(c.b2)) * sinW;
    const double dr = (1 + double(c.a2)) * cosW + double(c.a1);
    const double di = (1 - double(c.a2)) * sinW;
    // The squared size of the denominator. It is 0 when a pole sits on the unit circle at this
    // frequency; the division then gives a value that is not finite, which multiply leaves out.
    const double d = dr * dr + di * di;
    return {(nr * dr + ni * di) / d, (ni * dr - nr * di) / d};
}

bool bandCounts(const paramfilter &f)
{
    return f.enable > 0 && std::isfinite(f.enable) && std::isfinite(f.freq) && std::isfinite(f.gain) &&
           std::isfinite(f.q) && f.gain != 0.0f && f.q != 0.0f && f.type == 0.0f;
}

bool xoverCounts(const paramfilter &f)
{
    // The finite test comes first, so slopeRow is never handed a number it cannot turn into a row.
    return std::isfinite(f.enable) && slopeRow(f.enable) >= 0 && std::isfinite(f.freq) && std::isfinite(f.q);
}

// The sections the graph would draw for this record; false when the filter does not count.
bool design(const paramfilter &f, int filterIndex, designedFilter *out)
{
    // The crossover branch appends at out->count without resetting it, so out must arrive newly
    // made.
    if (filterIndex == kFilterHpf || filterIndex == kFilterLpf) {
        if (!xoverCounts(f))
            return false;
        // The graph's own model, so the sections are the very ones it draws.
        xoverModel model(filterIndex, nullptr);
        model.setFamily(familyOf(f.q));
        model.setSlopeRow(slopeRow(f.enable));
        model.setFrequency(f.freq);
        for (int s = 0; s < kXoverSections; ++s) {
            const biquadCoefs &c = model.section(s);
            // Sections that change nothing are dropped and the rest packed at the front, so
            // entries 0 to count - 1 are the ones to evaluate.
            if (c.a1 != kUnitySection.a1 || c.a2 != kUnitySection.a2 || c.b0 != kUnitySection.b0 ||
                c.b1 != kUnitySection.b1 || c.b2 != kUnitySection.b2)
                out->sections[std::size_t(out->count++)] = c;
        }
        out->high = filterIndex == kFilterLpf;
        // A crossover with no section left is reported as not counting. multiply reads sections[0]
        // without looking at count, so a design with none must not reach it.
        return out->count > 0;
    }
    if (filterIndex < 0 || filterIndex >= kPeqBands || !bandCounts(f))
        return false;
    const double fs = bandSampleRate(f.freq);
    out->sections[0] = peakingCoefs(f.freq, f.gain, f.q, fs);
    out->count = 1;
    // Coefficients hold only for the rate they were computed at, so the same fs also chooses the
    // table they are evaluated with.
    out->high = fs == kFsHigh;
    return true;
}

// values must hold at least grid.size() elements; the loop does not check.
void multiply(const std::vector<designedFilter> &filters, const chainGrid &grid, std::vector<cplx> *values)
{
    cplx *out = values->data();
    for (const designedFilter &f : filters) {
        const double *cosW = f.high ? grid.cosHigh() : grid.cosLow();
        const double *sinW = f.high ? grid.sinHigh() : grid.sinLow();
        for (std::size_t i = 0; i < grid.size(); ++i) {
            cplx h = sectionAt(f.sections[0], cosW[i], sinW[i]);
            for (int s = 1; s < f.count; ++s)
                h *= sectionAt(f.sections[std::size_t(s)], cosW[i], sinW[i]);
            // The test is on the product of all sections, so at each point a filter is applied
            // whole or not at all.
            if (finite(h))
                out[i] *= h;
        }
    }
}

} // namespace

double magnitudeDb(cplx h)
{
    const double a = std::abs(h);
    // Written as a negation so that not a number is caught along with zero.
    if (!(a > 0))
        return kSilenceDb;
    // The upper limit turns an infinite magnitude into 1000 dB; a magnitude of 0.5 gives about
    // -6.02 dB.
    return std::clamp(20 * std::log10(a), kSilenceDb, -kSilenceDb);
}

double phaseDegrees(cplx h)
{
    // Zero is tested explicitly because a zero can carry a minus sign after a multiplication, and
    // arg could then read 180 degrees.
    if (!finite(h) || h == cplx(0, 0))
        return 0;
    return std::arg(h) * 180 / kPi;
}

std::vector<cplx> filterResponse(const paramfilter &f, int filterIndex, const chainGrid &grid)
{
    std::vector<cplx> values(grid.size(), cplx(1, 0));
    designedFilter d;
    if (design(f, filterIndex, &d))
        multiply({d}, grid, &values);
    return values;
}

std::vector<cplx> channelFilters(const tvam_outchn &c, const chainGrid &grid)
{
    std::vector<designedFilter> filters;
    filters.reserve(kFiltersPerChannel);
    const bool bypassed = c.eq_bypass > 0;
    // A bypass skips the peaking bands only; the loop still reaches both crossovers.
    for (int i = bypassed ? kPeqBands : 0; i < kFiltersPerChannel; ++i) {
        const paramfilter &f = i < kPeqBands ? c.peq[i] : i == kFilterHpf ? c.hpf : c.lpf;
        designedFilter d;
        if (design(f, i, &d))
            filters.push_back(d);
    }
    std::vector<cplx> values(grid.size(), cplx(1, 0));
    multiply(filters, grid, &values);
    return values;
}

double channelLevelDb(const tvam_outchn &c)
{
    // clamp would pass not a number straight through, so it is caught first; infinities end up at
    // the limits.
    if (std::isnan(c.volOut))
        return kLevelMin;
    return std::clamp(double(c.volOut), double(kLevelMin), double(kLevelMax));
}

double channelDelayMs(const tvam_outchn &c)
{
    if (std::isnan(c.delay))
        return kDelayMinMs;
    return std::clamp(double(c.delay), double(kDelayMinMs), double(kDelayMaxMs));
}

bool channelInverted(const tvam_outchn &c)
{
    return c.phase > float(kPhaseMin);
}

bool channelMuted(const tvam_outchn &c)
{
    return c.enable < kChannelOn;
}

std::vector<cplx> channelUntimed(const tvam_outchn &c, const chainGrid &grid)
{
    if (channelMuted(c))
        return std::vector<cplx>(grid.size(), cplx(0, 0));
    std::vector<cplx> values = channelFilters(c, grid);
    // Amplitude, not power, hence the 20: -20 dB gives a factor of 0.1.
    const double gain = std::pow(10.0, channelLevelDb(c) / 20);
    for (cplx &v : values)
        v *= gain;
    return values;
}

std::vector<cplx> channelResponse(const tvam_outchn &c, const chainGrid &grid)
{
    std::vector<cplx> values = channelUntimed(c, grid);
    applyTiming(&values, grid, channelDelayMs(c), channelInverted(c));
    return values;
}

void applyTiming(std::vector<cplx> *values, const chainGrid &grid, double delayMs, bool inverted)
{
    const double sign = inverted ? -1.0 : 1.0;
    // The angle is frequency times seconds: 1 ms at 250 Hz is a quarter turn back, so without
    // inversion a value of 1 becomes -j.
    const double seconds = delayMs / 1000;
    const std::size_t n = std::min(values->size(), grid.size());
    for (std::size_t i = 0; i < n; ++i)
        (*values)[i] *= std::polar(sign, -2 * kPi * grid.hz(i) * seconds);
}
