#pragma once

#include <QtGlobal>

namespace kestrel {

// Which file a load read: the device and inode of the file it had open (also when it was
// given as a symlink, a hard link or standard input). A stream (a pipe, a FIFO, a terminal)
// has no file that an export could overwrite; `known` is then false.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    bool known = false;

    bool operator==(const FileIdentity &) const = default;
};

} // namespace kestrel
