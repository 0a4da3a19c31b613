/*
 * Gathers hidapi's own functions into one table, filled in the member order of hidseam. The table
 * is static, so its address stays valid for setHidSeam to keep.
 */
#include "usbctrl/hidseam.h"

#include <hidapi.h>

const hidseam *hidapiSeam()
{
    static const hidseam seam{::hid_init,
                              ::hid_exit,
                              ::hid_open,
                              ::hid_write,
                              ::hid_read_timeout,
                              ::hid_set_nonblocking,
                              ::hid_get_manufacturer_string,
                              ::hid_get_product_string,
                              ::hid_get_serial_number_string,
                              ::hid_get_indexed_string,
                              ::hid_close};
    return &seam;
}
