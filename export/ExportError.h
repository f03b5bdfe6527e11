#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace kestrel {

// What went wrong with an export, as data: the window words each kind once in Chinese
// (exportFailureText in WriteTable.h), the command line shows the technical message.
enum class ExportErrorKind {
    Refused,      // the target is a protected file (a loaded save) under some name
    BadTarget,    // no name, a directory, a name that is not text
    Open,         // the file could not be created or opened
    Write,        // a write, the flush or the final rename failed (a file target is left as it was)
    Incomplete,   // a rewrite in place failed after its first byte changed: the target is incomplete
    ClosedPipe,   // the reader of a pipe went away
    Limit,        // the data does not fit the format (rows, text length)
    Columns,      // the export's column list is wrong
};

// A file that could not be created or written, with its path and the system's reason.
class ExportError : public std::runtime_error
{
public:
    explicit ExportError(const std::string &what, ExportErrorKind kind = ExportErrorKind::Write)
        : std::runtime_error(what), m_kind(kind)
    {
    }
    ExportError(ExportErrorKind kind, const QString &what) : std::runtime_error(what.toStdString()), m_kind(kind) {}
    QString message() const { return QString::fromUtf8(what()); }
    ExportErrorKind kind() const { return m_kind; }
    // The file the export was writing, as the caller named it; the door (writeTable, writeFile)
    // sets it, so that the window's message can name the file. Empty when not known.
    const QString &path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }

private:
    ExportErrorKind m_kind;
    QString m_path;
};

} // namespace kestrel
