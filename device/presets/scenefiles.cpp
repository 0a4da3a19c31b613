/*
 * Saves and loads scenes as raw memory images, and assembles or interprets the block that holds
 * all preset slots. Saving goes through writeWhole() and loading through readPrefix(), which
 * touches the destination only after enough bytes have arrived. buildAllScenes() gathers the slots
 * through a caller's callback and records in the mask which ones were read; slotsToLoad() later
 * uses that mask and the slot count to choose what to write back.
 */
#include "presets/scenefiles.h"

#include "usbctrl/wholefile.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace scenefiles {

const char kSceneFileFilter[] = "*.amp";
const char kAllScenesFileFilter[] = "*.amx";

namespace {

bool writeWhole(const QString &path, const void *data, int bytes)
{
    const wholefile::outcome out = wholefile::write(path, static_cast<const char *>(data), bytes);
    switch (out.failed) {
    case wholefile::failure::none:
        return true;
    case wholefile::failure::open:
        qDebug("cannot create %s", qUtf8Printable(path));
        break;
    case wholefile::failure::write:
        qDebug("short write %lld of %d bytes to %s", static_cast<long long>(out.written), bytes,
               qUtf8Printable(path));
        break;
    case wholefile::failure::replace:
        qDebug("cannot replace %s", qUtf8Printable(path));
        break;
    }
    return false;
}

// Reads the first `bytes` bytes into a scratch buffer, so that a short file leaves dst as it was.
bool readPrefix(const QString &path, void *dst, int bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("cannot open %s", qUtf8Printable(path));
        return false;
    }
    const QByteArray data = file.read(bytes);
    // A read error part-way also ends up here, since it yields fewer bytes than asked for.
    if (data.size() < bytes) {
        qDebug("%s holds %d bytes, not %d", qUtf8Printable(path), data.size(), bytes);
        return false;
    }
    std::memcpy(dst, data.constData(), size_t(bytes));
    return true;
}

} // namespace

bool writeScene(const QString &path, const tvam_scene &scene)
{
    return writeWhole(path, &scene, kSceneFileBytes);
}

bool writeAllScenes(const QString &path, const allscenes_block &block)
{
    return writeWhole(path, &block, kAllScenesFileBytes);
}

bool readScene(const QString &path, tvam_scene *dst)
{
    return dst && readPrefix(path, dst, kSceneFileBytes);
}

bool readAllScenes(const QString &path, allscenes_block *dst)
{
    return dst && readPrefix(path, dst, kAllScenesFileBytes);
}

void buildAllScenes(allscenes_block *block, const tvam_param &live, int slotCount, const slotReader &read)
{
    if (!block)
        return;
    std::memset(block, 0, sizeof(*block));
    // Stops just before Version, which therefore keeps the zero from the memset.
    std::memcpy(&block->sys, &live.sys, kAllScenesSysBytes);
    for (tvam_scene &scene : block->scenes)
        initDefaultScene(&scene);

    const int readable = std::clamp(slotCount, 0, kAllScenesRecords);
    // Bits at or above `readable` pass through unchanged; slotsToLoad() ignores them because it
    // stops at the saved slotCount.
    uint32_t mask = live.sys.sceneMask;
    for (int n = 0; n < readable; ++n) {
        const uint32_t bit = 1u << n;
        if (!(mask & bit))
            continue;
        // Read into a local, so a callback that fails after filling part of it cannot spoil the
        // default record. An empty callback counts as a failed read: with mask 0b101 and slot 2
        // failing, the file gets 0b001.
        tvam_scene scene;
        if (read && read(n, &scene))
            block->scenes[n] = scene;
        else
            mask &= ~bit;
    }
    block->sys.sceneMask = mask;
    block->slotCount = readable;
}

QVector<int> slotsToLoad(const allscenes_block &block, int ampSlotCount)
{
    // The count comes from the file and may be anything: 10 saved slots on a 6-slot amplifier give
    // 6, and a negative count gives an empty list.
    const int limit = std::clamp(std::min(block.slotCount, ampSlotCount), 0, kAllScenesRecords);
    QVector<int> targets;
    for (int n = 0; n < limit; ++n) {
        if (block.sys.sceneMask & (1u << n))
            targets.append(n);
    }
    return targets;
}

} // namespace scenefiles
