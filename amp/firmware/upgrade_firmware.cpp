#include "upgrade_firmware.h"
