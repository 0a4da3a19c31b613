#include "dspmath/magnitudegrid.h"

#include "dspmath/filtermath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

bool finite(float v)
{
    return std::isfinite(v);
}

} // namespace

magnitudeGrid::magnitudeGrid(std::vector<double> freqs)
    : m_freqs(std::move(freqs)), m_cosLow(m_freqs.size()), m_sinLow(m_freqs.size()),
      m_cosHigh(m_freqs.size()), m_sinHigh(m_freqs.size())
{
    for (size_t i = 0; i < m_freqs.size(); ++i) {
        const double wLow = 2 * kPi * m_freqs[i] / kFsLow;
        const double wHigh = 2 * kPi * m_freqs[i] / kFsHigh;
        m_cosLow[i] = std::cos(wLow);
        m_sinLow[i] = std::sin(wLow);
        m_cosHigh[i] = std::cos(wHigh);
        m_sinHigh[i] = std::sin(wHigh);
    }
}

double magnitudeGrid::levelDb(const tvam_outchn &chn)
{
    return finite(chn.volOut) ? double(chn.volOut) : 0.0;
}

bool magnitudeGrid::bandCounts(const paramfilter &b)
{
    // The graph sums a band whose enable is above 0, and its table holds nothing for a band that is
    // flat or whose numbers cannot describe a filter.
    return b.enable > 0.0f && b.gain != 0.0f && finite(b.enable) && finite(b.gain) && finite(b.freq) &&
           finite(b.q) && b.q != 0.0f;
}

bool magnitudeGrid::crossoverCounts(const paramfilter &x)
{
    // The graph writes -3 dB into a crossover's gain before drawing it, so only the slope index and the
    // numbers that shape the sections matter.
    return x.enable > 0.0f && finite(x.enable) && finite(x.freq) && finite(x.q);
}

void magnitudeGrid::addBand(const paramfilter &band, double *out) const
{
    if (!bandCounts(band))
        return;
    const double fs = bandSampleRate(band.freq);
    const biquadCoefs c = peakingCoefs(band.freq, band.gain, band.q, fs);
    const double *cosW = fs == kFsHigh ? m_cosHigh.data() : m_cosLow.data();
    const double *sinW = fs == kFsHigh ? m_sinHigh.data() : m_sinLow.data();
    for (size_t i = 0; i < m_freqs.size(); ++i) {
        // Rounded as the graph's table stores it.
        const float v = float(sectionMagnitude(c, cosW[i], sinW[i]));
        out[i] += finite(v) ? double(v) : 0.0;
    }
}

void magnitudeGrid::addCrossover(const paramfilter &xover, bool highPass, double *out) const
{
    if (!crossoverCounts(xover))
        return;
    // A model of its own, as a freshly bound graph has: a slope index below 1 but above 0 keeps the
    // first row, as the graph's model does until a slope is set.
    paramfilter record = xover;
    xoverModel model(highPass ? kFilterHpf : kFilterLpf, &record);
    model.setFamily(familyOf(record.q));
    model.setSlopeRow(std::max(0, slopeRow(record.enable)));
    model.setFrequency(record.freq);
    std::array<const biquadCoefs *, kXoverSections> active{};
    int count = 0;
    for (int s = 0; s < kXoverSections; ++s) {
        const biquadCoefs &c = model.section(s);
        if (std::memcmp(&c, &kUnitySection, sizeof(c)) != 0)
            active[size_t(count++)] = &c;
    }
    const double *cosW = highPass ? m_cosLow.data() : m_cosHigh.data();
    const double *sinW = highPass ? m_sinLow.data() : m_sinHigh.data();
    for (size_t i = 0; i < m_freqs.size(); ++i) {
        double r = 0;
        for (int s = 0; s < count; ++s)
            r += float(sectionMagnitude(*active[size_t(s)], cosW[i], sinW[i]));
        const float v = float(r);
        out[i] += finite(v) ? double(v) : 0.0;
    }
}

std::vector<double> magnitudeGrid::channel(const tvam_outchn &chn, const chainParts &which) const
{
    std::vector<double> out(m_freqs.size(), which.level ? levelDb(chn) : 0.0);
    const bool bypassed = which.honourBypass && chn.eq_bypass > 0.0f;
    if (which.bands && !bypassed)
        for (const paramfilter &b : chn.peq)
            addBand(b, out.data());
    if (which.crossovers) {
        addCrossover(chn.hpf, true, out.data());
        addCrossover(chn.lpf, false, out.data());
    }
    return out;
}

std::vector<double> magnitudeGrid::predicted(const tvam_outchn &chn, const std::vector<double> &measuredDb,
                                             const chainParts &which) const
{
    std::vector<double> out = channel(chn, which);
    const size_t n = std::min(out.size(), measuredDb.size());
    for (size_t i = 0; i < n; ++i)
        out[i] += measuredDb[i];
    out.resize(n);
    return out;
}
