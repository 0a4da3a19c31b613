#include "mscenesmanager_com.h"
