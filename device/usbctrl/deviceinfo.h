#pragma once

// What the console knows about the connected amplifier, all derived from two words of the image's
// system block: `modelId` (top byte: channel family, lower bytes: model) and `Version` (0x00MMmmpp).
// The model facts come from the model table.

#include "usbctrl/modeltable.h"

#include <QString>
#include <QVector>

#include <cstdint>

constexpr const char *kConsoleVersion = "1.0.96";
constexpr const char *kImageFileName = "q7.dat";

// Display name of a model; empty for a code we do not know.
QString ModelName(uint32_t modelId);
// Every model code in the model table, in its order.
QVector<uint32_t> knownModelIds();

// Channel family by the top byte of modelId, and the input and output-channel counts that come with it.
// Unknown families, and modelId 0 before any device was read, get the widest layout.
int channelFamilyIndex(uint32_t modelId);
int inputCountOf(uint32_t modelId);
int outputChannelCountOf(uint32_t modelId);
int presetSlotCount(uint32_t modelId);

// The input sources the model offers (inSrc numbers, ascending), and whether it has the sub output.
QVector<int> inputSourcesOf(uint32_t modelId);
bool hasSubOutput(uint32_t modelId);
// Whether this console serves the model; any other is shown but locked.
bool isServicedModel(uint32_t modelId);

// Feature predicates over the live image (its modelId and inSrc).
bool HasAuxInput();        // source 1 is an aux input rather than low-level
bool AuxSelected();        // HasAuxInput() and source 1 selected
bool ReducedLowSelected(); // the one model whose low-level source has fewer inputs, with it selected
bool HasOpticalInput();

// The about dialog's text: build stamp, console version, model name and firmware version.
QString AboutText();

// Writes the live image, raw, to q7.dat in the program folder. Returns false when it could not be
// written; an existing file is then left as it was.
bool SaveImageFile();

// The counts of the connected model, kept current by the main window; before any device is read they
// are those of modelId 0.
int currentOutputChannelCount();
void setCurrentOutputChannelCount(int count);
int currentInputCount();
void setCurrentInputCount(int count);
// Sets both counts from modelId.
void applyModelChannelCounts(uint32_t modelId);
