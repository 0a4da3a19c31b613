#pragma once

// Everything the console knows of each amplifier model, one row per model id: its name, its channel
// family with the input and output-channel counts, its preset slots, the input sources it offers,
// its aux and optical inputs, the sub output, whether this console serves it, and the name stem its
// firmware files carry. Every other place that asks about a model reads this table.

#include <QString>
#include <QVector>

#include <cstdint>

// Preset slots offered by the amplifier.
constexpr int kPresetSlotsReduced = 6;
constexpr int kPresetSlotsFull = 10;

// The layout that comes with the top byte of modelId.
struct channelFamily {
    int index;
    int inputs;
    int outputs;
};
constexpr bool operator==(const channelFamily &a, const channelFamily &b)
{
    return a.index == b.index && a.inputs == b.inputs && a.outputs == b.outputs;
}

constexpr channelFamily kFamily46{0, 4, 6};
constexpr channelFamily kFamily48{1, 4, 8};
constexpr channelFamily kFamily68{2, 6, 8};
constexpr channelFamily kFamily6C{3, 6, 12};
constexpr channelFamily kFamily6A{4, 6, 10};
// Any other top byte, and modelId 0 before a device was read.
constexpr channelFamily kFamilyWidest{5, 8, 12};

// A set of the device's input sources (the numbers inSrc takes, 0..4), one bit per source.
using sourceSet = uint8_t;
constexpr sourceSet sourceBit(int source)
{
    return sourceSet(1u << source);
}
constexpr sourceSet kEverySource = 0x1F;

enum modelFeature : uint8_t {
    FeatureAux = 0x01,        // source 1 is an aux input in place of the low-level one
    FeatureOptical = 0x02,    // the router offers the optical inputs
    FeatureReducedLow = 0x04, // the low-level source has fewer inputs
    FeatureSubOutput = 0x08,  // the sub output and its source ("Mix Source")
    FeatureServiced = 0x10,   // a model this console serves; any other is shown but locked
};

struct modelRow {
    uint32_t modelId;
    const char *name;
    channelFamily family;
    int presetSlots;
    sourceSet sources;
    uint8_t features;
    // What a firmware file's name must carry for this model; empty: any name is taken.
    const char *firmwareStem;

    constexpr bool has(modelFeature feature) const { return (features & feature) != 0; }
};

// The family of a model id by its top byte; the widest for a byte we do not know.
channelFamily familyOfModelId(uint32_t modelId);
// The model's row, or null for an id outside the table.
const modelRow *findModelRow(uint32_t modelId);
// What the console assumes of any model id: its row, or for an id outside the table no name, the
// family of its top byte, ten slots, every source, the optical inputs and nothing else. Id 0, before a
// device was read, offers the sub output as well.
modelRow modelFacts(uint32_t modelId);
// Every row, in the table's order.
QVector<modelRow> modelRows();
// The sources of a set, in ascending order.
QVector<int> sourceNumbers(sourceSet sources);
