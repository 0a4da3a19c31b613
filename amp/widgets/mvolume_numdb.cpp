#include "mvolume_numdb.h"
