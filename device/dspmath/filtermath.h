#pragma once

// The numbers behind the EQ graph: how a filter record becomes biquad sections, how their magnitude is
// evaluated per plot column, how frequency and gain map to pixels, and the clamps every filter edit
// passes through. Display only: the amplifier receives the records themselves, never these curves.

#include "usbctrl/tvamparam.h"

#include <QVector>

#include <array>
#include <memory>

constexpr int kFiltersPerChannel = kPeqBands + 2; // 31 bands, HPF, LPF
constexpr int kXoverFamilies = 3;                 // "Butter_W", "Bessel", "Linkw-Rilay"
constexpr int kXoverSlopes = 8;                   // 6 .. 48 dB per octave
constexpr int kXoverSections = 4;
// The crossover editor's family list, item index = family.
constexpr const char *kXoverFamilyNames[kXoverFamilies] = {"Butter_W", "Bessel", "Linkw-Rilay"};

constexpr float kBandFreqMin = 20.0f;
constexpr float kBandFreqMax = 20000.0f;
constexpr float kBandGainMin = -12.0f;
constexpr float kBandGainMax = 12.0f;
constexpr float kBandQMin = 0.1f;
constexpr float kBandQMax = 126.0f;
constexpr double kFsLow = 48000.0;
constexpr double kFsHigh = 192000.0;
constexpr float kFsSwitchFreq = 1000.0f; // bands above this are designed and evaluated at 192 kHz

// The crossover family stored in a record's q field, and back. Decoding never leaves 0..2 and treats a
// value that is not a number as family 0.
float familyCode(int family);
int familyOf(float q);
// The table row a slope index selects (0..7), or -1 when the index is below 1 (the filter is off).
int slopeRow(float slopeIndex);

struct biquadCoefs {
    float a1, a2, b0, b1, b2;
};
constexpr biquadCoefs kUnitySection{0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// Q1..Q4 of the cascaded sections (0 = absent) and the frequency factor k, exactly as stored.
using xoverRow = std::array<double, 5>;
extern const xoverRow xoverSectionTable[kXoverFamilies][kXoverSlopes];

biquadCoefs peakingCoefs(double freq, double gain, double q, double fs);
biquadCoefs highPassCoefs(double fd, double q);
biquadCoefs lowPassCoefs(double fd, double q);
// Magnitude in dB of one section, given cos and sin of the normalised frequency.
double sectionMagnitude(const biquadCoefs &c, double cosW, double sinW);
// The sampling rate a peaking band is designed and evaluated at.
double bandSampleRate(float freq);

// The shared geometry of the graph and per-column values that only change when the plot is resized.
class eqAxis {
public:
    eqAxis();
    void resize(int w, int h);

    float yZero = 0;
    float plotWidth = 0;
    float plotHeight = 0;
    float xLeft = 0;
    float x0 = 9.0f;
    float pxPer5dB = 1;

    float freqToX(float f) const;
    float xToFreq(float x) const;
    float dbToY(float db) const { return db * pxPer5dB / 5.0f; }
    float yToDb(float y) const { return 5.0f * y / pxPer5dB; }
    // Widget pixel to plot coordinates (x to the right from the plot's left edge, y upward from 0 dB).
    void widgetToPlot(double px, double py, int *x, int *y) const;

    int columns() const { return m_columns; }
    // Per column: cos and sin of 2 pi f / fs at 48 kHz and at 192 kHz, f the column's frequency.
    const double *cosLow() const { return m_cosLow.constData(); }
    const double *sinLow() const { return m_sinLow.constData(); }
    const double *cosHigh() const { return m_cosHigh.constData(); }
    const double *sinHigh() const { return m_sinHigh.constData(); }

private:
    void rebuildColumns();
    int m_columns = 0;
    QVector<double> m_cosLow, m_sinLow, m_cosHigh, m_sinHigh;
};

// The four sections of one crossover, redesigned whenever slope, family or frequency changes.
class xoverModel {
public:
    xoverModel(int filterIndex, paramfilter *filter);
    void setSlopeRow(int row);
    void setFamily(int family);
    void setFrequency(float freq);
    int slopeRow() const { return m_row; }
    int family() const { return m_family; }
    float frequency() const { return m_freq; }
    const biquadCoefs &section(int s) const { return m_sections[size_t(s)]; }
    bool highPass() const { return m_index == kFilterHpf; }

private:
    void redesign();
    xoverRow m_table[kXoverFamilies][kXoverSlopes];
    std::array<biquadCoefs, kXoverSections> m_sections;
    int m_index;
    int m_row = 0;
    int m_family = 0;
    float m_freq = 0;
};

// One filter of a channel as the graph sees it: its handle and its response per plot column. It reads
// and writes its record in place.
class filterView {
public:
    filterView(const eqAxis *axis, int filterIndex, paramfilter *filter);

    float x = 0;
    float y = 0;
    paramfilter *filter;
    int index;
    biquadCoefs coefs = kUnitySection;
    QVector<float> respTable;

    bool isXover() const { return index == kFilterHpf || index == kFilterLpf; }
    xoverModel *model() { return m_model.get(); }
    const xoverModel *model() const { return m_model.get(); }

    void refresh();
    void setFreq(float f);
    void setGain(float g);
    void setQ(float q);
    // Mouse wheel on the handle: a slope step for a crossover (returns -1 or +1), a Q step for a band
    // (returns the step asked for, even when the clamp ate it).
    float stepQ(float step);
    // Recomputes respTable for the current record and plot width.
    void rebuildTable();

private:
    void placeHandle();
    const eqAxis *m_axis;
    std::unique_ptr<xoverModel> m_model;
};

// The curve of one channel: per column, the enabled bands (none when bypassed) plus the crossovers that
// are on, truncated toward zero. Non-finite or absurd sums never leave this function.
void sumChannel(const filterView *const *views, bool bypass, QVector<int> *points);
