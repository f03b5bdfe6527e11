#pragma once

#include "Exporters.h"
#include "ProtectedFiles.h"

namespace kestrel {

// Office Open XML workbook of the written fields (writtenFields) of every record in the table's
// order (the same content and column order as the CSV export), written to `target` as writeOutput does.
// Integers and bytes are number cells, the birthday a date cell (yyyy-mm-dd; a date outside
// Excel's 1900..9999 calendar stays text), every text a text cell (never a formula; a lone
// surrogate becomes U+FFFD), the offset columns included. The title row, when written, is bold,
// frozen and carries an autofilter; column widths fit their contents, East Asian wide characters
// counting double. More rows than a worksheet holds (kXlsxMaxRows, title included) is refused
// before anything is written. The table's cursor walks the records and is left on the last one.
// The first form writes against the window's protected saves (ProtectedSaves::current()).
void exportXlsx(PlayerTable &table, const QString &target, const ExportOptions &options);
void exportXlsx(PlayerTable &table, const QString &target, const ExportOptions &options,
                const ProtectedFiles &protectedFiles);
// The same, the worksheet deflated in pieces of `pieceBytes` of XML (ZipStream's pieces: the
// tests make them small; the workbook is the same either way).
void exportXlsx(PlayerTable &table, const QString &target, const ExportOptions &options,
                const ProtectedFiles &protectedFiles, qsizetype pieceBytes);

inline constexpr qint64 kXlsxMaxRows = 1048576;

} // namespace kestrel
