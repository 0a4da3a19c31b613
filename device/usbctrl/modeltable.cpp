/*
 * Answers what is known of an amplifier from its model id, out of one constant table. A listed id
 * gets its row, id 0 the no-device row, and any other id a row built on the spot around the family
 * of its top byte. The compiler checks the table: a zero or repeated id, or a family that
 * contradicts the top byte, stops the build.
 */
#include "usbctrl/modeltable.h"

#include "usbctrl/tvamparam.h"

#include <iterator>

namespace {

constexpr sourceSet kHigh = sourceBit(SrcHighLevel);
constexpr sourceSet kHighLowBt = kHigh | sourceBit(SrcLowLevel) | sourceBit(SrcBluetooth);
constexpr sourceSet kHighLowBtPl = kHighLowBt | sourceBit(SrcPlayer);
constexpr sourceSet kAll = kEverySource;
// Only five different bits from 0 to 4 add up to 0x1F, so raising kSourceCount without revisiting
// these sets stops the build.
static_assert((kHighLowBtPl | sourceBit(SrcOptical)) == kEverySource && kSourceCount == 5,
              "one bit per source");

constexpr channelFamily k48 = kFamily48;
constexpr channelFamily k68 = kFamily68;
constexpr channelFamily k6A = kFamily6A;
constexpr channelFamily k6C = kFamily6C;
constexpr channelFamily kWide = kFamilyWidest;
constexpr int kSix = kPresetSlotsReduced;
constexpr int kTen = kPresetSlotsFull;

constexpr uint8_t kAux = FeatureAux;
constexpr uint8_t kOpt = FeatureOptical;
constexpr uint8_t kReduced = FeatureReducedLow;
constexpr uint8_t kSub = FeatureSubOutput;
constexpr uint8_t kServiced = FeatureServiced;

// Source 1 is listed as the low-level input; the models with kAux caption it "aux".
// clang-format off
constexpr modelRow kModels[] = {
    // id        name                  family slots sources       features                 firmware stem
    {0x22EDAA01, "ZOBA",               kWide, kTen, kAll,         kOpt,                    "ZOBA"},
    {0x4800A331, "PRC-QE7",            k48,   kSix, kHighLowBt,   kAux | kServiced,        "PRC-QE7"},
    {0x4800A332, "R5PRCJJ/T3PRC",      k48,   kSix, kHighLowBtPl, kAux | kServiced,        "R5PRCJJ"},
    {0x4800A431, "UBVex-2.5TN",        k48,   kSix, kHighLowBt,   kAux,                    "UBVex-2.5TN"},
    {0x4800A501, "TOBRAN417",          k48,   kTen, kHigh,        kOpt,                    "TOBRAN417"},
    {0x4800B131, "QUMBA260",           k48,   kTen, kHighLowBt,   0,                       "QUMBA260"},
    {0x68000001, "KM-35.4R2",          k68,   kTen, kAll,         kOpt,                    "KM-35.4R2"},
    {0x6800A001, "YLPRC B-3.40QX MAX", k68,   kTen, kAll,         kOpt,                    ""},
    {0x6800A002, "YLPRC3-5MAX",        k68,   kTen, kAll,         kOpt,                    ""},
    {0x6800AA01, "KM-35.4R2",          k68,   kTen, kAll,         kOpt,                    "KM-35.4R2"},
    {0x6800AB01, "PRC-3K",             k68,   kTen, kAll,         kOpt,                    ""},
    {0x6800AB02, "PRC-3.5R1",          k68,   kTen, kAll,         kOpt,                    ""},
    {0x6800B131, "QUMBA360",           k68,   kTen, kAll,         kOpt,                    "QUMBA360"},
    {0x6A00A331, "PRC-QE8",            k6A,   kTen, kAll,         kOpt | kServiced,        "PRC-QE8"},
    {0x6A00A332, "PRC-QE14",           k6A,   kTen, kAll,         kOpt | kSub | kServiced, "PRC-QE14"},
    {0x6A00A431, "UbVex-3.12TN",       k6A,   kTen, kAll,         kAux | kOpt | kSub,      "UBVex-3.12TN"},
    {0x6A00B131, "QUMBA312",           k6A,   kTen, kAll,         kOpt,                    "QUMBA312"},
    {0x6A00D031, "VEKT-F14",           k6A,   kTen, kAll,         kOpt,                    "VEKT-F14"},
    {0x6AEDD031, "VEKT-WQN3.12",       k6A,   kTen, kAll,         kOpt,                    "VEKT-WQN3.12"},
    {0x6C00A001, "YLPRC B-5.40QX MAX", k6C,   kTen, kAll,         kOpt,                    ""},
    {0x8C00AA01, "KM-35.6PRC",         kWide, kTen, kAll,         kOpt | kReduced,         "KM-35.6PRC"},
    {0x8C00AA02, "KM-35.6R1",          kWide, kTen, kAll,         kOpt | kSub,             "KM-35.6R1"},
};
// clang-format on

struct familyByTopByte {
    uint8_t topByte;
    channelFamily family;
};
constexpr familyByTopByte kFamilies[] = {
    {0x46, kFamily46}, {0x48, kFamily48}, {0x68, kFamily68}, {0x6A, kFamily6A}, {0x6C, kFamily6C},
};

constexpr channelFamily familyOf(uint32_t modelId)
{
    // The shift keeps bits 24 to 31: 0x6A00A331 gives 0x6A and so kFamily6A, 6 inputs and 10
    // outputs. 0x22EDAA01 gives 0x22, which has no entry, and ends at the widest family, 8 and 12.
    const auto top = uint8_t(modelId >> 24);
    for (const familyByTopByte &f : kFamilies) {
        if (f.topByte == top)
            return f.family;
    }
    return kFamilyWidest;
}

// An id outside the table gets its family by the top byte; a row must not say otherwise, or the same
// amplifier would change its layout the day its row is added.
constexpr bool rowsFollowTheirTopByte()
{
    for (const modelRow &row : kModels) {
        if (!(row.family == familyOf(row.modelId)))
            return false;
    }
    return true;
}
// A row with a new top byte needs either an entry in kFamilies or the widest family, as the 0x8C
// rows have.
static_assert(rowsFollowTheirTopByte(), "a row's family is the family of its top byte");

constexpr bool rowsAreUnique()
{
    for (size_t i = 0; i < std::size(kModels); ++i) {
        if (kModels[i].modelId == 0)
            return false;
        // Starting at i + 1 compares each pair once and no row with itself. Only ids must differ:
        // the name "KM-35.4R2" stands under two of them.
        for (size_t j = i + 1; j < std::size(kModels); ++j) {
            if (kModels[i].modelId == kModels[j].modelId)
                return false;
        }
    }
    return true;
}
static_assert(rowsAreUnique(), "one row per model id, and none for id 0");

// Before a device is read the console shows the widest layout with every source and the sub output.
constexpr modelRow kNoDevice = {0, "", kWide, kTen, kAll, kOpt | kSub, ""};

} // namespace

channelFamily familyOfModelId(uint32_t modelId)
{
    return familyOf(modelId);
}

// The pointer leads into the constant table: it stays valid for the whole run and is not the
// caller's to free. Id 0 gives null, as the check above keeps it out of the rows.
const modelRow *findModelRow(uint32_t modelId)
{
    for (const modelRow &row : kModels) {
        if (row.modelId == modelId)
            return &row;
    }
    return nullptr;
}

// Returned by value, because the last case has no row in the table to point to.
modelRow modelFacts(uint32_t modelId)
{
    if (const modelRow *row = findModelRow(modelId))
        return *row;
    if (modelId == 0)
        return kNoDevice;
    // The id is kept, so the caller can still show it. 0x46000001, for example, gets 4 inputs, 6
    // outputs and ten slots. FeatureServiced is not set, so an unlisted model does not count as
    // served.
    return {modelId, "", familyOf(modelId), kTen, kAll, kOpt, ""};
}

QVector<modelRow> modelRows()
{
    // Copies the rows, so a caller may sort or change its list; the name pointers still lead to
    // string literals and stay valid.
    return QVector<modelRow>(std::begin(kModels), std::end(kModels));
}

QVector<int> sourceNumbers(sourceSet sources)
{
    QVector<int> out;
    // Walking up from 0 gives the ascending order: 0x15 becomes 0, 2, 4. An empty set gives an
    // empty list, and bits from kSourceCount up are ignored.
    for (int source = 0; source < kSourceCount; ++source) {
        if (sources & sourceBit(source))
            out.append(source);
    }
    return out;
}
