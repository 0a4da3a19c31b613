/*
 * Looks facts up in the model table, either for a model id the caller passes or for the one in the
 * live image. The live-image questions read the image afresh on each call, so their answers change
 * as soon as its model id or source does. The two current channel counts do not follow it: they
 * keep their value until a setter runs, so applyModelChannelCounts() has to be called when the
 * model changes. The about text and the saved file are likewise taken from the live image at the
 * moment of the call.
 */
#include "usbctrl/deviceinfo.h"

#include "storage/programfolder.h"
#include "usbctrl/tvamparam.h"
#include "usbctrl/wholefile.h"

#include <algorithm>

namespace {

int outputCount = kFamilyWidest.outputs;
int inputCount = kFamilyWidest.inputs;

// The facts of the model in the live image.
modelRow liveModel()
{
    return modelFacts(liveParam()->sys.modelId);
}

} // namespace

QVector<uint32_t> knownModelIds()
{
    QVector<uint32_t> ids;
    for (const modelRow &row : modelRows())
        ids.append(row.modelId);
    return ids;
}

QString ModelName(uint32_t modelId)
{
    return QString::fromLatin1(modelFacts(modelId).name);
}

int channelFamilyIndex(uint32_t modelId)
{
    return modelFacts(modelId).family.index;
}

int inputCountOf(uint32_t modelId)
{
    return modelFacts(modelId).family.inputs;
}

int outputChannelCountOf(uint32_t modelId)
{
    return modelFacts(modelId).family.outputs;
}

int presetSlotCount(uint32_t modelId)
{
    return modelFacts(modelId).presetSlots;
}

QVector<int> inputSourcesOf(uint32_t modelId)
{
    return sourceNumbers(modelFacts(modelId).sources);
}

bool hasSubOutput(uint32_t modelId)
{
    return modelFacts(modelId).has(FeatureSubOutput);
}

bool isServicedModel(uint32_t modelId)
{
    return modelFacts(modelId).has(FeatureServiced);
}

bool HasAuxInput()
{
    return liveModel().has(FeatureAux);
}

bool AuxSelected()
{
    // The source number alone does not settle it: the same SrcLowLevel is the aux input on a model
    // with that feature and the low-level input on others.
    return HasAuxInput() && liveParam()->sys.inSrc == SrcLowLevel;
}

bool ReducedLowSelected()
{
    return liveModel().has(FeatureReducedLow) && liveParam()->sys.inSrc == SrcLowLevel;
}

bool HasOpticalInput()
{
    return liveModel().has(FeatureOptical);
}

QString AboutText()
{
    const tvam_sys &sys = liveParam()->sys;
    qDebug("q7->Version=%2X", sys.Version);
    // Version is cut into bytes and shown in decimal: 0x00010A03 reads V1.10.3.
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
    // The file is the image's bytes as they lie in memory, kParamBytes of them, so a change to the
    // struct's layout changes the file's format too.
    const QString path = programFilePath(QLatin1String(kImageFileName));
    // A failed write never leaves half an image behind, nor costs the previous one.
    const wholefile::outcome out =
        wholefile::write(path, reinterpret_cast<const char *>(liveParam()), kParamBytes);
    if (!out.ok()) {
        qDebug("save q7.dat failed: %s", qPrintable(out.error));
        return false;
    }
    // Reached only after a good write, so the result speaks for the write alone and a failed save
    // does not touch the file's attributes.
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
    // Goes through the setters rather than the variables, so the clamp on the output count holds
    // for the table's numbers as well.
    setCurrentOutputChannelCount(outputChannelCountOf(modelId));
    setCurrentInputCount(inputCountOf(modelId));
}
