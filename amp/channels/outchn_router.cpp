#include "outchn_router.h"
