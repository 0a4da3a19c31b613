#include "outchn_delay.h"
