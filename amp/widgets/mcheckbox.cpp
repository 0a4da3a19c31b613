#include "mcheckbox.h"
