#include "mvolume_knob.h"
