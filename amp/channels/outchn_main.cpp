#include "outchn_main.h"
