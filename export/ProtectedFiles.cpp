/*
 * Keeps the files an export must not write, plus a process-wide registry of them. ProtectedFiles
 * holds entries and matches a device and inode against each entry's load identity or what its path
 * names now. ProtectedSaves hands out registrations whose ids key the registry under its mutex,
 * and current() copies the live entries into a ProtectedFiles snapshot.
 */
#include "ProtectedFiles.h"

#include <QFile>
#include <QMutex>
#include <map>
#include <sys/stat.h>
#include <utility>

namespace kestrel {

void ProtectedFiles::add(const QString &path, FileIdentity identity)
{
    // An entry with neither a path nor a known identity could never match, so it is dropped.
    if (path.isEmpty() && !identity.known)
        return;
    m_entries.push_back({path, identity});
}

void ProtectedFiles::add(const ProtectedFiles &other)
{
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
}

const ProtectedFiles::Entry *ProtectedFiles::match(quint64 device, quint64 inode) const
{
    for (const Entry &e : m_entries) {
        if (e.identity.known && e.identity.device == device && e.identity.inode == inode)
            return &e;
        struct stat st;
        // The path is looked up again on every call, so a save replaced under its name still
        // matches; empty and "-" stand for standard input and are skipped.
        if (!e.path.isEmpty() && e.path != u"-" && ::stat(QFile::encodeName(e.path).constData(), &st) == 0
            && quint64(st.st_dev) == device && quint64(st.st_ino) == inode)
            return &e;
    }
    return nullptr;
}

namespace {

struct Registry
{
    QMutex mutex;
    quint64 next = 1;
    std::map<quint64, ProtectedFiles::Entry> entries;
};

// Never destroyed: registrations held by other statics end after every destructor order.
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

} // namespace

ProtectedSaves::Registration::Registration(Registration &&other) noexcept : m_id(std::exchange(other.m_id, 0)) {}

ProtectedSaves::Registration &ProtectedSaves::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        // The previous id moves into this temporary, whose destructor unregisters it before the
        // other's id is taken.
        Registration old(std::move(*this));
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

ProtectedSaves::Registration::~Registration()
{
    // Id 0 marks a default or moved-from registration; next starts at 1, so no registered id is 0.
    if (!m_id)
        return;
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.entries.erase(m_id);
}

ProtectedSaves::Registration ProtectedSaves::protect(const QString &path, FileIdentity identity)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    const quint64 id = r.next++;
    r.entries.emplace(id, ProtectedFiles::Entry{path, identity});
    return Registration(id);
}

ProtectedFiles ProtectedSaves::current()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    ProtectedFiles files;
    for (const auto &[id, e] : r.entries)
        files.add(e.path, e.identity);
    return files;
}

} // namespace kestrel
