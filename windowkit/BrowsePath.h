#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// The file browser's path rules, with "/" as the separator and the root "/". Paths are never
// normalised: opening a folder at the root gives "//name", and its parent is "//". The rules are
// the same over text (what the browser shows) and over bytes (what the file system is given).
namespace kestrel {

// The text after the last separator; empty when the path ends with one; the whole text when
// there is none.
QString namePart(const QString &path);
QByteArray namePart(const QByteArray &path);

// The text before the last separator, or up to and including it when it is the first character
// or follows another separator; empty when there is none.
QString parentPath(const QString &path);
QByteArray parentPath(const QByteArray &path);

// The directory, "/", the name: whatever the directory ends with.
QString joinPath(const QString &directory, const QString &name);
QByteArray joinPath(const QByteArray &directory, const QByteArray &name);

// A name or path of the file system as the browser shows it: UTF-8, each byte that is not part
// of a valid UTF-8 sequence as "\x" and two lowercase hex digits. "x\xfe.sav" (one byte 0xFE)
// shows as the text `x\xfe.sav`; a valid U+FFFD (EF BF BD) shows as itself.
QString shownName(const QByteArray &bytes);

// The bytes that name the entry shown as `shown`: `taken` when `shown` is shownName(taken) (both
// came from one entry of the browser), else `shown` encoded as the file system's names are (a
// path set as text).
QByteArray fileSystemPath(const QString &shown, const QByteArray &taken);

// One entry of a directory: its name as the file system spells it, and whether it is a folder
// (or a link to one).
struct DirectoryEntry
{
    QByteArray name;
    bool folder = false;
};

// Every entry of `directory` but "." and "..", hidden ones included, in the order the file
// system gives them. Pipes, sockets, devices and links to nothing are files here. Throws
// std::runtime_error with a Chinese message naming the folder when it cannot be read.
std::vector<DirectoryEntry> listDirectory(const QByteArray &directory);

// Why the entry at `path` cannot be loaded as a save, in Chinese: a named pipe, a socket, a
// device or a link to nothing. Empty for a regular file (or a link to one) and for a folder.
QString unloadableReason(const QByteArray &path);
QString unloadableReason(const QString &path);

} // namespace kestrel
