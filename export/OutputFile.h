#pragma once

#include "ProtectedFiles.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace kestrel {

// The one way out to a file. Every file Kestrel writes goes through an OutputFile (the table
// formats through writeTable, other bytes through writeFile in WriteTable.h), which never
// writes a protected file (a loaded save) under any of its names:
// - "-" is standard output. When it is a file (`>`, `>>`, `1<>`), it is compared with the
//   protected files before anything is written.
// - A path is resolved once: symlinks are followed (a dangling one is written through, as the
//   shell's `>` does) to the file that is written. What is there is compared with the protected
//   files by device and inode.
// - A regular file (or a new one) is written to a temporary file beside it, which takes the old
//   file's mode and, where the process may set them, its owner and group. Just before the
//   temporary file replaces the target, what is at the resolved path is looked at again
//   (without following a link that appeared since) and compared with the protected files once
//   more. A target with several hard links is written in place once the new content is
//   complete, so that it stays one file.
// - A device, a FIFO or a terminal is written to directly.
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

    // Where the bytes go before commit(): the temporary file beside a regular target, or an
    // empty text when they go straight to the target (standard output, a device, a FIFO).
    QString temporaryPath() const;
    const QString &target() const { return m_target; }

    // Tests: runs just before the last check and the replacement of a regular target, with the
    // resolved path (the race of a link planted between the checks and the rename).
    static void setBeforeReplaceHook(std::function<void(const QByteArray &resolvedPath)> hook);

private:
    enum class Mode { Stdout, Direct, Replace, InPlace };
    void open(const ProtectedFiles &protectedFiles);
    [[noreturn]] void fail(const char *what, int error) const;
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
    int m_tempSlot = -1;      // the temporary file's place in the signal handler's list
    bool m_committed = false;
};

// A temporary file in the system's temporary directory for a writer that needs a path of its
// own (the xlsx library), removed on destruction and, like every temporary file of OutputFile,
// when a signal ends the process.
class StagingFile
{
public:
    explicit StagingFile(const QString &purpose);   // throws ExportError
    ~StagingFile();
    StagingFile(const StagingFile &) = delete;
    StagingFile &operator=(const StagingFile &) = delete;
    const QByteArray &path() const { return m_path; }

private:
    QByteArray m_path;
    int m_slot = -1;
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
