#include "OutputFile.h"

#include "Exporters.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kestrel {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The process's file creation mask, which a new file's mode honours.
mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

OutputFile::OutputFile(const QString &target) : m_target(target)
{
    if (target.isEmpty())
        throw ExportError("no output file given");
    if (target == u"-") {
        // Whatever the process printed through stdio comes first.
        if (std::fflush(stdout) != 0)
            fail("cannot write", errno);
        m_fd = STDOUT_FILENO;
        return;
    }
    const QByteArray path = QFile::encodeName(target);
    struct stat st;
    const bool exists = ::stat(path.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, a FIFO or a terminal: a rename would replace it with a regular file.
        if (S_ISDIR(st.st_mode))
            fail("cannot write", EISDIR);
        m_fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            fail("cannot open", errno);
        m_ownsFd = true;
        return;
    }

    // A regular file, or a new one: through a temporary file beside the file a symlink names.
    m_finalPath = exists ? QFileInfo(target).canonicalFilePath() : target;
    if (m_finalPath.isEmpty())
        m_finalPath = target;
    const QFileInfo final(m_finalPath);
    QByteArray tmpl = QFile::encodeName(final.absolutePath() + QStringLiteral("/.") + final.fileName() + QStringLiteral(".XXXXXX"));
    m_fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (m_fd < 0)
        fail("cannot create", errno);
    m_ownsFd = true;
    m_tempPath = QFile::decodeName(tmpl);
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(m_fd, mode) != 0)
        fail("cannot create", errno);
}

OutputFile::~OutputFile()
{
    if (!m_committed)
        discard();
}

void OutputFile::write(const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", errno);
        }
        data += n;
        size -= n;
    }
}

void OutputFile::commit()
{
    if (!m_tempPath.isEmpty()) {
        // On disk before the rename, so that the target is the old file or the whole new one.
        if (::fsync(m_fd) != 0)
            fail("cannot write", errno);
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            fail("cannot write", errno);
        if (::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_finalPath).constData()) != 0)
            fail("cannot replace", errno);
    } else if (m_ownsFd) {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            fail("cannot write", errno);
    }
    m_committed = true;
}

void OutputFile::fail(const char *what, int error) const
{
    const_cast<OutputFile *>(this)->discard();
    const QString where = m_target == u"-" ? QStringLiteral("standard output") : m_target;
    throw ExportError(QStringLiteral("%1 %2: %3").arg(QLatin1StringView(what), where, systemReason(error)).toStdString());
}

void OutputFile::discard() noexcept
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_ownsFd = false;
    if (!m_tempPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_tempPath).constData());
        m_tempPath.clear();
    }
}

void writeOutput(const QString &target, const QByteArray &bytes)
{
    OutputFile out(target);
    out.write(bytes);
    out.commit();
}

void refuseSameFile(const QString &target, const QString &protectedPath)
{
    if (target.isEmpty() || protectedPath.isEmpty())
        return;
    struct stat t, p;
    const bool targetKnown = target == u"-" ? ::fstat(STDOUT_FILENO, &t) == 0
                                            : ::stat(QFile::encodeName(target).constData(), &t) == 0;
    if (!targetKnown || ::stat(QFile::encodeName(protectedPath).constData(), &p) != 0)
        return;
    if (t.st_dev == p.st_dev && t.st_ino == p.st_ino)
        throw ExportError(QStringLiteral("refusing to write %1: it is the loaded save file %2, which an "
                                         "export never overwrites; choose another file")
                              .arg(target == u"-" ? QStringLiteral("standard output") : target, protectedPath)
                              .toStdString());
}

} // namespace kestrel
