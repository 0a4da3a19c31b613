#include "mlabel.h"
