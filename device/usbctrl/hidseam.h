#pragma once

// The transport reaches the HID layer only through this table of functions with hidapi's own
// signatures. The real program installs hidapi's functions (hidapiseam.cpp); the virtual amplifier
// installs its own, so nothing above the transport knows which one answers.

#include <cstddef>
#include <cwchar>

// Same declaration as hidapi's, so the seam needs no hidapi header.
struct hid_device_;
typedef struct hid_device_ hid_device;

struct hidseam {
    int (*hid_init)();
    int (*hid_exit)();
    hid_device *(*hid_open)(unsigned short vendor_id, unsigned short product_id, const wchar_t *serial);
    int (*hid_write)(hid_device *dev, const unsigned char *data, size_t length);
    int (*hid_read_timeout)(hid_device *dev, unsigned char *data, size_t length, int milliseconds);
    int (*hid_set_nonblocking)(hid_device *dev, int nonblock);
    int (*hid_get_manufacturer_string)(hid_device *dev, wchar_t *string, size_t maxlen);
    int (*hid_get_product_string)(hid_device *dev, wchar_t *string, size_t maxlen);
    int (*hid_get_serial_number_string)(hid_device *dev, wchar_t *string, size_t maxlen);
    int (*hid_get_indexed_string)(hid_device *dev, int string_index, wchar_t *string, size_t maxlen);
    void (*hid_close)(hid_device *dev);
};

// The table in use. Until one is installed, a table that finds no device answers.
const hidseam &hidSeam();
void setHidSeam(const hidseam *seam);

// hidapi itself; defined only in the real program, which links the library.
const hidseam *hidapiSeam();
