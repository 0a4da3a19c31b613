/*
 * Counts the bytes of a run; it is finished once done reaches total.
 */
#include "usbctrl/rateofprogress.h"

void RateOfProgress::start(uint32_t bytes)
{
    total = bytes;
    done = 0;
    finished = false;
}

void RateOfProgress::clear()
{
    total = 0;
    done = 0;
}

void RateOfProgress::add(uint32_t bytes)
{
    done += bytes;
    if (done >= total)
        finished = true;
}
