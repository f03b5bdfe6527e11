#include "SaveGen.h"
