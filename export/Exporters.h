#pragma once

#include "playertable/PlayerTable.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

namespace kestrel {

// A file that could not be created or written, with its path and the system's reason.
class ExportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// What an export writes: which fields are shown (index = field position), whether a title
// line/row of field names comes first, and what to run after every record (the window lets
// pending paint events through there).
struct ExportOptions
{
    std::vector<bool> shown;                 // size fieldCount(); a missing entry counts as hidden
    bool writeTitle = true;
    std::function<void()> afterRecord;
    bool bom = false;                        // CSV: begin with a UTF-8 byte-order mark
};

// CSV: the shown fields of every record in the table's order, CRLF after each line, no BOM, the
// system encoding; a value holding a comma, a quote, CR or LF is quoted (RFC 4180). The table's
// cursor walks the records and is left on the last one. Written once at the end, replacing
// an existing file; throws ExportError naming the path and the reason.
QByteArray csvBytes(PlayerTable &table, const ExportOptions &options);
void exportCsv(PlayerTable &table, const QString &fileName, const ExportOptions &options);

// BIFF worksheet: BOF, one LABEL per shown value (row-major, wrapping at the shown column count),
// EOF. More records than the 16-bit row number can address, or a text too long for a LABEL
// record, is refused with ExportError. exportBiff writes through a temporary file that replaces
// an existing file only once complete: an error leaves no partial file and the old one intact.
void writeBiff(PlayerTable &table, QIODevice &out, const ExportOptions &options);
QByteArray biffBytes(PlayerTable &table, const ExportOptions &options);
void exportBiff(PlayerTable &table, const QString &fileName, const ExportOptions &options);

// Limits of the BIFF layout as written: a 16-bit row number (title row included) and a 16-bit
// byte count that must leave room for the 8 bytes after the length field.
inline constexpr qint64 kBiffMaxRows = 65536;
inline constexpr qint64 kBiffMaxTextBytes = 65527;

// One LABEL record (id 0x0204) for a text cell; throws ExportError when the text takes more
// than kBiffMaxTextBytes bytes in the system encoding.
QByteArray biffLabel(quint16 row, quint16 column, const QString &text);

} // namespace kestrel
