#include "eqset.h"
