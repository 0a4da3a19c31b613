#include "filterinput_lineedit.h"
