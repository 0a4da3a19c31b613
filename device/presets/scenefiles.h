#pragma once

// Scene files: a tuning kept on the PC. A single-scene file (*.amp) is one raw tvam_scene; an
// all-scenes file (*.amx) is every preset slot plus a copy of the system block. Neither has a header
// or a checksum: a file is recognised by its length alone, and its bytes are the image's own bytes.
//
// Writing goes through a temporary file that replaces the target only once every byte is on disk, so a
// failed save never costs the installer the file that was there before.

#include "usbctrl/tvamparam.h"

#include <QString>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace scenefiles {

constexpr int kSceneFileBytes = kSceneBytes; // *.amp
constexpr int kAllScenesRecords = 10;
constexpr int kAllScenesSysBytes = 92; // the system block up to, not including, Version
constexpr int kAllScenesFileBytes = 119180;
constexpr int kAllScenesSysOffset = 119080;
constexpr int kAllScenesMaskOffset = 119164;
constexpr int kAllScenesZeroWordOffset = 119172;
constexpr int kAllScenesSlotCountOffset = 119176;

} // namespace scenefiles

// The all-scenes file as it lies on disk.
struct allscenes_block {
    // Preset slot n in record n; a record without a stored preset holds the default scene.
    tvam_scene scenes[scenefiles::kAllScenesRecords];
    // The live system block when saved; the Version word is always written as zero.
    tvam_sys sys;
    // Preset slots of the amplifier the file was saved from.
    int32_t slotCount;
};

namespace scenefiles {

extern const char kSceneFileFilter[];     // "*.amp"
extern const char kAllScenesFileFilter[]; // "*.amx"

// Each writes the whole record or leaves the target as it was; false when the file could not be
// written completely.
bool writeScene(const QString &path, const tvam_scene &scene);
bool writeAllScenes(const QString &path, const allscenes_block &block);

// Each reads the format's length from the start of the file (anything after it is ignored). A missing
// file or one shorter than the format gives false and leaves *dst untouched.
bool readScene(const QString &path, tvam_scene *dst);
bool readAllScenes(const QString &path, allscenes_block *dst);

// Reads preset slot `slot` of the amplifier into *dst; false when the read failed.
using slotReader = std::function<bool(int slot, tvam_scene *dst)>;

// Fills an all-scenes block from the live image and the amplifier: the first 92 bytes of the live
// system block, default scenes everywhere, then every slot below `slotCount` whose bit is set in the
// live sceneMask read through `read`. A slot whose read fails keeps the default scene and loses its bit
// in the file's mask, so loading the file later never writes a default scene over a real preset.
void buildAllScenes(allscenes_block *block, const tvam_param &live, int slotCount, const slotReader &read);

// The slots a loaded block writes to an amplifier with `ampSlotCount` slots: below both slot counts
// and named in the file's mask, never past the ten records the file holds, whatever the file says.
QVector<int> slotsToLoad(const allscenes_block &block, int ampSlotCount);

} // namespace scenefiles

static_assert(sizeof(allscenes_block) == scenefiles::kAllScenesFileBytes, "all-scenes file");
static_assert(offsetof(allscenes_block, sys) == scenefiles::kAllScenesSysOffset, "all-scenes tail");
static_assert(offsetof(allscenes_block, sys) + offsetof(tvam_sys, sceneMask) ==
                  scenefiles::kAllScenesMaskOffset,
              "all-scenes mask");
static_assert(offsetof(allscenes_block, sys) + offsetof(tvam_sys, Version) ==
                  scenefiles::kAllScenesZeroWordOffset,
              "all-scenes zero word");
static_assert(offsetof(allscenes_block, slotCount) == scenefiles::kAllScenesSlotCountOffset,
              "all-scenes slot count");
static_assert(offsetof(tvam_sys, Version) == scenefiles::kAllScenesSysBytes, "the tail stops before Version");
