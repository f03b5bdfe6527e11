#pragma once

#include <QByteArray>
#include <QString>

namespace kestrel {

// Puts `bytes` at `target`: "-" is standard output; a regular file (or a path that does not exist
// yet) is written through a temporary file renamed over it, so a failed write leaves no partial
// file; anything else (a device, a FIFO, a terminal) is written to directly. Every write is
// checked; throws ExportError with the path and the system's reason ("No space left on device").
void writeOutput(const QString &target, const QByteArray &bytes);

// Throws ExportError when `target` is the same file as `protectedPath` (after symlinks, and
// hard links by device and inode): an export never overwrites the loaded save. Nothing happens
// when either path is empty or `target` does not exist. A target of "-" is standard output,
// compared by what it is open on.
void refuseSameFile(const QString &target, const QString &protectedPath);

// The streaming form of writeOutput, for writers that produce their bytes piece by piece:
// open, write any number of times, commit. Destroyed without commit(), a temporary file is
// removed and the target is left as it was.
class OutputFile
{
public:
    explicit OutputFile(const QString &target);   // throws ExportError
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void write(const char *data, qsizetype size);   // throws ExportError
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    void commit();                                   // throws ExportError

    // Where the bytes go before commit(): the temporary file beside a regular target, or an
    // empty text when they go straight to the target (standard output, a device, a FIFO).
    QString temporaryPath() const { return m_tempPath; }
    const QString &target() const { return m_target; }

private:
    [[noreturn]] void fail(const char *what, int error) const;
    void discard() noexcept;

    QString m_target;
    QString m_finalPath;   // the regular file the rename replaces (symlinks resolved)
    QString m_tempPath;
    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_committed = false;
};

} // namespace kestrel
