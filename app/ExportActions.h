#pragma once

#include <QString>
#include <functional>

class TForm1;

// The grid's context-menu exports ("导出为 Excel (xlsx)…", "导出为 CSV…") and the guard every
// export of the window goes through: the loaded save is never overwritten.
namespace kestrel::additions {

enum class ExportFormat { Xlsx, Csv };

// Asks where an export goes; an empty text cancels it. The default is a save-file dialog in
// the browse directory; tests put their own in its place.
using ExportFileNameProvider = std::function<QString(TForm1 &form, ExportFormat format)>;
void setExportFileNameProvider(ExportFileNameProvider provider);

// Exports what the grid shows (its shown columns of the filtered, sorted records, under a
// title row) to the file the provider names, then says where and how many rows in a notice
// over the grid that fades; a failure goes to the window's error box with its reason.
void exportShown(TForm1 &form, ExportFormat format);

// Throws ExportError when `target` is the save the window loaded last or the save currently
// selected in the file browser, under any name (symlinks, hard links).
void refuseLoadedSave(const QString &target);

} // namespace kestrel::additions
