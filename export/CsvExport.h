#pragma once

#include "ExportOptions.h"
#include "ProtectedFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kestrel {

// CSV: the written fields (writtenFields) of every record in the table's order, CRLF after each
// line, UTF-8 (the system encoding on every platform Kestrel runs on; a lone surrogate becomes U+FFFD), a
// byte-order mark only when options.bom asks for it. A value holding a comma, a quote, CR or LF
// is quoted (RFC 4180); a text value a spreadsheet would run as a formula (csvFormulaStart) is
// written with a leading single quote so that spreadsheets show it as text. Numbers are never
// changed. The table's cursor walks the records and is left on the last one; afterRecord runs
// after each record's line is made (an exception from it ends the export; a handler may re-sort
// the table, never change its rows). exportCsv writes
// the bytes as they are made through OutputFile (a regular file is replaced only when
// complete; "-" is standard output); throws ExportError naming the path and the reason.
QByteArray csvBytes(PlayerTable &table, const ExportOptions &options);
// The same bytes handed to `put` in chunks as they are made (the writers to a file stream them
// so), in order; an error of `put` ends the walk.
using CsvChunkSink = std::function<void(const char *data, qsizetype size)>;
void writeCsv(PlayerTable &table, const ExportOptions &options, const CsvChunkSink &put);
// The forms without protectedFiles write against the window's protected saves
// (ProtectedSaves::current()); writeTable (WriteTable.h) is the one dispatch over the formats.
void exportCsv(PlayerTable &table, const QString &fileName, const ExportOptions &options);
void exportCsv(PlayerTable &table, const QString &fileName, const ExportOptions &options,
               const ProtectedFiles &protectedFiles);

// A text that spreadsheets would take for a formula: it begins with =, +, -, @, tab or CR.
bool csvFormulaStart(QStringView text);

} // namespace kestrel
