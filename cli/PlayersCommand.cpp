#include "Commands.h"

int runPlayers(const QStringList &) { return 2; }
