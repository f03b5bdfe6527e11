#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

namespace kestrel {

struct PlayerBlock;

// Which of the 34 attribute bytes pass through the attribute scale; the other 18 are stored as
// signed bytes.
inline constexpr std::array<bool, 34> kScaledAttributes{
    true,  true,  true,  true,  true,  false, false, true,  true,  false, false, false,
    false, false, false, false, false, false, false, false, false, false, true,  true,
    true,  false, false, true,  true,  false, true,  true,  true,  true};

// The value stored for a scaled attribute: raw byte (signed) and CA (read as signed 16-bit).
// Read from a table worked out once for the CAs of 0..255, the steps themselves beyond.
qint8 scaleAttribute(qint8 raw, quint16 ca);
// The same result worked out step by step in double precision, as the table is made.
qint8 scaleAttributeSteps(qint8 raw, quint16 ca);

// Every position rated 16 or more, best first, lower index first among equals, "/" between.
QString positionSummary(const quint8 (&ratings)[15]);
// The same into a buffer (at most 15 names of 2 and 14 separators); returns its length.
qsizetype positionSummary(const quint8 (&ratings)[15], char16_t (&text)[45]);
QString positionSummary(PlayerBlock player);

} // namespace kestrel
