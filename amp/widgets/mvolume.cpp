#include "mvolume.h"
