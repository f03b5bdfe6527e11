#pragma once

#include "ExportError.h"
#include "ProtectedFiles.h"
#include "playertable/PlayerTable.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

namespace kestrel {

// What an export writes: which fields are shown (index = field position), whether a title
// line/row of field names comes first, and what to run after every record (the window lets
// pending paint events through there).
// The written columns: `order` when it is not empty (its field positions, in its order; `shown`
// is then not looked at), else the shown fields in field order.
struct ExportOptions
{
    std::vector<bool> shown;                 // size fieldCount(); a missing entry counts as hidden
    bool writeTitle = true;
    std::function<void()> afterRecord;
    bool bom = false;                        // CSV only: a UTF-8 byte-order mark first
    std::vector<int> order = {};             // field positions in the order to write; empty: `shown`
    bool isoDates = false;                   // CSV only: dates as yyyy-MM-dd instead of the short date format
};

// The field positions an export writes, column by column (see ExportOptions). Every writer takes
// its columns from here, once per export. Throws ExportError when `order` names a field the
// table does not have or names one field twice.
std::vector<int> writtenFields(const PlayerTable &table, const ExportOptions &options);

// CSV: the written fields (writtenFields) of every record in the table's order, CRLF after each
// line, UTF-8 (the system encoding on every platform Kestrel runs on; a lone surrogate becomes U+FFFD), a
// byte-order mark only when options.bom asks for it. A value holding a comma, a quote, CR or LF
// is quoted (RFC 4180); a text value a spreadsheet would run as a formula (csvFormulaStart) is
// written with a leading single quote so that spreadsheets show it as text. Numbers are never
// changed. The table's cursor walks the records and is left on the last one. exportCsv writes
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

// BIFF worksheet: BOF, one LABEL per written value (row-major, column numbers in the written
// order, wrapping at the written column count), EOF. More records than the 16-bit row number
// can address, or a text too long for a LABEL record, is refused with ExportError. exportBiff writes as writeOutput does: a regular file
// through a temporary file that replaces it only once complete (an error leaves no partial file
// and the old one intact), a device or a FIFO directly.
void writeBiff(PlayerTable &table, QIODevice &out, const ExportOptions &options);
QByteArray biffBytes(PlayerTable &table, const ExportOptions &options);
void exportBiff(PlayerTable &table, const QString &fileName, const ExportOptions &options);
void exportBiff(PlayerTable &table, const QString &fileName, const ExportOptions &options,
                const ProtectedFiles &protectedFiles);

// Limits of the BIFF layout as written: a 16-bit row number (title row included) and a 16-bit
// byte count that must leave room for the 8 bytes after the length field.
inline constexpr qint64 kBiffMaxRows = 65536;
inline constexpr qint64 kBiffMaxTextBytes = 65527;

// One LABEL record (id 0x0204) for a text cell; throws ExportError when the text takes more
// than kBiffMaxTextBytes bytes in the system encoding.
QByteArray biffLabel(quint16 row, quint16 column, const QString &text);

} // namespace kestrel
