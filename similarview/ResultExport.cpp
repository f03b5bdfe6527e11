#include "ResultExport.h"

#include "export/Exporters.h"
#include "export/OutputFile.h"
#include "export/XlsxExport.h"

#include <QBuffer>
#include <QPixmap>
#include <QWidget>

namespace kestrel::views {

void exportTable(PlayerTable &table, const QString &path, const std::vector<int> &order, const TargetGuard &guard)
{
    if (guard)
        guard(path);
    ExportOptions options;
    options.order = order;
    if (path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        exportXlsx(table, path, options);
    else
        exportCsv(table, path, options);
}

void savePicture(QWidget &widget, const QString &path, const TargetGuard &guard)
{
    if (guard)
        guard(path);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!widget.grab().save(&buffer, "PNG"))
        throw ExportError("the picture could not be encoded as PNG");
    writeOutput(path, bytes);
}

QString tableFileFilter()
{
    return QStringLiteral("CSV (*.csv);;Excel 工作簿 (*.xlsx)");
}

} // namespace kestrel::views
