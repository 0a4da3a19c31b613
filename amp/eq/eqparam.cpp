#include "eqparam.h"
