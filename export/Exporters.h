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
};

// CSV: the shown fields of every record in the table's order, CRLF after each line, no BOM, the
// system encoding; a value holding a comma, a quote, CR or LF is quoted (RFC 4180). The table's
// cursor walks the records and is left on the last one. Written once at the end, replacing
// an existing file; throws ExportError naming the path and the reason.
QByteArray csvBytes(PlayerTable &table, const ExportOptions &options);
void exportCsv(PlayerTable &table, const QString &fileName, const ExportOptions &options);

// BIFF worksheet: BOF, one LABEL per shown value (row-major, wrapping at the shown column count),
// EOF. More records than the 16-bit row number can address is refused before anything is
// written. An existing file is deleted first.
void writeBiff(PlayerTable &table, QIODevice &out, const ExportOptions &options);
QByteArray biffBytes(PlayerTable &table, const ExportOptions &options);
void exportBiff(PlayerTable &table, const QString &fileName, const ExportOptions &options);

} // namespace kestrel
