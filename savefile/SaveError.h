#pragma once

#include <QString>
#include <stdexcept>

namespace kestrel {

// A save that cannot be read further: what was being read, at which offset, and why.
// The message reads "at 0x1A2B: <what>" so that a user can find the place in a hex editor.
class SaveError : public std::runtime_error
{
public:
    SaveError(qint64 offset, const QString &what);

    qint64 offset() const { return m_offset; }
    QString what_() const { return m_what; }   // the reason without the offset
    QString message() const { return QString::fromUtf8(what()); }

private:
    qint64 m_offset;
    QString m_what;
};

// The save file could not be opened or read at all (nothing was walked).
class SaveFileError : public SaveError
{
public:
    using SaveError::SaveError;
};

} // namespace kestrel
