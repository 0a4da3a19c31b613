#pragma once

// A request a real amplifier would refuse: an unknown code, a transfer its product id does not serve, an
// index out of range, a wrong address or word count, a parameter command before the image has a firmware
// version. The virtual amplifier drops such a request unanswered, as a device does, and notes it here so
// that the test which caused it can fail.

#include <QString>

#include <cstdint>
#include <vector>

namespace sim {

struct violation {
    uint16_t productId = 0;
    uint32_t code = 0;
    QString what; // what was wrong, in a few words

    // "0x0101 CmdCode_SceneIndex_Set (0x17120058): slot 7 beyond the 6 preset slots of model 0x4800a331"
    QString text() const;
};

// One line per violation.
QString describe(const std::vector<violation> &violations);

} // namespace sim
