/*
 * Turns a filter description into the coefficients of one second-order section and evaluates that
 * section's magnitude in dB at given frequencies. A filter passes through check first, because
 * design and alphaOf rely on its ranges and test nothing themselves. Both responseDb overloads let
 * a filter that is off, all-pass or rejected contribute 0 dB. No state is kept between calls.
 */
#include "dspmath/filterset.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace filterset {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct section {
    double b0, b1, b2, a0, a1, a2;
};

bool needsGain(kind k)
{
    return k == kind::Peaking || k == kind::LowShelf || k == kind::HighShelf;
}

bool isShelf(kind k)
{
    return k == kind::LowShelf || k == kind::HighShelf;
}

// The slope parameter S of a shelf, or 0 when the shelf goes by its Q.
double shelfSlope(const filter &f)
{
    // A given Q wins over a slope, even when both are set.
    if (f.q > 0)
        return 0.0;
    return f.slopeDbPerOctave > 0 ? f.slopeDbPerOctave / kDbPerOctavePerSlope : 1.0;
}

double alphaOf(const filter &f, double w0, double a)
{
    const double s = isShelf(f.type) ? shelfSlope(f) : 0.0;
    // At S = 1 the root is sqrt(2), so alpha equals that of Q = 1/sqrt(2). The root's argument is
    // positive only because check tested it.
    if (s > 0)
        return std::sin(w0) / 2 * std::sqrt((a + 1 / a) * (1 / s - 1) + 2);
    const double q = f.q > 0 ? f.q : kButterworthQ;
    return std::sin(w0) / (2 * q);
}

section design(const filter &f)
{
    const double w0 = 2 * kPi * f.freq / kSampleRate;
    const double c = std::cos(w0);
    // Dividing by 40 makes a the square root of the linear gain, since a peak reaches a * a at its
    // centre: +20 dB gives a = 3.162 and a gain of 10.
    const double a = needsGain(f.type) ? std::pow(10.0, f.gainDb / 40) : 1.0;
    const double alpha = alphaOf(f, w0, a);
    const double sa = 2 * std::sqrt(a) * alpha;
    switch (f.type) {
    case kind::Peaking:
        return {1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a};
    case kind::LowShelf:
        return {a * ((a + 1) - (a - 1) * c + sa), 2 * a * ((a - 1) - (a + 1) * c),
                a * ((a + 1) - (a - 1) * c - sa), (a + 1) + (a - 1) * c + sa,
                -2 * ((a - 1) + (a + 1) * c),     (a + 1) + (a - 1) * c - sa};
    case kind::HighShelf:
        return {a * ((a + 1) + (a - 1) * c + sa), -2 * a * ((a - 1) + (a + 1) * c),
                a * ((a + 1) + (a - 1) * c - sa), (a + 1) - (a - 1) * c + sa,
                2 * ((a - 1) - (a + 1) * c),      (a + 1) - (a - 1) * c - sa};
    case kind::LowPass:
        return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    case kind::HighPass:
        return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    case kind::LowPass1: {
        // Pre-warping puts the -3 dB point exactly on freq: at 12 kHz k is 1, and the magnitude
        // there is sqrt(2) / 2.
        const double k = std::tan(w0 / 2);
        return {k, k, 0, k + 1, k - 1, 0};
    }
    case kind::HighPass1: {
        const double k = std::tan(w0 / 2);
        return {1, -1, 0, k + 1, k - 1, 0};
    }
    case kind::Notch:
        return {1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha};
    case kind::AllPass:
        return {1 - alpha, -2 * c, 1 + alpha, 1 + alpha, -2 * c, 1 - alpha};
    }
    return {1, 0, 0, 1, 0, 0};
}

// The coefficients are not normalised by a0, as a common factor cancels in num / den.
double magnitudeDb(const section &s, double freq)
{
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * freq / kSampleRate);
    const std::complex<double> z2 = z1 * z1;
    const double num = std::abs(s.b0 + s.b1 * z1 + s.b2 * z2);
    const double den = std::abs(s.a0 + s.a1 * z1 + s.a2 * z2);
    if (!(den > 0))
        return 0.0;
    // NaN needs its own test, because std::max would hand it through as its first argument.
    const double db = 20 * std::log10(num / den);
    // A notch reaches no level at its centre: -inf becomes the floor.
    return std::isnan(db) ? 0.0 : std::max(db, kFloorDb);
}

} // namespace

fault check(const filter &f)
{
    // The negated comparisons here and below also reject NaN, which fails every ordered
    // comparison.
    if (!std::isfinite(f.freq) || !(f.freq > 0) || !(f.freq < kSampleRate / 2))
        return fault::BadFrequency;
    if (needsGain(f.type) && !(std::abs(f.gainDb) <= kMaxGainDb))
        return fault::BadGain;
    if (!(f.q >= 0) || f.q > kMaxQ)
        return fault::BadQ;
    if ((f.type == kind::Peaking || f.type == kind::Notch) && !(f.q > 0))
        return fault::BadQ;
    if (isShelf(f.type) && f.q == 0) {
        if (!(f.slopeDbPerOctave >= 0))
            return fault::BadSlope;
        const double s = shelfSlope(f);
        const double a = std::pow(10.0, f.gainDb / 40);
        // Only slopes above S = 1 can fail. At 24 dB per octave (S = 2) a gain of 20 dB leaves
        // about 0.26, while 24 dB gives about -0.12 and is refused.
        if (!((a + 1 / a) * (1 / s - 1) + 2 > 0))
            return fault::BadSlope;
    }
    return fault::None;
}

double responseDb(const filter &f, double freq)
{
    if (!f.on || f.type == kind::AllPass || check(f) != fault::None || !std::isfinite(freq))
        return 0.0;
    return magnitudeDb(design(f), freq);
}

std::vector<double> responseDb(const std::vector<filter> &filters, const std::vector<double> &freqs)
{
    // Adding dB multiplies the magnitudes, as for filters in series. The floor holds per filter,
    // so a sum can go below it. Entries for non-finite frequencies stay 0.
    std::vector<double> out(freqs.size(), 0.0);
    for (const filter &f : filters) {
        if (!f.on || f.type == kind::AllPass || check(f) != fault::None)
            continue;
        const section s = design(f);
        for (size_t i = 0; i < freqs.size(); ++i)
            if (std::isfinite(freqs[i]))
                out[i] += magnitudeDb(s, freqs[i]);
    }
    return out;
}

} // namespace filterset
