#include "usbctrl/deviceinfo.h"

#include "storage/programfolder.h"
#include "usbctrl/tvamparam.h"
#include "usbctrl/wholefile.h"

#include <algorithm>
#include <iterator>

namespace {

struct modelNameRow {
    uint32_t modelId;
    const char *name;
};

const modelNameRow kModelNames[] = {
    {0x22EDAA01, "ZOBA"},          {0x4800A331, "PRC-QE7"},
    {0x4800A332, "R5PRCJJ/T3PRC"}, {0x4800A431, "UBVex-2.5TN"},
    {0x4800A501, "TOBRAN417"},     {0x4800B131, "QUMBA260"},
    {0x68000001, "KM-35.4R2"},     {0x6800A001, "YLPRC B-3.40QX MAX"},
    {0x6800A002, "YLPRC3-5MAX"},   {0x6800AA01, "KM-35.4R2"},
    {0x6800AB01, "PRC-3K"},        {0x6800AB02, "PRC-3.5R1"},
    {0x6800B131, "QUMBA360"},      {0x6A00A331, "PRC-QE8"},
    {0x6A00A332, "PRC-QE14"},      {0x6A00A431, "UbVex-3.12TN"},
    {0x6A00B131, "QUMBA312"},      {0x6A00D031, "VEKT-F14"},
    {0x6AEDD031, "VEKT-WQN3.12"},  {0x6C00A001, "YLPRC B-5.40QX MAX"},
    {0x8C00AA01, "KM-35.6PRC"},    {0x8C00AA02, "KM-35.6R1"},
};

struct channelFamilyRow {
    uint8_t topByte;
    int family;
    int inputs;
    int outputs;
};

const channelFamilyRow kFamilies[] = {
    {0x46, 0, 4, 6}, {0x48, 1, 4, 8}, {0x68, 2, 6, 8}, {0x6A, 4, 6, 10}, {0x6C, 3, 6, 12},
};
const channelFamilyRow kWidestFamily = {0x00, 5, 8, 12};

// Models with an aux input in place of the low-level one.
constexpr uint32_t kAuxModels[] = {0x4800A431, 0x6A00A431, 0x4800A331, 0x4800A332};
// Models without an optical input.
constexpr uint32_t kNoOpticalModels[] = {0x4800A431, 0x4800B131, 0x4800A331, 0x4800A332};
// Models with six preset slots.
constexpr uint32_t kSixSlotModels[] = {0x4800A331, 0x4800A332, 0x4800A431};
// The model whose low-level source is narrower.
constexpr uint32_t kReducedLowModel = 0x8C00AA01;

template <typename List> bool contains(const List &list, uint32_t modelId)
{
    return std::find(std::begin(list), std::end(list), modelId) != std::end(list);
}

const channelFamilyRow &familyOf(uint32_t modelId)
{
    const uint8_t top = uint8_t(modelId >> 24);
    for (const channelFamilyRow &row : kFamilies) {
        if (row.topByte == top)
            return row;
    }
    return kWidestFamily;
}

int outputCount = kWidestFamily.outputs;
int inputCount = kWidestFamily.inputs;

} // namespace

QVector<uint32_t> knownModelIds()
{
    QVector<uint32_t> ids;
    for (const modelNameRow &row : kModelNames)
        ids.append(row.modelId);
    return ids;
}

QString ModelName(uint32_t modelId)
{
    for (const modelNameRow &row : kModelNames) {
        if (row.modelId == modelId)
            return QString::fromLatin1(row.name);
    }
    return QString();
}

int channelFamilyIndex(uint32_t modelId)
{
    return familyOf(modelId).family;
}

int inputCountOf(uint32_t modelId)
{
    return familyOf(modelId).inputs;
}

int outputChannelCountOf(uint32_t modelId)
{
    return familyOf(modelId).outputs;
}

int presetSlotCount(uint32_t modelId)
{
    return contains(kSixSlotModels, modelId) ? kPresetSlotsReduced : kPresetSlotsFull;
}

bool HasAuxInput()
{
    return contains(kAuxModels, liveParam()->sys.modelId);
}

bool AuxSelected()
{
    return HasAuxInput() && liveParam()->sys.inSrc == SrcLowLevel;
}

bool ReducedLowSelected()
{
    const tvam_sys &sys = liveParam()->sys;
    return sys.modelId == kReducedLowModel && sys.inSrc == SrcLowLevel;
}

bool HasOpticalInput()
{
    return !contains(kNoOpticalModels, liveParam()->sys.modelId);
}

QString AboutText()
{
    const tvam_sys &sys = liveParam()->sys;
    qDebug("q7->Version=%2X", sys.Version);
    const QString form =
        QStringLiteral("Build [") + QLatin1String(__DATE__) + QLatin1Char(' ') + QLatin1String(__TIME__) +
        QStringLiteral("]\r\n\r\nPC Version: V%1\r\n\r\nDSP Version:%2 DSP V%3.%4.%5\r\n\r\n");
    // One multi-argument arg() so that nothing in a filled value is taken for a later placeholder.
    return form.arg(QLatin1String(kConsoleVersion), ModelName(sys.modelId),
                    QString::number((sys.Version >> 16) & 0xFF), QString::number((sys.Version >> 8) & 0xFF),
                    QString::number(sys.Version & 0xFF));
}

bool SaveImageFile()
{
    const QString path = programFilePath(QLatin1String(kImageFileName));
    // A failed write never leaves half an image behind, nor costs the previous one.
    const wholefile::outcome out =
        wholefile::write(path, reinterpret_cast<const char *>(liveParam()), kParamBytes);
    if (!out.ok()) {
        qDebug("save q7.dat failed: %s", qPrintable(out.error));
        return false;
    }
    markFileHidden(path);
    return true;
}

int currentOutputChannelCount()
{
    return outputCount;
}

void setCurrentOutputChannelCount(int count)
{
    // The link tables index by this count; never let it reach past their twelve entries.
    outputCount = std::clamp(count, 0, kChannelCount);
}

int currentInputCount()
{
    return inputCount;
}

void setCurrentInputCount(int count)
{
    inputCount = count;
}

void applyModelChannelCounts(uint32_t modelId)
{
    setCurrentOutputChannelCount(outputChannelCountOf(modelId));
    setCurrentInputCount(inputCountOf(modelId));
}
