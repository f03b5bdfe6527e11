#pragma once

#include "ExportOptions.h"
#include "ProtectedFiles.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace kestrel {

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
