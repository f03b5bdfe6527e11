/*
 * Builds the grid's two context-menu exports. Each asks for a file name, through the replaceable
 * provider or else a save dialog that starts in the browse directory. It records which columns are
 * shown in ExportOptions and hands the selection or the whole table to the context's exportTable.
 * When that export reports Done, it posts the row-count notice.
 */
#include "ExportActions.h"

#include "ExportFileName.h"
#include "export/Exporters.h"
#include "export/WriteTable.h"
#include "windowkit/BrowsePath.h"
#include "windowkit/ErrorBox.h"

#include <QMenu>
#include <QTableView>

namespace kestrel::additions {

namespace {

// A function-local static, created on first use; while it is empty, the save dialog is used.
ExportFileNameProvider &provider()
{
    static ExportFileNameProvider p;
    return p;
}

// Suggests players.xlsx or players.csv, placed inside the browse directory when one is set.
QString askFileName(FeatureContext &context, ExportFormat format)
{
    const bool xlsx = format == ExportFormat::Xlsx;
    const QString name = xlsx ? QStringLiteral("players.xlsx") : QStringLiteral("players.csv");
    const QString directory = context.browseDirectory();
    return dialogs::askExportFileName(&context.window(),
                                      xlsx ? QStringLiteral("导出为 Excel (xlsx)") : QStringLiteral("导出为 CSV"),
                                      directory.isEmpty() ? name : joinPath(directory, name),
                                      xlsx ? QStringLiteral("Excel 工作簿 (*.xlsx)") : QStringLiteral("CSV 文件 (*.csv)"));
}

} // namespace

void setExportFileNameProvider(ExportFileNameProvider p)
{
    provider() = std::move(p);
}

void exportShown(FeatureContext &context, ExportFormat format)
{
    const QString fileName = provider() ? provider()(context, format) : askFileName(context, format);
    if (fileName.isEmpty())
        return;
    // Several selected rows: the export writes those rows; otherwise what the grid shows.
    const std::unique_ptr<PlayerTable> selection = context.selectionTable();
    // The selection table is held by the unique_ptr until the function returns, so it outlives the
    // export run in the lambda below.
    PlayerTable &source = selection ? *selection : context.table();
    runReportingErrors(&context.window(), [&] {
        const int fields = context.table().fieldCount();
        ExportOptions options;
        // shown is indexed by the whole table's field numbers and is true for each column the grid
        // does not hide; this holds when a selection is exported too.
        options.shown.resize(size_t(fields));
        for (int i = 0; i < fields; ++i)
            options.shown[size_t(i)] = !context.grid().isColumnHidden(i);
        // For a spreadsheet: the mark tells it the text is UTF-8, and ISO dates read the same
        // in every locale.
        options.bom = true;
        options.isoDates = true;
        const TableFormat chosen = format == ExportFormat::Csv ? TableFormat::Csv : TableFormat::Xlsx;
        // The file's extension decides the format when it names a table format, so a.csv typed
        // under the Excel action writes CSV; otherwise the action's format is used.
        if (context.exportTable(tableFormatOfPath(fileName).value_or(chosen), fileName, options, &source)
            == WorkEnd::Done)   // cancelled, the export said so itself
            noticeExported(context, source.recordCount(), fileName);
    });
}

void noticeExported(FeatureContext &context, int rows, const QString &fileName)
{
    context.showNotice(QStringLiteral("已导出 %1 行到 %2").arg(rows).arg(fileName));
}

void ExportFeature::addMenuActions(FeatureContext &context, QMenu &menu)
{
    // Passing &context as the receiver ties each action's lambda to the context's lifetime.
    menu.addAction(QStringLiteral("导出为 Excel (xlsx)…"), &context,
                   [&context] { exportShown(context, ExportFormat::Xlsx); });
    menu.addAction(QStringLiteral("导出为 CSV…"), &context, [&context] { exportShown(context, ExportFormat::Csv); });
}

} // namespace kestrel::additions
