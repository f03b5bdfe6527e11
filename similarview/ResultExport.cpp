/*
 * Writes the similarity and lineup windows' result tables and pictures, and turns any failure
 * thrown while writing into the shared export failure message.
 */
#include "ResultExport.h"

#include "exportview/ExportFailure.h"
#include "exportview/WriteReporting.h"
#include "export/ProtectedFiles.h"
#include "export/WriteTable.h"

#include <QWidget>

namespace kestrel::views {

WorkEnd exportTable(QWidget &window, QWidget &noticeOver, PlayerTable &table, const QString &path,
                    const std::vector<int> &order)
{
    // The order is the list of columns to write; the byte-order mark and ISO dates serve
    // spreadsheet programs.
    ExportOptions options;
    options.order = order;
    options.bom = true;
    options.isoDates = true;
    // A file name with no known extension is written as CSV.
    const WorkEnd end = writeTableAsLongWork(window, tableFormatOfPath(path).value_or(TableFormat::Csv), table, options,
                                             path, ProtectedSaves::current());
    if (end == WorkEnd::Cancelled)
        showExportCancelled(noticeOver, path);
    return end;
}

void savePicture(QWidget &widget, const QString &path)
{
    // Renders the widget as it is now into an image, encodes it as PNG and writes those bytes.
    writeFile(path, dialogs::pngBytes(widget.grab().toImage()), ProtectedSaves::current());
}

bool runExport(QWidget *parent, const std::function<void()> &write)
{
    try {
        write();
        return true;
    } catch (const ExportError &e) {
        dialogs::showExportFailure(parent, exportFailureText(e));
    } catch (const std::exception &e) {
        dialogs::showExportFailure(parent, QStringLiteral("导出没有完成。\n详情: %1").arg(QString::fromUtf8(e.what())));
    }
    return false;
}

QString tableFileFilter()
{
    return QStringLiteral("CSV (*.csv);;Excel 工作簿 (*.xlsx)");
}

} // namespace kestrel::views
