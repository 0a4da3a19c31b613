// Any tuning, dumped as `sorvanti-cli dump` writes it and read back as `apply` reads it: the same bytes
// come back, odd floats (NaN payloads, infinities, -0, subnormals, the largest float) and reserved
// words included, over whatever the tuning read into held before. A whole dump costs a few hundred
// milliseconds in the checked build, so the bounded run tries few inputs; the seeds hold the floats
// that matter.
//
// Input: the tuning's bytes (the image, then the sub-output record); what is missing stays zero.

#include "fuzzapp.h"

#include "tuning/tuningjson.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::app();
    tuningState dumped;
    std::memset(&dumped, 0, sizeof(dumped));
    std::memcpy(&dumped, data, std::min(size, sizeof(dumped)));

    QString why;
    tuningState back;
    std::memset(&back, 0xA5, sizeof(back));
    fuzz::expect(tuningjson::overlayText(tuningjson::toText(dumped), &back, &why), "a dump reads back");
    fuzz::expect(std::memcmp(&back, &dumped, sizeof(tuningState)) == 0,
                 "a dump reads back as the same tuning");
    return 0;
}
