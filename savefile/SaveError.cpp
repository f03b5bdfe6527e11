/*
 * Builds the exception's message as "at 0x", the offset in upper-case hex, ": " and the reason,
 * and keeps the offset and reason separately.
 */
#include "SaveError.h"

namespace kestrel {

// A negative offset prints its magnitude after "-0x": offset -16 gives "at -0x10: what".
SaveError::SaveError(qint64 offset, const QString &what)
    : std::runtime_error((QLatin1String(offset < 0 ? "at -0x" : "at 0x")
                          + QString::number(offset < 0 ? -offset : offset, 16).toUpper() + QStringLiteral(": ")
                          + what).toStdString())
    , m_offset(offset)
    , m_what(what)
{
}

} // namespace kestrel
