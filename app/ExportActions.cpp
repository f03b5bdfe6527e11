#include "GridMenu.h"
#include "TestAndroidunt.h"

#include <QMenu>

namespace kestrel::additions {

void installExports(TForm1 &) {}

void addExportActions(TForm1 &, QMenu &) {}

} // namespace kestrel::additions
