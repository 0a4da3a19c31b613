// An all-scenes file of any content: read as the Load All command reads it, the slot choice checked
// for every slot count an amplifier or the file may claim, and the records it would write applied to
// the live image and the views.

#include "fuzzapp.h"
#include "fuzzconsole.h"

#include "ampform.h"
#include "presets/scenefiles.h"
#include "scenes/mscenesmanager.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t kUntouched = 0xA5;

void checkSlots(const allscenes_block &block, int ampSlots)
{
    const QVector<int> targets = scenefiles::slotsToLoad(block, ampSlots);
    int previous = -1;
    for (int n : targets) {
        fuzz::expect(n >= 0 && n < scenefiles::kAllScenesRecords,
                     "a loaded slot is one of the file's records");
        fuzz::expect(n < ampSlots && n < block.slotCount, "a loaded slot lies below both slot counts");
        fuzz::expect(block.sys.sceneMask & (1u << n), "a loaded slot is named in the file's mask");
        fuzz::expect(n > previous, "each slot is loaded once, in order");
        previous = n;
    }
    // And none is left out: a slot the file holds and the amplifier has is written.
    int expected = 0;
    for (int n = 0; n < scenefiles::kAllScenesRecords; ++n) {
        if (n < ampSlots && n < block.slotCount && (block.sys.sceneMask & (1u << n)))
            ++expected;
    }
    fuzz::expect(targets.size() == expected, "every slot the file holds for the amplifier is loaded");
}

void apply(ampform *w, const tvam_scene &record)
{
    tvam_scene announced = record;
    emit w->sceneManager()->sceneChanged(&announced);
    fuzz::checkSceneArrived(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ampform *w = fuzz::console();
    const fuzz::inputScope scope;
    const QString path = fuzz::scratchPath(QStringLiteral("scenes.amx"));
    fuzz::expect(fuzz::writeFile(path, data, size), "the all-scenes file is written");

    auto block = std::make_unique<allscenes_block>();
    std::memset(block.get(), kUntouched, sizeof(allscenes_block));
    const bool read = scenefiles::readAllScenes(path, block.get());
    fuzz::expect(read == (size >= size_t(scenefiles::kAllScenesFileBytes)),
                 "a file is read exactly when whole");
    if (!read) {
        const auto *raw = reinterpret_cast<const uint8_t *>(block.get());
        for (size_t i = 0; i < sizeof(allscenes_block); ++i)
            fuzz::expect(raw[i] == kUntouched, "a refused file leaves the block alone");
        return 0;
    }
    fuzz::expect(std::memcmp(block.get(), data, sizeof(allscenes_block)) == 0,
                 "the block is the file's bytes");

    for (int count = 0; count <= scenefiles::kAllScenesRecords; ++count)
        checkSlots(*block, count);
    for (int count : {-1, 11, 32, 100, INT_MIN, INT_MAX, block->slotCount})
        checkSlots(*block, count);

    const QVector<int> targets = scenefiles::slotsToLoad(*block, w->sceneManager()->slotCount());
    if (targets.isEmpty())
        return 0;
    apply(w, block->scenes[targets.first()]);
    if (targets.size() > 1)
        apply(w, block->scenes[targets.last()]);
    // The last record's reserved word means nothing to the console, so it picks the view to paint.
    fuzz::paintConsole(block->scenes[targets.last()].sceneReserved);
    return 0;
}
