#include "moveablewidget.h"
