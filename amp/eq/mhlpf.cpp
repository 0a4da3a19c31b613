#include "mhlpf.h"
