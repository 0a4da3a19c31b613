#pragma once

// The model ids the console knows by name, one of each channel family besides, and the id of no
// device at all: the values a target swaps into an image so the fuzzer meets every model's layout
// and name check without having to guess 32-bit codes.

#include <cstddef>
#include <cstdint>

namespace fuzz {

constexpr uint32_t kModelIds[] = {
    0x00000000, // nothing read yet
    0x22EDAA01, 0x4800A331, 0x4800A332, 0x4800A431, 0x4800A501, 0x4800B131, 0x68000001, 0x6800A001,
    0x6800A002, 0x6800AA01, 0x6800AB01, 0x6800AB02, 0x6800B131, 0x6A00A331, 0x6A00A332, 0x6A00A431,
    0x6A00B131, 0x6A00D031, 0x6AEDD031, 0x6C00A001, 0x8C00AA01, 0x8C00AA02,
    0x46000001, // the six-output family, which has no named model
    0xFFFFFFFF,
};
constexpr size_t kModelCount = sizeof(kModelIds) / sizeof(kModelIds[0]);

// The demo amplifier: ten channels, ten slots, firmware 1.2.3.
constexpr uint32_t kDemoModel = 0x6A00A331;
constexpr uint32_t kDemoVersion = 0x00010203;

inline uint32_t modelByIndex(unsigned index)
{
    return kModelIds[index % kModelCount];
}

} // namespace fuzz
