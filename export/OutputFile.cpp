#include "OutputFile.h"

#include "Exporters.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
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

// --- temporary files removed when a signal ends the process

constexpr int kSlots = 32;
char g_names[kSlots][PATH_MAX];
std::atomic<bool> g_used[kSlots];

extern "C" void removeTemporariesAndEnd(int signal)
{
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load())
            ::unlink(g_names[i]);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old;
            if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
                struct sigaction sa{};
                sa.sa_handler = removeTemporariesAndEnd;
                sigemptyset(&sa.sa_mask);
                ::sigaction(sig, &sa, nullptr);
            }
        }
        // Over the file size limit a write then fails with EFBIG and the error path cleans up.
        struct sigaction old;
        if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
            ::signal(SIGXFSZ, SIG_IGN);
    });
}

// Takes a place in the list before the file exists; -1 when the list is full (the file is then
// still removed on every path but a signal).
int reserveSlot(const QByteArray &name)
{
    installHandlers();
    if (name.size() >= PATH_MAX)
        return -1;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    for (int i = 0; i < kSlots; ++i) {
        if (!g_used[i].load()) {
            std::memcpy(g_names[i], name.constData(), size_t(name.size()) + 1);
            g_used[i].store(true);
            return i;
        }
    }
    return -1;
}

void releaseSlot(int &slot)
{
    if (slot >= 0)
        g_used[slot].store(false);
    slot = -1;
}

// A new file `prefix` + six random characters, created exclusively, with its name registered
// for the signal handler before it exists. Returns the descriptor (and the name in `prefix`).
int makeTemporary(QByteArray &prefix, int &slot)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = prefix;
        for (int i = 0; i < 6; ++i)
            name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        slot = reserveSlot(name);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            prefix = name;
            return fd;
        }
        const int error = errno;
        releaseSlot(slot);
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

std::function<void(const QByteArray &)> &beforeReplaceHook()
{
    static std::function<void(const QByteArray &)> hook;
    return hook;
}

QByteArray directoryOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    if (slash == 0)
        return QByteArray("/");
    return path.left(slash);
}

QByteArray fileNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Follows the symlinks at `path` to the file they end at, which may not exist yet (a dangling
// link is written through). Fills `st` and sets `exists` when it does.
QByteArray resolveLinks(QByteArray path, struct stat &st, bool &exists, int &error)
{
    for (int hops = 0;; ++hops) {
        if (::lstat(path.constData(), &st) != 0) {
            exists = false;
            error = errno;
            return path;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            error = 0;
            return path;
        }
        if (hops == 40) {
            error = ELOOP;
            exists = false;
            return path;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), link, sizeof link);
        if (n < 0 || n == ssize_t(sizeof link)) {
            error = n < 0 ? errno : ENAMETOOLONG;
            exists = false;
            return path;
        }
        QByteArray next(link, n);
        if (!next.startsWith('/'))
            next = directoryOf(path) + '/' + next;
        path = next;
    }
}

QString where(const QString &target)
{
    return target == u"-" ? QStringLiteral("standard output") : target;
}

} // namespace

OutputFile::OutputFile(const QString &target, const ProtectedFiles &protectedFiles) : m_target(target)
{
    open(protectedFiles);
}

OutputFile::OutputFile(const QString &target) : m_target(target)
{
    open(ProtectedSaves::current());
}

void OutputFile::open(const ProtectedFiles &protectedFiles)
{
    m_protected = protectedFiles;
    if (m_target.isEmpty())
        throw ExportError(ExportErrorKind::BadTarget, QStringLiteral("no output file given"));
    if (m_target == u"-") {
        m_mode = Mode::Stdout;
        m_fd = STDOUT_FILENO;
        struct stat st;
        if (::fstat(STDOUT_FILENO, &st) == 0)
            refuseIfProtected(quint64(st.st_dev), quint64(st.st_ino));
        // Whatever the process printed through stdio comes first.
        if (std::fflush(stdout) != 0)
            fail("cannot write", errno);
        return;
    }
    // A name that is not text came here through U+FFFD: it would name another file.
    if (m_target.contains(QChar(QChar::ReplacementCharacter)))
        throw ExportError(ExportErrorKind::BadTarget,
                          QStringLiteral("refusing to write %1: the name holds U+FFFD, which stands for bytes that are "
                                         "not text here; the file it names may not be the one meant")
                              .arg(m_target));

    struct stat st;
    bool exists = false;
    int error = 0;
    m_finalPath = resolveLinks(QFile::encodeName(m_target), st, exists, error);
    if (!exists && error != ENOENT)
        fail("cannot open", error);
    if (exists) {
        if (S_ISDIR(st.st_mode))
            fail("cannot write", EISDIR);
        refuseIfProtected(quint64(st.st_dev), quint64(st.st_ino));
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, a FIFO or a terminal: a rename would replace it with a regular file.
        m_mode = Mode::Direct;
        m_fd = ::open(m_finalPath.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0)
            fail("cannot open", errno);
        struct stat opened;
        if (::fstat(m_fd, &opened) == 0)
            refuseIfProtected(quint64(opened.st_dev), quint64(opened.st_ino));
        return;
    }

    // A regular file, or a new one: through a temporary file beside the file the links name.
    m_mode = exists && st.st_nlink > 1 ? Mode::InPlace : Mode::Replace;
    if (exists) {
        m_device = quint64(st.st_dev);
        m_inode = quint64(st.st_ino);
    }
    m_tempPath = directoryOf(m_finalPath) + "/." + fileNameOf(m_finalPath) + '.';
    m_fd = makeTemporary(m_tempPath, m_tempSlot);
    if (m_fd < 0) {
        m_tempPath.clear();
        fail("cannot create", errno);
    }
    if (exists && m_mode == Mode::Replace) {
        // The owner and group stay where the process may set them (root, or a group of its own).
        if (::fchown(m_fd, st.st_uid, st.st_gid) != 0)
            (void)!::fchown(m_fd, uid_t(-1), st.st_gid);
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(m_fd, mode) != 0)
        fail("cannot create", errno);
}

OutputFile::~OutputFile()
{
    if (!m_committed)
        discard();
}

QString OutputFile::temporaryPath() const
{
    return QFile::decodeName(m_tempPath);
}

void OutputFile::setBeforeReplaceHook(std::function<void(const QByteArray &)> hook)
{
    beforeReplaceHook() = std::move(hook);
}

void OutputFile::write(const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(std::min<qsizetype>(size, qsizetype(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", errno);
        }
        data += n;
        size -= n;
    }
}

void OutputFile::refuseIfProtected(quint64 device, quint64 inode) const
{
    const ProtectedFiles::Entry *hit = m_protected.match(device, inode);
    if (!hit)
        return;
    const_cast<OutputFile *>(this)->discard();
    throw ExportError(ExportErrorKind::Refused,
                      QStringLiteral("refusing to write %1: it is the loaded save file %2, which an export never "
                                     "overwrites; choose another file")
                          .arg(where(m_target), hit->path.isEmpty() || hit->path == u"-"
                                                    ? QStringLiteral("(standard input)") : hit->path));
}

void OutputFile::commit()
{
    switch (m_mode) {
    case Mode::Stdout:
        break;
    case Mode::Direct: {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            fail("cannot write", errno);
        break;
    }
    case Mode::Replace: {
        // On disk before the rename, so that the target is the old file or the whole new one.
        if (::fsync(m_fd) != 0)
            fail("cannot write", errno);
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            fail("cannot write", errno);
        if (beforeReplaceHook())
            beforeReplaceHook()(m_finalPath);
        // What is at the resolved path now, without following a link planted since: a link is
        // replaced, never followed; another name of a protected file is refused.
        struct stat st;
        if (::lstat(m_finalPath.constData(), &st) == 0)
            refuseIfProtected(quint64(st.st_dev), quint64(st.st_ino));
        if (::rename(m_tempPath.constData(), m_finalPath.constData()) != 0)
            fail("cannot replace", errno);
        releaseSlot(m_tempSlot);
        m_tempPath.clear();
        break;
    }
    case Mode::InPlace:
        replaceInPlace();
        break;
    }
    m_committed = true;
}

// A target with several hard links: the complete new content is copied into it, so every name
// still shows the one file.
void OutputFile::replaceInPlace()
{
    if (::fsync(m_fd) != 0)
        fail("cannot write", errno);
    if (beforeReplaceHook())
        beforeReplaceHook()(m_finalPath);
    const int target = ::open(m_finalPath.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (target < 0)
        fail("cannot open", errno);
    struct Closer
    {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{target};
    struct stat st;
    if (::fstat(target, &st) != 0)
        fail("cannot open", errno);
    refuseIfProtected(quint64(st.st_dev), quint64(st.st_ino));
    if (quint64(st.st_dev) != m_device || quint64(st.st_ino) != m_inode || !S_ISREG(st.st_mode))
        fail("cannot replace", EBUSY);   // another file took its place since the start
    if (::ftruncate(target, 0) != 0)
        fail("cannot write", errno);
    if (::lseek(m_fd, 0, SEEK_SET) != 0)
        fail("cannot write", errno);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", errno);
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(target, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                fail("cannot write", errno);
            }
            done += w;
        }
    }
    if (::fsync(target) != 0)
        fail("cannot write", errno);
    closer.fd = -1;
    if (::close(target) != 0)
        fail("cannot write", errno);
    discard();   // the temporary file
}

void OutputFile::fail(const char *what, int error) const
{
    const_cast<OutputFile *>(this)->discard();
    ExportErrorKind kind = ExportErrorKind::Write;
    if (error == EPIPE)
        kind = ExportErrorKind::ClosedPipe;
    else if (std::strcmp(what, "cannot open") == 0 || std::strcmp(what, "cannot create") == 0)
        kind = ExportErrorKind::Open;
    else if (error == EISDIR)
        kind = ExportErrorKind::BadTarget;
    throw ExportError(kind, QStringLiteral("%1 %2: %3").arg(QLatin1StringView(what), where(m_target), systemReason(error)));
}

void OutputFile::discard() noexcept
{
    if (m_mode != Mode::Stdout && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.isEmpty()) {
        ::unlink(m_tempPath.constData());
        m_tempPath.clear();
    }
    releaseSlot(m_tempSlot);
}

StagingFile::StagingFile(const QString &purpose)
{
    m_path = QFile::encodeName(QDir::tempPath()) + "/kestrel-" + purpose.toUtf8() + '-';
    const int fd = makeTemporary(m_path, m_slot);
    if (fd < 0)
        throw ExportError(ExportErrorKind::Open, QStringLiteral("cannot create a temporary file in %1: %2")
                                                     .arg(QDir::tempPath(), systemReason(errno)));
    ::close(fd);
}

StagingFile::~StagingFile()
{
    ::unlink(m_path.constData());
    releaseSlot(m_slot);
}

void writeOutput(const QString &target, const QByteArray &bytes, const ProtectedFiles &protectedFiles)
{
    OutputFile out(target, protectedFiles);
    out.write(bytes);
    out.commit();
}

void writeOutput(const QString &target, const QByteArray &bytes)
{
    writeOutput(target, bytes, ProtectedSaves::current());
}

void refuseProtected(const QString &target, const ProtectedFiles &protectedFiles)
{
    if (target.isEmpty() || protectedFiles.empty())
        return;
    struct stat t;
    const bool known = target == u"-" ? ::fstat(STDOUT_FILENO, &t) == 0
                                      : ::stat(QFile::encodeName(target).constData(), &t) == 0;
    if (!known)
        return;
    if (const ProtectedFiles::Entry *hit = protectedFiles.match(quint64(t.st_dev), quint64(t.st_ino)))
        throw ExportError(ExportErrorKind::Refused,
                          QStringLiteral("refusing to write %1: it is the loaded save file %2, which an export never "
                                         "overwrites; choose another file")
                              .arg(where(target), hit->path.isEmpty() || hit->path == u"-"
                                                      ? QStringLiteral("(standard input)") : hit->path));
}

void refuseSameFile(const QString &target, const QString &protectedPath)
{
    if (protectedPath.isEmpty())
        return;
    ProtectedFiles files;
    files.add(protectedPath);
    refuseProtected(target, files);
}

} // namespace kestrel
