/*
 * Keeps the one pointer through which HID functions are looked up. It starts at a table whose open
 * returns null and whose reads and writes return -1, so a caller meets a missing device rather
 * than a null function pointer.
 */
#include "usbctrl/hidseam.h"

namespace {

int noInit()
{
    return 0;
}
hid_device *noOpen(unsigned short, unsigned short, const wchar_t *)
{
    return nullptr;
}
int noWrite(hid_device *, const unsigned char *, size_t)
{
    return -1;
}
int noRead(hid_device *, unsigned char *, size_t, int)
{
    return -1;
}
int noNonblocking(hid_device *, int)
{
    return -1;
}
int noString(hid_device *, wchar_t *, size_t)
{
    return -1;
}
int noIndexedString(hid_device *, int, wchar_t *, size_t)
{
    return -1;
}
void noClose(hid_device *) {}

const hidseam kNoDevices{noInit,   noInit,   noOpen,   noWrite,         noRead, noNonblocking,
                         noString, noString, noString, noIndexedString, noClose};

const hidseam *g_seam = &kNoDevices;

} // namespace

const hidseam &hidSeam()
{
    return *g_seam;
}

void setHidSeam(const hidseam *seam)
{
    // Null brings the no-device table back, so hidSeam() can dereference g_seam unchecked.
    g_seam = seam ? seam : &kNoDevices;
}
