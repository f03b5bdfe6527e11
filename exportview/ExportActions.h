#pragma once

#include "windowkit/WindowFeature.h"

#include <QString>
#include <functional>

// The grid's context-menu exports ("导出为 Excel (xlsx)…", "导出为 CSV…").
namespace kestrel::additions {

enum class ExportFormat { Xlsx, Csv };

// Asks where an export goes; an empty text cancels it. The default is a save-file dialog in
// the browse directory (dialogs::askExportFileName: a name typed without an extension gets the
// action's); tests put their own in its place.
using ExportFileNameProvider = std::function<QString(FeatureContext &context, ExportFormat format)>;
void setExportFileNameProvider(ExportFileNameProvider provider);

// Exports what the grid shows (its shown columns of the filtered, sorted records, or of the
// selected rows when several are, under a title row) to the file the provider names, in the
// format its extension says (.csv, .xlsx, .json, .xls) or else the action's; a CSV starts with a
// UTF-8 byte-order mark and writes dates as yyyy-MM-dd. Never over a protected save. Then says
// where and how many rows in a notice over the grid that fades; a failure goes to the window's
// error box, Chinese first.
void exportShown(FeatureContext &context, ExportFormat format);

// The notice every export of the grid ends with ("已导出 N 行到 <file>"), over the grid: the
// context menu's exports and the export button's alldata.csv.
void noticeExported(FeatureContext &context, int rows, const QString &fileName);

class ExportFeature : public WindowFeature
{
public:
    void addMenuActions(FeatureContext &context, QMenu &menu) override;
};

} // namespace kestrel::additions
