#include "menuindex.h"
