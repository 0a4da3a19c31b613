#pragma once

// The name stem a firmware file must carry for each amplifier model we know: an image built for one
// model would not run on another. Only upgrade_firmware.cpp includes this.

#include <cstdint>

namespace firmwaremodels {

struct modelNamePart {
    uint32_t modelId;
    const char *part;
};
constexpr modelNamePart kModelNameParts[] = {
    {0x22EDAA01, "ZOBA_APP_V1."},         {0x4800A331, "PRC-QE7_APP_V1."},
    {0x4800A332, "R5PRCJJ_APP_V1."},      {0x4800A431, "UBVex-2.5TN_APP_V1."},
    {0x4800A501, "TOBRAN417_APP_V1."},    {0x4800B131, "QUMBA260_APP_V1."},
    {0x68000001, "KM-35.4R2_APP_V1."},    {0x6800AA01, "KM-35.4R2_APP_V1."},
    {0x6800B131, "QUMBA360_APP_V1."},     {0x6A00A331, "PRC-QE8_APP_V1."},
    {0x6A00A332, "PRC-QE14_APP_V1."},     {0x6A00A431, "UBVex-3.12TN_APP_V1."},
    {0x6A00B131, "QUMBA312_APP_V1."},     {0x6A00D031, "VEKT-F14_APP_V1."},
    {0x6AEDD031, "VEKT-WQN3.12_APP_V1."}, {0x8C00AA01, "KM-35.6PRC_APP_V1."},
    {0x8C00AA02, "KM-35.6R1_APP_V1."},
};
constexpr int kMinorShift = 8;
constexpr uint32_t kByteMask = 0xFF;

} // namespace firmwaremodels
