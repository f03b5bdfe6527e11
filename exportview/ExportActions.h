#pragma once

#include "export/ProtectedFiles.h"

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
// title row) to the file the provider names, in the format its extension says (.csv, .xlsx,
// .json, .xls) or else the action's; a CSV starts with a UTF-8 byte-order mark and writes dates
// as yyyy-MM-dd. Then says where and how many rows in a notice over the grid that fades; a
// failure goes to the window's error box, Chinese first.
void exportShown(TForm1 &form, ExportFormat format);

// What no export of the window writes: every save the process shows (the main window's, both
// saves of every open progress window) and the save selected in the file browser.
ProtectedFiles windowSaves();
// Throws ExportError (Refused) when `target` is one of windowSaves() under any name.
void refuseLoadedSave(const QString &target);

} // namespace kestrel::additions
