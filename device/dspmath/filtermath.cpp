/*
 * Turns filter records into pixel curves for the graph. eqAxis maps frequency and gain to pixels
 * and holds the sines and cosines for its columns; a filterView edits its record in place, designs
 * its sections (through an xoverModel for a crossover) and fills respTable with one height per
 * column; sumChannel() adds those tables up. A view needs refresh() after construction or an
 * outside change to its record, and at least rebuildTable() after the axis is resized, because the
 * axis does not notify its views. Numbers that are not finite are turned into flat or clamped
 * values along the way.
 */
#include "dspmath/filtermath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
// These limits apply to drawing and are wider than the 20 to 20000 Hz a band may hold, so a record
// out of range still gets a position near the plot.
constexpr float kAxisFreqMin = 2.0f;
constexpr float kAxisFreqMax = 24000.0f;
// With this, 1 + kLog2 is the logarithm of 20, the frequency that falls on x0.
const double kLog2 = std::log10(2.0);
// A column sum beyond this many pixels is off any screen; clamping keeps the int conversion defined.
constexpr float kSumLimit = 1.0e6f;

bool finite(float v)
{
    return std::isfinite(v);
}

} // namespace

// Indexed by family, then slope row. A zero Q yields a unity section, so rows with fewer sections
// need no separate count.
const xoverRow xoverSectionTable[kXoverFamilies][kXoverSlopes] = {
    {
        {0.4, 0, 0, 0, 0.465},
        {0.673624308, 0, 0, 0, 1.0},
        {0.707, 0.707, 0, 0, 0.8333},
        {1.309999998, 0.539999967, 0, 0, 1.0},
        {1.414, 0.707, 0.56666, 0, 0.915},
        {0.52, 0.71, 1.93, 0, 1.0},
        {0.653333, 0.53, 2.199, 0, 1.03},
        {0.509999478, 0.6, 0.899999993, 2.56, 1.0},
    },
    {
        {0.526, 0, 0, 0, 0.695},
        {0.56666667, 0, 0, 0, 1.0},
        {0.526, 0.56666667, 0, 0, 0.725},
        {0.539999956800003, 0.666666667, 0, 0, 0.945},
        {0.666666667, 0.666666667, 0.5, 0, 0.87},
        {0.529999956800003, 0.666666667, 0.6666666777, 0, 0.92},
        {0.539999956800003, 0.6666666777, 0.71000000213, 0, 1.0},
        {0.509999998368, 0.560000001792, 0.71000000213, 0.99999, 1.0},
    },
    {
        {0.3333333333, 0, 0, 0, 0.65},
        {0.5, 0, 0, 0, 1.0},
        {0.5, 0.71, 0, 0, 0.83},
        {0.71, 0.71, 0, 0, 1.0},
        {0.56, 0.71, 1.0, 0, 0.91},
        {0.5, 1.0, 1.0, 0, 1.0},
        {0.633333, 1.0, 0.54, 1.34, 0.965},
        {0.54, 1.34, 0.54, 1.34, 1.0},
    },
};

float familyCode(int family)
{
    return kXoverFamilyBase + kXoverFamilyStep * float(family);
}

// Inverse of familyCode. The quotient is truncated and held to the table's rows.
int familyOf(float q)
{
    const float quotient = (q - kXoverFamilyBase) / kXoverFamilyStep;
    if (!(quotient >= 0.0f))
        return 0; // negative, or not a number
    // Only the amplifier or a file can carry a family past the table; read it as the last row.
    return quotient >= float(kXoverFamilies - 1) ? kXoverFamilies - 1 : int(quotient);
}

// The index counts from 1: 1 gives row 0, 2.6 gives row 1, and 8 or more gives row 7. Not-a-number
// fails the first test and reads as off.
int slopeRow(float slopeIndex)
{
    if (!(slopeIndex >= 1.0f))
        return -1;
    const float row = slopeIndex - 1.0f;
    return row >= float(kXoverSlopes - 1) ? kXoverSlopes - 1 : int(row);
}

// ---- sections ----------------------------------------------------------------------------------------

biquadCoefs peakingCoefs(double freq, double gain, double q, double fs)
{
    // Gain is divided by 40 because the numerator is multiplied by a and the denominator divided
    // by it, so the ratio at the centre is a squared: 6 dB gives a of about 1.41 and a ratio of
    // about 2. The caller must keep q away from 0; rebuildTable() does.
    const double w0 = 2 * kPi * freq / fs;
    const double a = std::pow(10.0, gain / 40.0);
    const double alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha / a;
    const double c = std::cos(w0);
    return {float(-2 * c / a0), float((1 - alpha / a) / a0), float((1 + alpha * a) / a0), float(-2 * c / a0),
            float((1 - alpha * a) / a0)};
}

// Designed at the low sampling rate, so it must be evaluated with the axis's low-rate cosines and
// sines, as rebuildTable() does.
biquadCoefs highPassCoefs(double fd, double q)
{
    if (q == 0)
        return kUnitySection;
    const double w0 = 2 * kPi * fd / kFsLow;
    const double alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha;
    const double c = std::cos(w0);
    const double b0 = (1 + c) / 2 / a0;
    return {float(-2 * c / a0), float((1 - alpha) / a0), float(b0), float(-(1 + c) / a0), float(b0)};
}

// Designed at the high sampling rate and evaluated with the high-rate columns.
biquadCoefs lowPassCoefs(double fd, double q)
{
    if (q == 0)
        return kUnitySection;
    const double w0 = 2 * kPi * fd / kFsHigh;
    // Below 0.05 the divisor stays at 0.1, the value 2 * q has at that limit, so alpha cannot blow
    // up for a tiny Q.
    const double d = q < 0.05 ? 0.1 : 2 * q;
    const double alpha = std::sin(w0) / d;
    const double a0 = 1 + alpha;
    const double c = std::cos(w0);
    const double b0 = (1 - c) / 2 / a0;
    return {float(-2 * c / a0), float((1 - alpha) / a0), float(b0), float((1 - c) / a0), float(b0)};
}

// Numerator and denominator are both multiplied by z, which leaves the magnitude unchanged on the
// unit circle and needs just the cosine and sine of one angle. A unity section gives 0 dB. A zero
// numerator gives minus infinity, which callers have to catch.
double sectionMagnitude(const biquadCoefs &c, double cosW, double sinW)
{
    const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
    const double n1 = (b0 + b2) * cosW + b1;
    const double n2 = (b0 - b2) * sinW;
    const double d1 = (1 + a2) * cosW + a1;
    const double d2 = (1 - a2) * sinW;
    // 20 log10 sqrt(N/D) without the square root.
    return 10.0 * std::log10((n1 * n1 + n2 * n2) / (d1 * d1 + d2 * d2));
}

// Exactly 1000 Hz still uses the low rate. The design and the choice of columns must both follow
// this result.
double bandSampleRate(float freq)
{
    return freq > kFsSwitchFreq ? kFsHigh : kFsLow;
}

// ---- axis --------------------------------------------------------------------------------------------

eqAxis::eqAxis()
{
    resize(0, 0);
}

void eqAxis::resize(int w, int h)
{
    // The plot takes 80% of the height, in seven steps of 5 dB: three above the zero line and four
    // below. At a height of 350 the plot is 280 high, the zero line is at 155 and a step is 40
    // pixels.
    plotHeight = 0.8f * float(h);
    yZero = (float(h) - plotHeight) / 2 + plotHeight * 3 / 7;
    xLeft = 0.04f * float(w);
    plotWidth = float(w) - 2 * xLeft;
    // With no height the step stays 1, because yToDb divides by it.
    pxPer5dB = h > 0 ? plotHeight / 7 : 1.0f;
    rebuildColumns();
}

// 20 Hz falls on x0 and the right edge is 28/9 decades higher, at about 25.8 kHz, so 20 kHz lies
// 27/28 of the way across. Frequencies below 20 Hz come out left of x0, possibly negative.
float eqAxis::freqToX(float f) const
{
    // Not-a-number reads as the low end, like anything below 2 Hz.
    const float clamped = f >= kAxisFreqMin ? std::min(f, kAxisFreqMax) : kAxisFreqMin;
    return float(x0 + (plotWidth - x0) * (std::log10(double(clamped)) - 1 - kLog2) * 9 / 28);
}

// Inverse of freqToX without its clamp; a change to the mapping has to be made in both.
float eqAxis::xToFreq(float x) const
{
    return float(std::pow(10.0, (double(x) - x0) * (28.0 / 9.0) / (double(plotWidth) - x0) + kLog2 + 1));
}

void eqAxis::widgetToPlot(double px, double py, int *x, int *y) const
{
    *x = int(std::round(px) - xLeft);
    *y = int(yZero - std::round(py));
}

// Must run whenever plotWidth changes, since a column's frequency depends on it. Both rates are
// stored so that redrawing a filter needs no trigonometry per column.
void eqAxis::rebuildColumns()
{
    m_columns = plotWidth > 0 ? int(plotWidth) : 0;
    m_cosLow.resize(m_columns);
    m_sinLow.resize(m_columns);
    m_cosHigh.resize(m_columns);
    m_sinHigh.resize(m_columns);
    for (int i = 0; i < m_columns; ++i) {
        const double f = xToFreq(float(i));
        const double wLow = 2 * kPi * f / kFsLow;
        const double wHigh = 2 * kPi * f / kFsHigh;
        m_cosLow[i] = std::cos(wLow);
        m_sinLow[i] = std::sin(wLow);
        m_cosHigh[i] = std::cos(wHigh);
        m_sinHigh[i] = std::sin(wHigh);
    }
}

// ---- crossover model ---------------------------------------------------------------------------------

// The record is not kept: the view that owns the model reads and writes it, and hands the model the
// values it needs.
xoverModel::xoverModel(int filterIndex, paramfilter *) : m_index(filterIndex)
{
    std::memcpy(m_table, xoverSectionTable, sizeof(m_table));
    // Until the first redesign the sections are flat.
    m_sections.fill(kUnitySection);
}

// The setters clamp their index, which keeps redesign() inside the table, and each redesigns at
// once. When several values change, the sections are right after the last call.
void xoverModel::setSlopeRow(int row)
{
    m_row = std::clamp(row, 0, kXoverSlopes - 1);
    redesign();
}

void xoverModel::setFamily(int family)
{
    m_family = std::clamp(family, 0, kXoverFamilies - 1);
    redesign();
}

void xoverModel::setFrequency(float freq)
{
    m_freq = freq;
    redesign();
}

void xoverModel::redesign()
{
    const xoverRow &row = m_table[m_family][m_row];
    const double k = row[4];
    // The factor k moves the two kinds of corner in opposite directions. In the first row, k =
    // 0.465 puts a 100 Hz high-pass at 46.5 Hz and a 100 Hz low-pass at about 215 Hz.
    const double fd = highPass() ? double(m_freq) * k : double(m_freq) / k;
    for (int s = 0; s < kXoverSections; ++s)
        m_sections[size_t(s)] =
            highPass() ? highPassCoefs(fd, row[size_t(s)]) : lowPassCoefs(fd, row[size_t(s)]);
}

// ---- filter view -------------------------------------------------------------------------------------

filterView::filterView(const eqAxis *axis, int filterIndex, paramfilter *record)
    : filter(record), index(filterIndex), m_axis(axis)
{
    // The model exists for crossovers alone, and later code tests the pointer to tell the two
    // kinds apart. Axis and record are borrowed and must outlive the view.
    if (isXover())
        m_model = std::make_unique<xoverModel>(filterIndex, record);
}

void filterView::placeHandle()
{
    x = m_axis->freqToX(filter->freq);
    // A damaged record's gain can be any float; far off the plot the handle stops where a pixel
    // position can still hold it, as the column sums do.
    y = finite(filter->gain) ? std::clamp(m_axis->dbToY(filter->gain), -kSumLimit, kSumLimit) : 0.0f;
}

// Brings the view in line with a record changed from outside. For a crossover it also writes to
// the record, forcing the gain and type that belong to its index.
void filterView::refresh()
{
    if (isXover()) {
        filter->gain = kXoverGain;
        filter->type = index == kFilterHpf ? kHpfType : kLpfType;
    }
    placeHandle();
    if (m_model) {
        m_model->setFamily(familyOf(filter->q));
        // For a crossover, enable holds the slope index. One that is off has no row, so the model
        // keeps its last slope.
        const int row = slopeRow(filter->enable);
        if (row >= 0)
            m_model->setSlopeRow(row);
        m_model->setFrequency(filter->freq);
    }
    rebuildTable();
}

// The comparison is written so that not-a-number becomes 20 Hz; setGain treats it the same way and
// gives the lowest gain.
void filterView::setFreq(float f)
{
    filter->freq = f >= kBandFreqMin ? std::min(f, kBandFreqMax) : kBandFreqMin;
    placeHandle();
    if (m_model)
        m_model->setFrequency(filter->freq);
    rebuildTable();
}

void filterView::setGain(float g)
{
    if (filter->type == kHpfType || filter->type == kLpfType)
        filter->gain = kXoverGain;
    else
        filter->gain = g >= kBandGainMin ? std::min(g, kBandGainMax) : kBandGainMin;
    placeHandle();
    rebuildTable();
}

// Stores the value unclamped, because for a crossover it is a family code and not a Q.
void filterView::setQ(float q)
{
    filter->q = q;
    if (m_model)
        m_model->setFamily(familyOf(q));
    rebuildTable();
}

float filterView::stepQ(float step)
{
    if (m_model) {
        const int delta = step < 0 ? -1 : 1;
        const float current = finite(filter->enable) ? filter->enable : 0.0f;
        // Holding the result to 1..8 means that a step in either direction switches on a crossover
        // that stood at 0.
        filter->enable = std::clamp(current + float(delta), 1.0f, float(kXoverSlopes));
        m_model->setSlopeRow(slopeRow(filter->enable));
        rebuildTable();
        return float(delta);
    }
    const float current = finite(filter->q) ? filter->q : kBandQMin;
    filter->q = std::clamp(current + step, kBandQMin, kBandQMax);
    rebuildTable();
    return step;
}

void filterView::rebuildTable()
{
    const int n = m_axis->columns();
    // The table has to match the axis's column count, as the loops below index both.
    respTable.resize(n);
    const paramfilter &f = *filter;
    // A filter that is off or flat contributes nothing; so does a record whose numbers cannot describe
    // a filter (only the amplifier or a file can hand us those).
    bool contributes = f.gain != 0.0f && f.enable != 0.0f && finite(f.gain) && finite(f.enable) &&
                       finite(f.freq) && finite(f.q);
    // A zero Q would divide by zero in peakingCoefs; for a crossover the field is a family code,
    // so the test does not apply.
    if (!isXover())
        contributes = contributes && f.q != 0.0f;
    if (!contributes) {
        std::fill(respTable.begin(), respTable.end(), 0.0f);
        return;
    }
    const float scale = m_axis->pxPer5dB / 5.0f;
    float *out = respTable.data();
    if (m_model) {
        const double *cosW = m_model->highPass() ? m_axis->cosLow() : m_axis->cosHigh();
        const double *sinW = m_model->highPass() ? m_axis->sinLow() : m_axis->sinHigh();
        // Unity sections add 0 dB at every column, so they are left out before the loop.
        std::array<const biquadCoefs *, kXoverSections> active{};
        int count = 0;
        for (int s = 0; s < kXoverSections; ++s) {
            const biquadCoefs &c = m_model->section(s);
            if (std::memcmp(&c, &kUnitySection, sizeof(c)) != 0)
                active[size_t(count++)] = &c;
        }
        // Cascaded sections multiply, so their decibels add. A column that is not finite is drawn
        // at 0.
        for (int i = 0; i < n; ++i) {
            double r = 0;
            for (int s = 0; s < count; ++s)
                r += float(sectionMagnitude(*active[size_t(s)], cosW[i], sinW[i]));
            const float v = float(r) * scale;
            out[i] = finite(v) ? v : 0.0f;
        }
        return;
    }
    // Only a peaking record redesigns the band; any other type keeps the sections it had.
    const double fs = bandSampleRate(f.freq);
    if (f.type == 0.0f)
        coefs = peakingCoefs(f.freq, f.gain, f.q, fs);
    const double *cosW = fs == kFsHigh ? m_axis->cosHigh() : m_axis->cosLow();
    const double *sinW = fs == kFsHigh ? m_axis->sinHigh() : m_axis->sinLow();
    for (int i = 0; i < n; ++i) {
        const float v = float(sectionMagnitude(coefs, cosW[i], sinW[i])) * scale;
        out[i] = finite(v) ? v : 0.0f;
    }
}

void sumChannel(const filterView *const *views, bool bypass, QVector<int> *points, QVector<float> *sumPx)
{
    // The shortest table sets the length, so views rebuilt at different widths cannot be read past
    // their end.
    int n = INT_MAX;
    for (int v = 0; v < kFiltersPerChannel; ++v)
        n = std::min(n, int(views[v]->respTable.size()));
    points->resize(n);
    int *out = points->data();
    std::fill(out, out + n, 0);
    QVector<float> acc(n, 0.0f);
    float *sum = acc.data();
    auto add = [&](const filterView *view) {
        const float *t = view->respTable.constData();
        for (int i = 0; i < n; ++i)
            sum[i] += t[i];
    };
    // Bypass takes out the bands but leaves the crossovers in the sum.
    if (!bypass) {
        for (int b = 0; b < kPeqBands; ++b)
            if (views[b]->filter->enable > 0)
                add(views[b]);
    }
    for (int x : {kFilterHpf, kFilterLpf})
        if (views[x]->filter->enable > 0)
            add(views[x]);
    for (int i = 0; i < n; ++i) {
        sum[i] = std::clamp(sum[i], -kSumLimit, kSumLimit);
        out[i] = int(sum[i]);
    }
    // The swap hands over the untruncated sums without a copy; the pointer may be null.
    if (sumPx)
        sumPx->swap(acc);
}
