#pragma once

#include <QString>
#include <QtGlobal>

namespace kestrel {

struct PlayerItem;

// The value stored for a scaled attribute: raw byte (signed) and CA (read as signed 16-bit).
qint8 scaleAttribute(qint8 raw, quint16 ca);

// Every position rated 16 or more, best first, lower index first among equals, "/" between.
QString positionSummary(const quint8 (&ratings)[15]);
// The same into a buffer (at most 15 names of 2 and 14 separators); returns its length.
qsizetype positionSummary(const quint8 (&ratings)[15], char16_t (&text)[45]);
QString positionSummary(const PlayerItem &player);

} // namespace kestrel
