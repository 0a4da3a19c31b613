#pragma once

// The model ids the console knows by name, one of each channel family besides, and the id of no
// device at all: the values a target swaps into an image so the fuzzer meets every model's layout
// and name check without having to guess 32-bit codes.

#include "usbctrl/deviceinfo.h"

#include <QVector>

#include <cstdint>

namespace fuzz {

// Nothing read yet, every named model in the table's order, the six-output family (no named model),
// and all ones.
inline const QVector<uint32_t> &modelIds()
{
    static const QVector<uint32_t> ids = [] {
        QVector<uint32_t> v{0x00000000};
        v += knownModelIds();
        v << 0x46000001 << 0xFFFFFFFF;
        return v;
    }();
    return ids;
}

// The demo amplifier: ten channels, ten slots, firmware 1.2.3.
constexpr uint32_t kDemoModel = 0x6A00A331;
constexpr uint32_t kDemoVersion = 0x00010203;

inline uint32_t modelByIndex(unsigned index)
{
    return modelIds()[int(index % unsigned(modelIds().size()))];
}

} // namespace fuzz
