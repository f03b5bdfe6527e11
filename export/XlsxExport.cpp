#include "XlsxExport.h"

namespace kestrel {

void exportXlsx(PlayerTable &, const QString &target, const ExportOptions &)
{
    throw ExportError(QStringLiteral("%1: xlsx export is not available yet").arg(target).toStdString());
}

} // namespace kestrel
