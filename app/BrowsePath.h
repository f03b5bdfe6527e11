#pragma once

#include <QString>

// The file browser's path rules, with "/" as the separator and the root "/". Paths are never
// normalised: opening a folder at the root gives "//name", and its parent is "//".
namespace kestrel {

// The text after the last separator; empty when the path ends with one; the whole text when
// there is none.
QString namePart(const QString &path);

// The text before the last separator, or up to and including it when it is the first character
// or follows another separator; empty when there is none.
QString parentPath(const QString &path);

// The directory, "/", the name: whatever the directory ends with.
QString joinPath(const QString &directory, const QString &name);

// Why the entry at `path` cannot be loaded as a save, in Chinese: a named pipe, a socket, a
// device or a link to nothing. Empty for a regular file (or a link to one) and for a folder.
QString unloadableReason(const QString &path);

} // namespace kestrel
