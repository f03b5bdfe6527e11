#pragma once

#include "Exporters.h"

namespace kestrel {

// Office Open XML workbook of the shown fields of every record in the table's order (the same
// content and order as the CSV export), written to `target` as writeOutput does.
void exportXlsx(PlayerTable &table, const QString &target, const ExportOptions &options);

} // namespace kestrel
