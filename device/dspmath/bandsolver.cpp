#include "dspmath/bandsolver.h"

#include "dspmath/filtermath.h"
#include "dspmath/freqgrid.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Weights of the cost's parts (see the header). The cap's weight makes one dB over the cap cost as much as
// ten dB of deviation. The gain prices only break ties: even a narrow band over ten octaves loses less
// than a hundredth of its gain to them.
constexpr double kCapWeight = 100.0;
constexpr double kBoostWeight = 5e-5;
constexpr double kGainWeight = 1e-5;

// Steps of the finite differences, in the search's own units (octaves, dB, log2 Q).
constexpr double kStepX = 1e-4;
constexpr double kStepG = 1e-3;
constexpr double kStepY = 1e-4;
// No single step moves a band further than this, so that the linear model is trusted only near the point.
constexpr double kMaxMoveX = 0.5;
constexpr double kMaxMoveG = 6.0;
constexpr double kMaxMoveY = 1.0;

constexpr double kLambdaStart = 1e-3;
constexpr double kLambdaDown = 3.0;
constexpr double kLambdaUp = 5.0;
constexpr double kLambdaGiveUp = 1e8;
constexpr double kLambdaSmallest = 1e-9;
constexpr int kTriesPerStep = 12;
// A step that lowers the cost by less than this share of it ends the search.
constexpr double kSmallestGain = 1e-4;

// Sum of a[i] b[i] w[i]: four running sums, so that the multiply-adds do not wait on one another (the
// order is fixed, so the result is the same on every run).
double dot(const double *a, const double *b, const double *w, size_t n)
{
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i] * w[i];
        s1 += a[i + 1] * b[i + 1] * w[i + 1];
        s2 += a[i + 2] * b[i + 2] * w[i + 2];
        s3 += a[i + 3] * b[i + 3] * w[i + 3];
    }
    for (; i < n; ++i)
        s0 += a[i] * b[i] * w[i];
    return (s0 + s1) + (s2 + s3);
}

// Solves (a) x = b in place for a symmetric positive definite a of size n (row-major); false when a is
// not positive definite.
bool choleskySolve(std::vector<double> &a, std::vector<double> &b, size_t n)
{
    for (size_t j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (size_t k = 0; k < j; ++k)
            d -= a[j * n + k] * a[j * n + k];
        if (!(d > 0))
            return false;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (size_t i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (size_t k = 0; k < j; ++k)
                s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / d;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        double s = b[i];
        for (size_t k = 0; k < i; ++k)
            s -= a[i * n + k] * b[k];
        b[i] = s / a[i * n + i];
    }
    for (size_t i = n; i-- > 0;) {
        double s = b[i];
        for (size_t k = i + 1; k < n; ++k)
            s -= a[k * n + i] * b[k];
        b[i] = s / a[i * n + i];
    }
    return true;
}

} // namespace

bandSolver::bandSolver(setup s)
    : m_s(std::move(s)), m_n(m_s.freqs.size()), m_cosLow(m_n), m_sinLow(m_n), m_cosHigh(m_n), m_sinHigh(m_n),
      m_eq(m_n, 0.0)
{
    m_s.base.resize(m_n, 0.0);
    if (m_s.weights.size() != m_n)
        m_s.weights.assign(m_n, 1.0);
    for (double &w : m_s.weights)
        w = std::isfinite(w) && w > 0 ? w : 0.0;
    for (double w : m_s.weights)
        m_weightSum += w;
    m_cap.assign(m_n, m_s.maxBoostDb);
    for (size_t i = 0; i < m_n && m_s.noBoost.size() == m_n; ++i)
        if (m_s.noBoost[i])
            m_cap[i] = 0.0;
    for (size_t i = 0; i < m_n; ++i) {
        const double wLow = 2 * kPi * m_s.freqs[i] / kFsLow;
        const double wHigh = 2 * kPi * m_s.freqs[i] / kFsHigh;
        m_cosLow[i] = std::cos(wLow);
        m_sinLow[i] = std::sin(wLow);
        m_cosHigh[i] = std::cos(wHigh);
        m_sinHigh[i] = std::sin(wHigh);
    }
    m_cost = costOf(m_eq, m_bands);
}

double bandSolver::qOfBandwidth(double octaves)
{
    const double r = std::exp2(octaves);
    return std::sqrt(r) / (r - 1);
}

double bandSolver::qMaxAt(const smoothingWidth &width, double f)
{
    const double w = width.at(f);
    if (w <= 0)
        return kQMaxNone;
    return std::clamp(qOfBandwidth(w), kQMaxWidest, kQMaxNone);
}

bool bandSolver::boostBarred(double f) const
{
    if (m_s.noBoost.size() != m_n || m_n == 0)
        return false;
    // The grid point nearest on the log axis.
    size_t i = freqgrid::pointAtOrBelow(m_s.freqs, f);
    if (i + 1 < m_n && std::log(m_s.freqs[i + 1] / f) < std::log(f / m_s.freqs[i]))
        ++i;
    return m_s.noBoost[i];
}

void bandSolver::clip(params *p) const
{
    if (!m_s.fixedFreqAndQ) {
        p->x = std::clamp(p->x, std::log2(m_s.freqLowHz), std::log2(m_s.freqHighHz));
        p->y = std::clamp(p->y, std::log2(kQMin), std::log2(qMaxAt(m_s.width, std::exp2(p->x))));
    }
    const double most = boostBarred(std::exp2(p->x)) ? 0.0 : m_s.maxBoostDb;
    p->g = std::clamp(p->g, -m_s.maxCutDb, most);
}

bandSolver::band bandSolver::toBand(const params &p) const
{
    return {std::exp2(p.x), p.g, std::exp2(p.y)};
}

bandSolver::section bandSolver::design(const params &p) const
{
    const band b = toBand(p);
    // filtermath's peaking section, kept in double precision.
    const double fs = bandSampleRate(float(b.freq));
    const double w0 = 2 * kPi * b.freq / fs;
    const double a = std::pow(10.0, b.gain / 40.0);
    const double alpha = std::sin(w0) / (2 * b.q);
    const double a0 = 1 + alpha / a;
    const double a1 = -2 * std::cos(w0) / a0;
    return {(1 + alpha * a) / a0, a1, (1 - alpha * a) / a0, a1, (1 - alpha / a) / a0, fs == kFsHigh};
}

void bandSolver::curveOf(const params &p, double *out) const
{
    const section c = design(p);
    const double *cosW = c.high ? m_cosHigh.data() : m_cosLow.data();
    const double *sinW = c.high ? m_sinHigh.data() : m_sinLow.data();
    for (size_t i = 0; i < m_n; ++i) {
        const double n1 = (c.b0 + c.b2) * cosW[i] + c.b1;
        const double n2 = (c.b0 - c.b2) * sinW[i];
        const double d1 = (1 + c.a2) * cosW[i] + c.a1;
        const double d2 = (1 - c.a2) * sinW[i];
        const double v = 10.0 * std::log10((n1 * n1 + n2 * n2) / (d1 * d1 + d2 * d2));
        out[i] = std::isfinite(v) ? v : 0.0;
    }
}

void bandSolver::derivatives(const params &p, std::vector<std::vector<double>> *cols) const
{
    // The coefficients' derivatives by finite differences (five numbers each), the curve's from them in
    // closed form: dB = 10 log10(N / D), so d(dB) = 10 / ln 10 * (dN / N - dD / D), with N and D the
    // squared magnitudes of numerator and denominator. No logarithm per point.
    const int free = m_s.fixedFreqAndQ ? 1 : 3;
    const section c = design(p);
    section dc[3];
    for (int k = 0; k < free; ++k) {
        const int field = m_s.fixedFreqAndQ ? 1 : k;
        params q = p;
        const double step = field == 0 ? kStepX : field == 1 ? kStepG : kStepY;
        (field == 0 ? q.x : field == 1 ? q.g : q.y) += step;
        const section s = design(q);
        dc[k] = {(s.b0 - c.b0) / step, (s.b1 - c.b1) / step, (s.b2 - c.b2) / step,
                 (s.a1 - c.a1) / step, (s.a2 - c.a2) / step, c.high};
    }
    const double *cosW = c.high ? m_cosHigh.data() : m_cosLow.data();
    const double *sinW = c.high ? m_sinHigh.data() : m_sinLow.data();
    const double toDb = 10.0 / std::log(10.0);
    for (size_t i = 0; i < m_n; ++i) {
        const double cw = cosW[i], sw = sinW[i];
        const double n1 = (c.b0 + c.b2) * cw + c.b1, n2 = (c.b0 - c.b2) * sw;
        const double d1 = (1 + c.a2) * cw + c.a1, d2 = (1 - c.a2) * sw;
        const double num = n1 * n1 + n2 * n2, den = d1 * d1 + d2 * d2;
        for (int k = 0; k < free; ++k) {
            const section &d = dc[k];
            const double dn = 2 * (n1 * ((d.b0 + d.b2) * cw + d.b1) + n2 * (d.b0 - d.b2) * sw);
            const double dd = 2 * (d1 * (d.a2 * cw + d.a1) - d2 * d.a2 * sw);
            const double v = toDb * (dn / num - dd / den);
            (*cols)[size_t(k)][i] = std::isfinite(v) ? v : 0.0;
        }
    }
}

double bandSolver::costOf(const std::vector<double> &eq, const std::vector<params> &ps) const
{
    std::vector<double> gains(ps.size());
    for (size_t b = 0; b < ps.size(); ++b)
        gains[b] = ps[b].g;
    return costFor(eq, gains);
}

double bandSolver::costFor(const std::vector<double> &eq, const std::vector<double> &gains) const
{
    if (m_n == 0 || eq.size() != m_n)
        return 0.0;
    const double mean = meanOf(eq);
    double curve = 0, cap = 0;
    for (size_t i = 0; i < m_n; ++i) {
        const double v = m_s.base[i] + eq[i] - mean;
        curve += m_s.weights[i] * v * v;
        const double over = eq[i] - m_cap[i];
        if (over > 0)
            cap += over * over;
    }
    double prices = 0;
    for (double g : gains)
        prices += kGainWeight * g * g + (g > 0 ? kBoostWeight * g * g : 0.0);
    return (m_weightSum > 0 ? curve / m_weightSum : 0.0) + kCapWeight * cap / double(m_n) + prices;
}

double bandSolver::meanOf(const std::vector<double> &eq) const
{
    if (!m_s.alignLevel || !(m_weightSum > 0))
        return 0.0;
    double sum = 0;
    for (size_t i = 0; i < m_n; ++i)
        sum += m_s.weights[i] * (m_s.base[i] + eq[i]);
    return sum / m_weightSum;
}

int bandSolver::addBand(const band &b)
{
    params p{std::log2(b.freq), b.gain, std::log2(b.q)};
    clip(&p);
    m_bands.push_back(p);
    m_curves.emplace_back(m_n);
    curveOf(p, m_curves.back().data());
    for (size_t i = 0; i < m_n; ++i)
        m_eq[i] += m_curves.back()[i];
    m_cost = costOf(m_eq, m_bands);
    return int(m_bands.size()) - 1;
}

void bandSolver::removeBand(int index)
{
    if (index < 0 || index >= bandCount())
        return;
    m_bands.erase(m_bands.begin() + index);
    m_curves.erase(m_curves.begin() + index);
    rebuild();
}

void bandSolver::rebuild()
{
    std::fill(m_eq.begin(), m_eq.end(), 0.0);
    for (const std::vector<double> &c : m_curves)
        for (size_t i = 0; i < m_n; ++i)
            m_eq[i] += c[i];
    m_cost = costOf(m_eq, m_bands);
}

std::vector<double> bandSolver::deviation() const
{
    std::vector<double> d(m_n);
    const double mean = meanOf(m_eq);
    for (size_t i = 0; i < m_n; ++i)
        d[i] = m_s.base[i] + m_eq[i] - mean;
    return d;
}

void bandSolver::refine(const std::vector<int> &which, int maxIterations)
{
    std::vector<int> active = which;
    if (active.empty())
        for (int b = 0; b < bandCount(); ++b)
            active.push_back(b);
    if (active.empty() || m_n == 0)
        return;
    const size_t perBand = m_s.fixedFreqAndQ ? 1 : 3;
    const size_t np = active.size() * perBand;
    const double count = double(m_n);
    const double weighed = m_weightSum > 0 ? m_weightSum : 1.0;
    const double *w = m_s.weights.data();
    std::vector<double> cols(np * m_n), means(np), h(np * np), grad(np), r(m_n), trialEq(m_n);
    std::vector<std::vector<double>> bandCols(perBand, std::vector<double>(m_n));
    std::vector<std::vector<double>> trialCurves(active.size(), std::vector<double>(m_n));
    double lambda = kLambdaStart;

    for (int it = 0; it < maxIterations; ++it) {
        // The curve's residual, less its mean when the level floats; and which points the cap holds.
        const double mean = meanOf(m_eq);
        std::vector<size_t> capped;
        for (size_t i = 0; i < m_n; ++i) {
            r[i] = m_s.base[i] + m_eq[i] - mean;
            if (m_eq[i] > m_cap[i])
                capped.push_back(i);
        }
        for (size_t a = 0; a < active.size(); ++a) {
            derivatives(m_bands[size_t(active[a])], &bandCols);
            for (size_t k = 0; k < perBand; ++k) {
                double *col = &cols[(a * perBand + k) * m_n];
                std::copy(bandCols[k].begin(), bandCols[k].end(), col);
                double m = 0;
                for (size_t i = 0; i < m_n; ++i)
                    m += w[i] * col[i];
                means[a * perBand + k] = m_s.alignLevel ? m / weighed : 0.0;
            }
        }
        // The normal equations (J^T W J and J^T W r over the weights' sum). A floating level takes each
        // column's weighted mean off, which is the same as subtracting m_u m_v from the raw products.
        for (size_t u = 0; u < np; ++u) {
            const double *cu = &cols[u * m_n];
            for (size_t v = u; v < np; ++v)
                h[u * np + v] = h[v * np + u] =
                    dot(cu, &cols[v * m_n], w, m_n) / weighed - means[u] * means[v];
            // r has no weighted mean left, so the column's mean adds nothing here.
            grad[u] = dot(cu, r.data(), w, m_n) / weighed;
        }
        // The cap's rows: the bands' own sum above the cap, with the raw derivatives.
        for (size_t i : capped) {
            const double over = m_eq[i] - m_cap[i];
            for (size_t u = 0; u < np; ++u) {
                const double du = cols[u * m_n + i];
                for (size_t v = u; v < np; ++v) {
                    const double add = kCapWeight * du * cols[v * m_n + i] / count;
                    h[u * np + v] += add;
                    if (v != u)
                        h[v * np + u] += add;
                }
                grad[u] += kCapWeight * du * over / count;
            }
        }
        // The gain prices.
        for (size_t a = 0; a < active.size(); ++a) {
            const size_t u = a * perBand + (m_s.fixedFreqAndQ ? 0 : 1);
            const double g = m_bands[size_t(active[a])].g;
            const double price = kGainWeight + (g > 0 ? kBoostWeight : 0.0);
            h[u * np + u] += price;
            grad[u] += price * g;
        }

        double largestDiag = 0;
        for (size_t u = 0; u < np; ++u)
            largestDiag = std::max(largestDiag, h[u * np + u]);
        const double diagFloor = std::max(largestDiag * 1e-9, 1e-12);

        bool moved = false;
        for (int t = 0; t < kTriesPerStep && lambda < kLambdaGiveUp; ++t) {
            std::vector<double> a = h, delta(np);
            for (size_t u = 0; u < np; ++u) {
                a[u * np + u] += lambda * std::max(h[u * np + u], diagFloor);
                delta[u] = -grad[u];
            }
            if (!choleskySolve(a, delta, np)) {
                lambda *= kLambdaUp;
                continue;
            }
            std::vector<params> trial = m_bands;
            for (size_t ai = 0; ai < active.size(); ++ai) {
                params &p = trial[size_t(active[ai])];
                if (m_s.fixedFreqAndQ) {
                    p.g += std::clamp(delta[ai], -kMaxMoveG, kMaxMoveG);
                } else {
                    p.x += std::clamp(delta[ai * 3], -kMaxMoveX, kMaxMoveX);
                    p.g += std::clamp(delta[ai * 3 + 1], -kMaxMoveG, kMaxMoveG);
                    p.y += std::clamp(delta[ai * 3 + 2], -kMaxMoveY, kMaxMoveY);
                }
                clip(&p);
            }
            trialEq = m_eq;
            for (size_t ai = 0; ai < active.size(); ++ai) {
                const size_t b = size_t(active[ai]);
                curveOf(trial[b], trialCurves[ai].data());
                for (size_t i = 0; i < m_n; ++i)
                    trialEq[i] += trialCurves[ai][i] - m_curves[b][i];
            }
            const double trialCost = costOf(trialEq, trial);
            if (trialCost < m_cost) {
                moved = m_cost - trialCost > kSmallestGain * m_cost;
                m_bands = trial;
                for (size_t ai = 0; ai < active.size(); ++ai)
                    m_curves[size_t(active[ai])].swap(trialCurves[ai]);
                m_eq = trialEq;
                m_cost = trialCost;
                lambda = std::max(lambda / kLambdaDown, kLambdaSmallest);
                break;
            }
            lambda *= kLambdaUp;
        }
        if (!moved)
            break;
    }
    // Sums drift by rounding over many small updates; start the next search from exact ones.
    rebuild();
}
