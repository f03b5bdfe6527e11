#include "Commands.h"

int runWalk(const QStringList &) { return 2; }
