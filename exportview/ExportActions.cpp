#include "ExportActions.h"

#include "Notice.h"

#include "ErrorBox.h"
#include "GridMenu.h"
#include "Selection.h"
#include "TestAndroidunt.h"
#include "export/Exporters.h"
#include "export/OutputFile.h"
#include "export/WriteTable.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>

namespace kestrel::additions {

namespace {

ExportFileNameProvider &provider()
{
    static ExportFileNameProvider p;
    return p;
}

QString askFileName(TForm1 &form, ExportFormat format)
{
    const bool xlsx = format == ExportFormat::Xlsx;
    QFileDialog dialog(&form, xlsx ? QStringLiteral("导出为 Excel (xlsx)") : QStringLiteral("导出为 CSV"),
                       testAndroidunt().browseDirectory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(xlsx ? QStringLiteral("Excel 工作簿 (*.xlsx)") : QStringLiteral("CSV 文件 (*.csv)"));
    dialog.setDefaultSuffix(xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv"));
    dialog.selectFile(xlsx ? QStringLiteral("players.xlsx") : QStringLiteral("players.csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}


} // namespace

void setExportFileNameProvider(ExportFileNameProvider p)
{
    provider() = std::move(p);
}

ProtectedFiles windowSaves()
{
    ProtectedFiles saves = ProtectedSaves::current();
    saves.add(testAndroidunt().selectedSavePath);
    return saves;
}

void refuseLoadedSave(const QString &target)
{
    refuseProtected(target, windowSaves());
}

void exportShown(TForm1 &form, ExportFormat format)
{
    const QString fileName = provider() ? provider()(form, format) : askFileName(form, format);
    if (fileName.isEmpty())
        return;
    // Several selected rows: the export writes those rows; otherwise what the grid shows.
    const std::unique_ptr<PlayerTable> selection = selectionTable(form);
    PlayerTable &source = selection ? *selection : form.FDMemTable1;
    runReportingErrors(&form, [&] {
        ExportOptions options;
        options.shown.resize(size_t(form.FDMemTable1.fieldCount()));
        for (int i = 0; i < form.FDMemTable1.fieldCount(); ++i)
            options.shown[size_t(i)] = !form.Grid1->isColumnHidden(i);
        // For a spreadsheet: the mark tells it the text is UTF-8, and ISO dates read the same
        // in every locale.
        options.bom = true;
        options.isoDates = true;
        const TableFormat chosen = format == ExportFormat::Csv ? TableFormat::Csv : TableFormat::Xlsx;
        form.exportTable(tableFormatOfPath(fileName).value_or(chosen), fileName, options, &source);
        showWindowNotice(form, QStringLiteral("已导出 %1 行到 %2").arg(source.recordCount()).arg(fileName));
    });
}


void addExportActions(TForm1 &form, QMenu &menu)
{
    menu.addAction(QStringLiteral("导出为 Excel (xlsx)…"), &form, [&form] { exportShown(form, ExportFormat::Xlsx); });
    menu.addAction(QStringLiteral("导出为 CSV…"), &form, [&form] { exportShown(form, ExportFormat::Csv); });
}

} // namespace kestrel::additions
