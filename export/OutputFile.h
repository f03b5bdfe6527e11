#pragma once

#include "ExportError.h"
#include "ProtectedFiles.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace kestrel {

// The one way out to a file. Every file Kestrel writes goes through an OutputFile (the table
// formats through writeTable, other bytes through writeFile in WriteTable.h), which never
// writes a protected file (a loaded save) under any of its names, and follows the shell's `>`
// where it can:
// - "-" is standard output, and a name of a descriptor the process holds (/dev/stdout,
//   /dev/stderr, /dev/fd/N, /proc/self/fd/N, as a process substitution gives) is that
//   descriptor: written where it stands, never truncated or replaced (so `>>` keeps appending).
//   What it is open on is compared with the protected files before anything is written.
// - A path is resolved once: symlinks are followed (a dangling one is written through, as the
//   shell's `>` does) to the file that is written. What is there is compared with the protected
//   files by device and inode. A file the process may not write is refused ("Permission
//   denied") and left untouched.
// - A regular file (or a new one) is written to a temporary file beside it (a short fixed name,
//   so any valid name works), which takes the old file's mode and, where the process may set
//   them, its owner and group. Just before the temporary file replaces the target, what is at
//   the resolved path is looked at again (without following a link that appeared since) and
//   compared with the protected files once more.
// - A target with several hard links, or a writable file in a folder the process may not write,
//   is rewritten in place once the new content is complete (staged beside it, or in the
//   temporary folder): the new size is reserved first without changing the file (no room: refused
//   before a byte changes), then the bytes are overwritten and the file cut to its new length,
//   with SIGINT, SIGTERM and SIGHUP held meanwhile. A failure after the first byte changed says
//   that the file is now incomplete (ExportErrorKind::Incomplete).
// - A device, a FIFO or a terminal is written to directly; a socket is refused.
// A temporary file never outlives the process: it is removed on an error, on destruction
// without commit(), and on SIGINT, SIGTERM and SIGHUP (the signal then ends the process as
// it would have); SIGXFSZ left at its default is ignored while temporary files exist, so an
// output over the file size limit fails with "File too large" like any other write.
// Every failure throws ExportError with its kind, the path and the system's reason.
class OutputFile
{
public:
    OutputFile(const QString &target, const ProtectedFiles &protectedFiles);
    // The same against the window's protected saves (ProtectedSaves::current()).
    explicit OutputFile(const QString &target);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void write(const char *data, qsizetype size);   // throws ExportError
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    void commit();                                   // throws ExportError

    // Where the bytes go before commit(): the temporary file that replaces or is copied into a
    // regular target, or an empty text when they go straight to the target (a descriptor, a
    // device, a FIFO).
    QString temporaryPath() const;
    const QString &target() const { return m_target; }

    // Tests: runs just before the last check and the replacement of a regular target, with the
    // resolved path (the race of a link planted between the checks and the rename).
    static void setBeforeReplaceHook(std::function<void(const QByteArray &resolvedPath)> hook);
    // Tests: runs after the new size was reserved and before the first byte of an in-place
    // rewrite, and after each chunk of it, with the bytes written so far.
    static void setInPlaceHook(std::function<void(qint64 written)> hook);

private:
    enum class Mode { Descriptor, Direct, Replace, InPlace };
    void open(const ProtectedFiles &protectedFiles);
    bool openDescriptor(int fd);
    [[noreturn]] void fail(const char *what, int error, ExportErrorKind kind = ExportErrorKind::Write) const;
    void refuseIfProtected(quint64 device, quint64 inode) const;
    void replaceInPlace();
    void discard() noexcept;

    QString m_target;
    ProtectedFiles m_protected;
    Mode m_mode = Mode::Direct;
    QByteArray m_finalPath;   // the file the commit replaces or writes (symlinks resolved)
    QByteArray m_tempPath;
    quint64 m_device = 0, m_inode = 0;   // of the existing target (InPlace)
    int m_fd = -1;
    qint64 m_written = 0;     // bytes written to m_fd
    qint64 m_handedOn = 0;    // of which the disk was asked to begin writing (Replace)
    int m_tempSlot = -1;      // the temporary file's place in the signal handler's list
    bool m_committed = false;
};

// Puts `bytes` at `target` through an OutputFile.
void writeOutput(const QString &target, const QByteArray &bytes, const ProtectedFiles &protectedFiles);
// The same against the window's protected saves (ProtectedSaves::current()).
void writeOutput(const QString &target, const QByteArray &bytes);

// The early check, before a load: throws ExportError (Refused) when `target` names one of the
// files (symlinks followed, hard links by device and inode). Nothing happens when `target` does
// not exist; "-" is standard output, compared by what it is open on. The write checks again.
void refuseProtected(const QString &target, const ProtectedFiles &protectedFiles);
// The same for one path.
void refuseSameFile(const QString &target, const QString &protectedPath);

} // namespace kestrel
