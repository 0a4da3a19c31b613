#pragma once

// The amplifier's parameter image: one fixed block of 12004 bytes that travels unchanged between the
// device, the live copy in the console, the preset slots and the scene files. Every record below is a
// plain little-endian memory image; never convert it field by field, copy the bytes.

#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the image is stored in host order and must be little-endian");

constexpr int kChannelCount = 12;
constexpr int kPeqBands = 31;
constexpr int kFilterHpf = 31; // filter index the editors use for the high-pass record
constexpr int kFilterLpf = 32; // and for the low-pass record
constexpr int kSourceCount = 5;
constexpr int kWideSourceInputs = 14;  // sources 0 and 1 (high-level, low-level)
constexpr int kNarrowSourceInputs = 2; // sources 2..4 (bluetooth, optical, player): left and right

// The ranges the editors hold a value to, shared by every program that edits a tuning.
constexpr float kLevelMin = -40.0f; // a channel's level
constexpr float kLevelMax = 0.0f;
constexpr float kMasterLevelMin = -40.0f; // the master volume
constexpr float kMasterLevelMax = 6.0f;
constexpr float kDelayMinMs = 0.0f;
constexpr float kDelayMaxMs = 10.0f;
constexpr double kDelayStepMs = 0.01; // the delay window's step; delay proposals keep to it too
// Sound travels 340 m/s: 34 cm per millisecond (the delay window's centimetres, the distance proposals).
constexpr double kSpeedOfSoundMps = 340.0;
constexpr int kPhaseMin = 0; // degrees; the strip's button toggles between the two ends
constexpr int kPhaseMax = 180;
constexpr float kLevelRepaired = -6.0f;
constexpr float kXoverGain = -3.0f;
constexpr float kXoverFamilyBase = 0.70710677f;
constexpr float kXoverFamilyStep = 0.013f;
constexpr float kHpfType = 3.0f;
constexpr float kLpfType = 4.0f;
constexpr float kDefaultBandQ = 3.3f;
constexpr uint32_t kW5Tag = 0x20220413;
// The router's speaker-position list, "not used" (0) first: the ids a channelNameId may hold.
constexpr int kSpeakerPositions = 25;
// The sub gains the top bar's gain list stands for, "OFF" first: the only gain sent with the sub off.
constexpr float kSubGainSteps[] = {0.0f, 0.3f, 0.5f, 0.8f, 1.0f};
constexpr int kSubGainChoices = int(sizeof(kSubGainSteps) / sizeof(kSubGainSteps[0]));

enum InputSource { SrcHighLevel = 0, SrcLowLevel = 1, SrcBluetooth = 2, SrcOptical = 3, SrcPlayer = 4 };

struct paramfilter {
    float enable; // EQ band: on/off; crossover: slope index 0..8
    float freq;
    float gain;
    float q; // EQ band: quality factor; crossover: family code
    float type;
};

struct tvam_outchn {
    float volOut;
    float delay;
    float phase;
    float enable;
    float eq_bypass;
    float inLevels0[kWideSourceInputs];
    float inEnables0[kWideSourceInputs];
    float inLevels1[kWideSourceInputs];
    float inEnables1[kWideSourceInputs];
    float inLevels2[kNarrowSourceInputs];
    float inEnables2[kNarrowSourceInputs];
    float inLevels3[kNarrowSourceInputs];
    float inEnables3[kNarrowSourceInputs];
    float inLevels4[kNarrowSourceInputs];
    float inEnables4[kNarrowSourceInputs];
    uint32_t chnReserved[8];
    int32_t channelNameId;
    int32_t channelNameExt;
    paramfilter peq[kPeqBands];
    paramfilter hpf;
    paramfilter lpf;
};

struct tvam_scene {
    tvam_outchn outchn[kChannelCount];
    uint32_t sceneReserved;
};

struct tvam_sys {
    float vol_input;
    float vol_output;
    float on_input;
    float on_output;
    uint32_t sysReserved[15];
    int32_t inSrc;
    int32_t sceneIndex;
    uint32_t sceneMask;
    uint32_t modelId;
    uint32_t Version;
};

struct tvam_param {
    tvam_scene scene;
    tvam_sys sys;
};

struct tvam_w5param {
    int32_t present;
    float subOn;
    int32_t subSource;
    float subGain;
    uint32_t reserved4[3];
    uint32_t tag;
    uint32_t reserved8;
    float reserved9[3];
};

// The layout is the wire format: pin every size and every offset the device relies on.
static_assert(sizeof(paramfilter) == 20, "paramfilter");
static_assert(sizeof(tvam_outchn) == 992, "tvam_outchn");
static_assert(sizeof(tvam_scene) == 11908, "tvam_scene");
static_assert(sizeof(tvam_sys) == 96, "tvam_sys");
static_assert(sizeof(tvam_param) == 12004, "tvam_param");
static_assert(sizeof(tvam_w5param) == 48, "tvam_w5param");

static_assert(offsetof(tvam_outchn, volOut) == 4 * 0, "volOut");
static_assert(offsetof(tvam_outchn, delay) == 4 * 1, "delay");
static_assert(offsetof(tvam_outchn, phase) == 4 * 2, "phase");
static_assert(offsetof(tvam_outchn, enable) == 4 * 3, "enable");
static_assert(offsetof(tvam_outchn, eq_bypass) == 4 * 4, "eq_bypass");
static_assert(offsetof(tvam_outchn, inLevels0) == 4 * 5, "inLevels of source 0");
static_assert(offsetof(tvam_outchn, inEnables0) == 4 * 19, "inEnables of source 0");
static_assert(offsetof(tvam_outchn, inLevels1) == 4 * 33, "inLevels of source 1");
static_assert(offsetof(tvam_outchn, inEnables1) == 4 * 47, "inEnables of source 1");
static_assert(offsetof(tvam_outchn, inLevels2) == 4 * 61, "inLevels of source 2");
static_assert(offsetof(tvam_outchn, inEnables2) == 4 * 63, "inEnables of source 2");
static_assert(offsetof(tvam_outchn, inLevels3) == 4 * 65, "inLevels of source 3");
static_assert(offsetof(tvam_outchn, inEnables3) == 4 * 67, "inEnables of source 3");
static_assert(offsetof(tvam_outchn, inLevels4) == 4 * 69, "inLevels of source 4");
static_assert(offsetof(tvam_outchn, inEnables4) == 4 * 71, "inEnables of source 4");
static_assert(offsetof(tvam_outchn, chnReserved) == 4 * 73, "chnReserved");
static_assert(offsetof(tvam_outchn, channelNameId) == 4 * 81, "channelNameId");
static_assert(offsetof(tvam_outchn, channelNameExt) == 4 * 82, "channelNameExt");
static_assert(offsetof(tvam_outchn, peq) == 4 * 83, "peq");
static_assert(offsetof(tvam_outchn, hpf) == 4 * 238, "hpf");
static_assert(offsetof(tvam_outchn, lpf) == 4 * 243, "lpf");

static_assert(offsetof(tvam_scene, sceneReserved) == 11904, "sceneReserved");
static_assert(offsetof(tvam_param, sys) == 11908, "system block");
static_assert(offsetof(tvam_param, sys) + offsetof(tvam_sys, vol_input) == 11908, "vol_input");
static_assert(offsetof(tvam_param, sys) + offsetof(tvam_sys, vol_output) == 11912, "vol_output");
static_assert(offsetof(tvam_param, sys) + offsetof(tvam_sys, on_input) == 11916, "on_input");
static_assert(offsetof(tvam_param, sys) + offsetof(tvam_sys, on_output) == 11920, "on_output");
static_assert(offsetof(tvam_param, sys) + offsetof(tvam_sys, sysReserved) == 11924, "sysReserved");
static_assert(offsetof(tvam_param, sys) + offsetof(tvam_sys, inSrc) == 11984, "inSrc");
static_assert(offsetof(tvam_param, sys) + offsetof(tvam_sys, sceneIndex) == 11988, "sceneIndex");
static_assert(offsetof(tvam_param, sys) + offsetof(tvam_sys, sceneMask) == 11992, "sceneMask");
static_assert(offsetof(tvam_param, sys) + offsetof(tvam_sys, modelId) == 11996, "modelId");
static_assert(offsetof(tvam_param, sys) + offsetof(tvam_sys, Version) == 12000, "Version");

static_assert(offsetof(tvam_w5param, subOn) == 4 * 1, "subOn");
static_assert(offsetof(tvam_w5param, subSource) == 4 * 2, "subSource");
static_assert(offsetof(tvam_w5param, subGain) == 4 * 3, "subGain");
static_assert(offsetof(tvam_w5param, tag) == 4 * 7, "tag");
static_assert(offsetof(tvam_w5param, reserved9) == 4 * 9, "w5 words 9..11");

static_assert(std::is_trivially_copyable<tvam_param>::value && std::is_standard_layout<tvam_param>::value,
              "the image is copied as raw bytes");

constexpr int kParamBytes = int(sizeof(tvam_param));
constexpr int kSceneBytes = int(sizeof(tvam_scene));
constexpr int kSysBytes = int(sizeof(tvam_sys));
constexpr int kSysOffset = int(offsetof(tvam_param, sys));
constexpr int kW5Bytes = int(sizeof(tvam_w5param));

// The fixed band frequencies: the default EQ and the graphic-EQ frequencies.
extern const float geqFreqs[kPeqBands];

// The one live image and the one live sub-output record of the program; both start with the defaults.
tvam_param *liveParam();
tvam_w5param *liveW5Param();

void initDefaultScene(tvam_scene *scene);
void initDefaultParam(tvam_param *param);
void initDefaultW5Param(tvam_w5param *w5);

// A channel level outside -40..0 dB (or not a number) is set to -6 dB. Returns the channels it changed,
// so the caller can send their level commands.
QVector<int> repairChannelLevels(tvam_scene *scene);

// Speaker-position crossover presets: the slope index and corner frequency that a channel's crossovers
// take when its speaker position changes.
struct xoverPreset {
    int hpfSlope;
    float hpfFreq;
    int lpfSlope;
    float lpfFreq;
};
xoverPreset speakerXoverPreset(int channelNameId);
void applySpeakerXoverPreset(tvam_outchn *chn);

// Mixer block addressing by input source: null for a source or input the block does not have.
int sourceInputCount(int source);
float *inLevelOf(tvam_outchn *chn, int source, int input);
float *inEnableOf(tvam_outchn *chn, int source, int input);
const float *inLevelOf(const tvam_outchn *chn, int source, int input);
const float *inEnableOf(const tvam_outchn *chn, int source, int input);
