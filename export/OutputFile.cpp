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
#include <pthread.h>
#include <mutex>
#include <sys/resource.h>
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

// Makes a new entry `prefix` + six random characters with `create` (which fails with EEXIST when
// the name is taken), its name registered for the signal handler before it exists. Returns what
// `create` returned, with the name in `prefix`; -1 with errno set when it could not be made.
template<typename Create>
int makeUnique(QByteArray &prefix, int &slot, Create create)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = prefix;
        for (int i = 0; i < 6; ++i)
            name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        slot = reserveSlot(name);
        const int made = create(name.constData());
        if (made >= 0) {
            prefix = name;
            return made;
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

// A new file, created exclusively; returns its descriptor.
int makeTemporary(QByteArray &prefix, int &slot)
{
    return makeUnique(prefix, slot, [](const char *name) {
        return ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    });
}

std::function<void(const QByteArray &)> &beforeReplaceHook()
{
    static std::function<void(const QByteArray &)> hook;
    return hook;
}

std::function<void(qint64)> &inPlaceHook()
{
    static std::function<void(qint64)> hook;
    return hook;
}

// The short fixed start of every temporary name beside a target: with its six random
// characters it fits any folder, whatever the target's own name (up to the system's limit).
constexpr char kTemporaryPrefix[] = "/.kestrel-";

// A folder the process may not make a file in (as opposed to one that does not exist).
bool folderNotWritable(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The descriptor a path names when it is one the process already holds: /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N (and /proc/<this process>/fd/N). -1 otherwise.
int heldDescriptor(const QByteArray &path)
{
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    const QByteArray own = "/proc/" + QByteArray::number(qint64(::getpid())) + "/fd/";
    for (const QByteArray &prefix : {QByteArray("/dev/fd/"), QByteArray("/proc/self/fd/"),
                                     QByteArray("/proc/thread-self/fd/"), own}) {
        if (!path.startsWith(prefix))
            continue;
        const QByteArray digits = path.mid(prefix.size());
        if (digits.isEmpty() || digits.size() > 9)
            return -1;
        for (char c : digits)
            if (c < '0' || c > '9')
                return -1;
        return digits.toInt();
    }
    return -1;
}

// Holds SIGINT, SIGTERM and SIGHUP while it lives; one that came meanwhile is delivered when it
// ends (and then removes the temporary files and ends the process as usual).
class HeldSignals
{
public:
    HeldSignals()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&set, sig);
        m_held = ::pthread_sigmask(SIG_BLOCK, &set, &m_old) == 0;
    }
    ~HeldSignals()
    {
        if (m_held)
            ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    HeldSignals(const HeldSignals &) = delete;
    HeldSignals &operator=(const HeldSignals &) = delete;

private:
    sigset_t m_old;
    bool m_held = false;
};

QByteArray directoryOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    if (slash == 0)
        return QByteArray("/");
    return path.left(slash);
}

// Follows the symlinks at `path` to the file they end at, which may not exist yet (a dangling
// link is written through). Fills `st` and sets `exists` when it does.
// A link that leads to a name of a held descriptor stops there: `descriptor` is set to it.
QByteArray resolveLinks(QByteArray path, struct stat &st, bool &exists, int &error, int &descriptor)
{
    for (int hops = 0;; ++hops) {
        descriptor = heldDescriptor(path);
        if (descriptor >= 0) {
            exists = true;
            error = 0;
            return path;
        }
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

bool sameFile(const struct stat &a, quint64 device, quint64 inode)
{
    return quint64(a.st_dev) == device && quint64(a.st_ino) == inode;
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

// Writes go to `fd`, a descriptor the process holds, where it stands. False when it is not open
// for writing.
bool OutputFile::openDescriptor(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return false;
    m_mode = Mode::Descriptor;
    m_fd = fd;
    struct stat st;
    if (::fstat(fd, &st) == 0)
        refuseIfProtected(quint64(st.st_dev), quint64(st.st_ino));
    // Whatever the process printed through stdio comes first.
    if ((fd == STDOUT_FILENO && std::fflush(stdout) != 0) || (fd == STDERR_FILENO && std::fflush(stderr) != 0))
        fail("cannot write", errno);
    return true;
}

void OutputFile::open(const ProtectedFiles &protectedFiles)
{
    m_protected = protectedFiles;
    if (m_target.isEmpty())
        throw ExportError(ExportErrorKind::BadTarget, QStringLiteral("no output file given"));
    if (m_target == u"-") {
        if (!openDescriptor(STDOUT_FILENO))
            fail("cannot write", EBADF);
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
    int descriptor = -1;
    m_finalPath = resolveLinks(QFile::encodeName(m_target), st, exists, error, descriptor);
    if (descriptor >= 0) {
        if (!openDescriptor(descriptor))
            fail("cannot open", EBADF, ExportErrorKind::Open);
        return;
    }
    if (!exists && error != ENOENT)
        fail("cannot open", error, ExportErrorKind::Open);
    if (exists) {
        if (S_ISDIR(st.st_mode))
            fail("cannot write", EISDIR, ExportErrorKind::BadTarget);
        refuseIfProtected(quint64(st.st_dev), quint64(st.st_ino));
        // The shell's `>` cannot open a socket either.
        if (S_ISSOCK(st.st_mode))
            fail("cannot open", ENXIO, ExportErrorKind::Open);
        // A file the process may not write stays as it is, as with `>`.
        if (::faccessat(AT_FDCWD, m_finalPath.constData(), W_OK, AT_EACCESS) != 0)
            fail("cannot open", errno, ExportErrorKind::Open);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device, a FIFO or a terminal: a rename would replace it with a regular file.
        m_mode = Mode::Direct;
        m_fd = ::open(m_finalPath.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0)
            fail("cannot open", errno, ExportErrorKind::Open);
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
    m_tempPath = directoryOf(m_finalPath) + kTemporaryPrefix;
    m_fd = makeTemporary(m_tempPath, m_tempSlot);
    if (m_fd < 0 && exists && folderNotWritable(errno)) {
        // A writable file in a folder the process may not write: rewritten in place, the new
        // content staged in the temporary folder.
        m_mode = Mode::InPlace;
        m_tempPath = QFile::encodeName(QDir::tempPath()) + kTemporaryPrefix;
        m_fd = makeTemporary(m_tempPath, m_tempSlot);
    }
    if (m_fd < 0) {
        const int reason = errno;
        m_tempPath.clear();
        fail("cannot create", reason, ExportErrorKind::Open);
    }
    if (m_mode == Mode::InPlace)
        return;   // only the bytes of the staged content count
    if (exists) {
        // The owner and group stay where the process may set them (root, or a group of its own).
        if (::fchown(m_fd, st.st_uid, st.st_gid) != 0)
            (void)!::fchown(m_fd, uid_t(-1), st.st_gid);
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(m_fd, mode) != 0)
        fail("cannot create", errno, ExportErrorKind::Open);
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

void OutputFile::setInPlaceHook(std::function<void(qint64)> hook)
{
    inPlaceHook() = std::move(hook);
}

namespace {
// How much a temporary file gathers before its pages are handed to the disk.
constexpr qint64 kHandOnEvery = qint64(2) << 20;
} // namespace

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
        m_written += n;
    }
    // A temporary file is synced before its rename: its pages are handed to the disk as they
    // come, so that the sync waits for the last few only, not for the whole file. Only advice:
    // where the file system does not take it, the sync does all the work, as before.
    if (m_mode == Mode::Replace && m_written - m_handedOn >= kHandOnEvery) {
        ::sync_file_range(m_fd, m_handedOn, m_written - m_handedOn, SYNC_FILE_RANGE_WRITE);
        m_handedOn = m_written;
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
    case Mode::Descriptor:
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

// A target with several hard links, or in a folder the process may not write: the complete new
// content is copied into it, so every name still shows the one file. The new size is reserved
// first, so that a full disk refuses before a byte changes; the file is cut to its new length
// only after the new bytes are in (never truncated first).
void OutputFile::replaceInPlace()
{
    const off_t size = ::lseek(m_fd, 0, SEEK_END);
    if (size < 0)
        fail("cannot write", errno);
    if (beforeReplaceHook())
        beforeReplaceHook()(m_finalPath);
    const int target = ::open(m_finalPath.constData(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (target < 0)
        fail("cannot open", errno, ExportErrorKind::Open);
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
        fail("cannot open", errno, ExportErrorKind::Open);
    refuseIfProtected(quint64(st.st_dev), quint64(st.st_ino));
    if (!sameFile(st, m_device, m_inode) || !S_ISREG(st.st_mode))
        fail("cannot replace", EBUSY);   // another file took its place since the start
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && rlim_t(size) > limit.rlim_cur)
        fail("cannot write", EFBIG);   // over the file size limit: refused while the file is whole
    if (size > 0) {
        const int reserved = ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, size);
        // A file system without reservation goes ahead; anything else (no room, the file size
        // limit) refuses while the file is still whole.
        if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
            fail("cannot write", errno);
    }

    HeldSignals held;
    if (inPlaceHook())
        inPlaceHook()(0);
    char buffer[1 << 16];
    off_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd, buffer, size_t(std::min<off_t>(sizeof buffer, size - done)), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("cannot write", n < 0 ? errno : EIO, done > 0 ? ExportErrorKind::Incomplete : ExportErrorKind::Write);
        for (ssize_t put = 0; put < n;) {
            const ssize_t w = ::pwrite(target, buffer + put, size_t(n - put), done + put);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                // The first bytes may already be the new ones.
                fail("cannot write", errno, ExportErrorKind::Incomplete);
            }
            put += w;
        }
        done += n;
        if (inPlaceHook())
            inPlaceHook()(done);
    }
    if (::ftruncate(target, size) != 0 || ::fsync(target) != 0)
        fail("cannot write", errno, size > 0 ? ExportErrorKind::Incomplete : ExportErrorKind::Write);
    closer.fd = -1;
    if (::close(target) != 0)
        fail("cannot write", errno, ExportErrorKind::Incomplete);
    discard();   // the staged content
}

void OutputFile::fail(const char *what, int error, ExportErrorKind kind) const
{
    const_cast<OutputFile *>(this)->discard();
    if (error == EPIPE)
        kind = ExportErrorKind::ClosedPipe;
    QString message = QStringLiteral("%1 %2: %3").arg(QLatin1StringView(what), where(m_target), systemReason(error));
    if (kind == ExportErrorKind::Incomplete)
        message += QStringLiteral("; %1 was being rewritten in place and is now incomplete").arg(m_target);
    throw ExportError(kind, message);
}

void OutputFile::discard() noexcept
{
    if (m_mode != Mode::Descriptor && m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.isEmpty()) {
        ::unlink(m_tempPath.constData());
        m_tempPath.clear();
    }
    releaseSlot(m_tempSlot);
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
