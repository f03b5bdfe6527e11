#pragma once

#include "savefile/FileIdentity.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kestrel {

// The files no export may write: the saves the process has loaded and still shows. Each is
// known by the identity of the file its load read (device and inode, so no other name of it
// gets through: a symlink, a hard link, a bind mount) and by its path, which is looked at again
// at every check (a save replaced under the same name since the load is protected as well).
class ProtectedFiles
{
public:
    struct Entry
    {
        QString path;            // empty for standard input
        FileIdentity identity;   // unknown when the load read a stream
    };

    ProtectedFiles() = default;
    // A save by path alone (before its load, or when the caller has no identity).
    void add(const QString &path, FileIdentity identity = {});
    void add(const ProtectedFiles &other);
    bool empty() const { return m_entries.empty(); }
    const std::vector<Entry> &entries() const { return m_entries; }

    // The protected file that device `device`, inode `inode` is, if any: compared with every
    // identity taken at load time and with what every path names now.
    const Entry *match(quint64 device, quint64 inode) const;

private:
    std::vector<Entry> m_entries;
};

// The window's protected saves, for the whole process: the main window's save and both saves of
// every open progress window. A Registration protects its save while it lives; the window keeps
// one for the save it shows and replaces it only after another load succeeded.
class ProtectedSaves
{
public:
    class Registration
    {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration();

    private:
        friend class ProtectedSaves;
        explicit Registration(quint64 id) : m_id(id) {}
        quint64 m_id = 0;
    };

    // Protects `path` (and the file `identity` names) until the registration is destroyed.
    [[nodiscard]] static Registration protect(const QString &path, FileIdentity identity);
    // What is protected right now.
    static ProtectedFiles current();
};

} // namespace kestrel
