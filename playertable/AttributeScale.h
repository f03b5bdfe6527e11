#pragma once

#include <QString>
#include <QtGlobal>

namespace kestrel {

struct PlayerItem;

// The value stored for a scaled attribute: raw byte (signed) and CA (read as signed 16-bit).
qint8 scaleAttribute(qint8 raw, quint16 ca);

// Every position rated 16 or more, best first, lower index first among equals, "/" between.
QString positionSummary(const quint8 (&ratings)[15]);
QString positionSummary(const PlayerItem &player);

} // namespace kestrel
