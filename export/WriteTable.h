#pragma once

#include "Exporters.h"
#include "ProtectedFiles.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestrel {

// The table formats Kestrel writes.
enum class TableFormat { Csv, Json, Xlsx, Xls };

// "csv", "json", "xlsx", "xls" in any case; nothing for another text.
std::optional<TableFormat> tableFormatNamed(QStringView name);
// The format a file name's extension (.csv, .json, .xlsx, .xls, any case) says; nothing for
// another name, for "-" and for a name without an extension.
std::optional<TableFormat> tableFormatOfPath(const QString &path);
QString tableFormatName(TableFormat format);

// The one dispatch over the formats, for the command line, the window, the progress window and
// every other table export: the written fields (writtenFields) of every record in the table's
// order, written to `target` through OutputFile, which refuses every file of `protectedFiles`.
// The formula guard of CSV, the U+FFFD rule for broken text, the byte-order mark (CSV only) and
// the column order are the writers' own and so the same for every caller. Throws ExportError.
void writeTable(TableFormat format, PlayerTable &table, const ExportOptions &options, const QString &target,
                const ProtectedFiles &protectedFiles);

// Any other bytes (a picture, the comparison's CSV, a run log, a help text): to `target`
// through OutputFile, refusing every file of `protectedFiles`. Throws ExportError.
void writeFile(const QString &target, const QByteArray &bytes, const ProtectedFiles &protectedFiles);

// The window's wording of a failed or refused export: one Chinese text per kind, naming the file
// (messageNamingFile) when the error knows it, first, then the technical detail (in English, as
// the command line shows it) on a line of its own.
QString exportFailureText(const ExportError &error);
// A window message about a file names it in its first line: "<first line>（文件：<file>）", the
// rest after it; unchanged when the first line already names it or `file` is empty. Export and
// load failures both go through it.
QString messageNamingFile(const QString &message, const QString &file);
// The Chinese text alone.
QString exportFailureSummary(ExportErrorKind kind);

} // namespace kestrel
