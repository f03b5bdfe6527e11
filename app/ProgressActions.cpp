/*
 * Installing progress and adding its menu actions both do nothing here.
 */
#include "GridMenu.h"
#include "TestAndroidunt.h"

#include <QMenu>

namespace kestrel::additions {

void installProgress(TForm1 &) {}

void addProgressActions(TForm1 &, QMenu &) {}

} // namespace kestrel::additions
