#include "mscenesmanager.h"
