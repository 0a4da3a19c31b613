#include "mbtl.h"
