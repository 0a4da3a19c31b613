#pragma once

// The channel ties: one group number per output channel in three tables. Channels sharing a non-zero
// Link X group repeat level and crossover edits on each other; channels sharing a Link EQ
// group repeat EQ edits; a bridged pair (2k, 2k + 1, both holding k + 1 in linkBTL) ties both ways.
// Link X and Link EQ survive a restart in config.dat; bridges always start undone.

#include "usbctrl/tvamparam.h"

#include <QVector>

#include <cstdint>

constexpr int kLinkGroupMax = 6; // groups 1..6; 0 = not tied
constexpr const char *kConfigFileName = "config.dat";

// config.dat: linkX, a reserved third we carry unchanged, linkEQ; 12 little-endian int32 each.
constexpr int kConfigWordsPerTable = kChannelCount;
constexpr int kConfigLinkXWord = 0;
constexpr int kConfigReservedWord = kConfigWordsPerTable;
constexpr int kConfigLinkEQWord = 2 * kConfigWordsPerTable;
constexpr int kConfigWords = 3 * kConfigWordsPerTable;
constexpr int kConfigFileBytes = kConfigWords * int(sizeof(int32_t));
static_assert(kConfigFileBytes == 144, "config.dat is 144 bytes");

extern int32_t linkX[kChannelCount];
extern int32_t linkEQ[kChannelCount];
extern int32_t linkBTL[kChannelCount];

// Whether channel i repeats channel c's edits. Only channels below the connected model's output count
// take part, and a channel is never tied to itself.
bool isXTied(int c, int i);
bool isEQTied(int c, int i);
// The channels tied to c, in ascending order.
QVector<int> xTiedChannels(int c);
QVector<int> eqTiedChannels(int c);

// Reads config.dat into linkX and linkEQ. A missing or short file clears all three tables and writes a
// fresh file; a group number outside 0..6 is read as 0. Returns whether the file was read.
bool loadConfigFile();
// Writes linkX and linkEQ of the channels below the model's output count into config.dat; the other
// entries and the reserved third keep what was read. Returns whether the whole file was written.
bool saveConfigFile();
