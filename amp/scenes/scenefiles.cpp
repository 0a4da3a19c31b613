#include "scenefiles.h"
