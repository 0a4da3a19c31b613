/*
 * Fills default images, repairs channel levels, and turns speaker positions and mixer inputs into
 * crossover settings and places within a channel record. The defaults start from zeroed memory, so
 * a field not set afterwards, reserved words included, stays zero. The two live records are
 * function-local statics that callers share through the returned pointers. Mixer access goes
 * through mixerWord, which checks source and input before wordOf makes a pointer of the index.
 */
#include "usbctrl/tvamparam.h"

#include <cmath>
#include <cstring>

const float geqFreqs[kPeqBands] = {20,   25,   31.5f, 40,   50,   63,    80,    100,   125,  160,  200,
                                   250,  315,  400,   500,  630,  800,   1000,  1250,  1600, 2000, 2500,
                                   3150, 4000, 5000,  6300, 8000, 10000, 12220, 16000, 20000};

namespace {

tvam_param makeDefaultParam()
{
    tvam_param p;
    initDefaultParam(&p);
    return p;
}

tvam_w5param makeDefaultW5()
{
    tvam_w5param w;
    initDefaultW5Param(&w);
    return w;
}

} // namespace

tvam_param *liveParam()
{
    // Built on the first call, so even code running during static initialisation gets a filled
    // image.
    static tvam_param live = makeDefaultParam();
    return &live;
}

tvam_w5param *liveW5Param()
{
    static tvam_w5param live = makeDefaultW5();
    return &live;
}

void initDefaultScene(tvam_scene *scene)
{
    std::memset(scene, 0, sizeof(*scene));
    for (tvam_outchn &c : scene->outchn) {
        c.volOut = 0.0f;
        c.enable = 1.0f;
        for (int b = 0; b < kPeqBands; ++b)
            c.peq[b] = paramfilter{1.0f, geqFreqs[b], 0.0f, kDefaultBandQ, 0.0f};
        // The first value is a slope index here, not a flag: the default is slope 1 with corners
        // at 20 Hz and 20 kHz, while the presets below use 0 for off.
        c.hpf = paramfilter{1.0f, 20.0f, kXoverGain, kXoverFamilyBase, kHpfType};
        c.lpf = paramfilter{1.0f, 20000.0f, kXoverGain, kXoverFamilyBase, kLpfType};
    }
}

void initDefaultParam(tvam_param *param)
{
    std::memset(param, 0, sizeof(*param));
    initDefaultScene(&param->scene);
    param->sys.on_input = 1.0f;
    param->sys.on_output = 1.0f;
}

void initDefaultW5Param(tvam_w5param *w5)
{
    // present, subOn, subGain and tag keep this zero, so a default record does not carry kW5Tag.
    std::memset(w5, 0, sizeof(*w5));
    w5->subSource = SrcBluetooth;
    w5->reserved9[0] = -100.0f;
    w5->reserved9[1] = 50.0f;
    w5->reserved9[2] = 50.0f;
}

QVector<int> repairChannelLevels(tvam_scene *scene)
{
    QVector<int> repaired;
    for (int ci = 0; ci < kChannelCount; ++ci) {
        float &v = scene->outchn[ci].volOut;
        // NaN fails both comparisons, so test for the valid range rather than for the invalid one.
        if (!(v >= kLevelMin && v <= kLevelMax)) {
            // Exactly -40 and 0 are kept; -40.5, 0.1 and NaN all become -6.
            v = kLevelRepaired;
            repaired.append(ci);
        }
    }
    return repaired;
}

xoverPreset speakerXoverPreset(int id)
{
    // Rows: off, tweeter, midrange, woofer, subwoofer, round (surround) speakers.
    static const xoverPreset kRows[] = {{0, 20.0f, 0, 20000.0f}, {4, 5000.0f, 0, 20000.0f},
                                        {4, 500.0f, 4, 6000.0f}, {4, 60.0f, 4, 800.0f},
                                        {0, 20.0f, 4, 150.0f},   {4, 500.0f, 4, 5000.0f}};
    // Row of each speaker position 0..24; full-range positions and unknown ids leave both filters off.
    static const int kRowOf[25] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 0, 1, 2, 3, 5, 5};
    // Id 5 picks row 2, slope 4 at 500 Hz and at 6000 Hz; id 17 picks row 4, a low-pass at 150 Hz
    // alone.
    return kRows[id >= 0 && id < 25 ? kRowOf[id] : 0];
}

void applySpeakerXoverPreset(tvam_outchn *chn)
{
    const xoverPreset p = speakerXoverPreset(chn->channelNameId);
    // Gain, family code and type are left alone, so a channel keeps its filter family when its
    // position changes.
    chn->hpf.enable = float(p.hpfSlope);
    chn->hpf.freq = p.hpfFreq;
    chn->lpf.enable = float(p.lpfSlope);
    chn->lpf.freq = p.lpfFreq;
}

int sourceInputCount(int source)
{
    if (source == SrcHighLevel || source == SrcLowLevel)
        return kWideSourceInputs;
    if (source >= SrcBluetooth && source < kSourceCount)
        return kNarrowSourceInputs;
    return 0;
}

namespace {

// Word index within the channel record of a mixer level (enableWord false) or flag.
int mixerWord(int source, int input, bool enableWord)
{
    if (input < 0 || input >= sourceInputCount(source))
        return -1;
    // A wide source takes 28 words, 14 levels and then 14 flags: the flag of source 1, input 3 is
    // 5 + 28 + 14 + 3 = 50, inside inEnables1, which starts at 47.
    if (source <= SrcLowLevel)
        return 5 + 28 * source + (enableWord ? 14 : 0) + input;
    // Narrow sources take 4 words each: the level of source 3, input 1 is 61 + 4 + 1 = 66, the
    // second word of inLevels3.
    return 61 + 4 * (source - SrcBluetooth) + (enableWord ? 2 : 0) + input;
}

float *wordOf(tvam_outchn *chn, int word)
{
    return word < 0 ? nullptr : reinterpret_cast<float *>(chn) + word;
}

} // namespace

float *inLevelOf(tvam_outchn *chn, int source, int input)
{
    return wordOf(chn, mixerWord(source, input, false));
}

float *inEnableOf(tvam_outchn *chn, int source, int input)
{
    return wordOf(chn, mixerWord(source, input, true));
}

const float *inLevelOf(const tvam_outchn *chn, int source, int input)
{
    return inLevelOf(const_cast<tvam_outchn *>(chn), source, input);
}

const float *inEnableOf(const tvam_outchn *chn, int source, int input)
{
    return inEnableOf(const_cast<tvam_outchn *>(chn), source, input);
}
