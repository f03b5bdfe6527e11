/*
 * Installing scouting and adding its menu actions both do nothing here.
 */
#include "GridMenu.h"
#include "TestAndroidunt.h"

#include <QMenu>

namespace kestrel::additions {

void installScouting(TForm1 &) {}

void addScoutingActions(TForm1 &, QMenu &) {}

} // namespace kestrel::additions
