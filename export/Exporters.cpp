#include "Exporters.h"
