#include "aboutform.h"
