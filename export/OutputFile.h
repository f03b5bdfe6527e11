#pragma once

#include <QByteArray>
#include <QString>

namespace kestrel {

// Puts `bytes` at `target`: "-" is standard output; a regular file (or a path that does not exist
// yet) is written through a temporary file renamed over it, so a failed write leaves no partial
// file; anything else (a device, a FIFO, a terminal) is written to directly. Every write is
// checked; throws ExportError with the path and the system's reason ("No space left on device").
void writeOutput(const QString &target, const QByteArray &bytes);

// Throws ExportError when `target` is the same file as `protectedPath` (after symlinks, and
// hard links by device and inode): an export never overwrites the loaded save. Nothing happens
// when either path is empty or `target` does not exist.
void refuseSameFile(const QString &target, const QString &protectedPath);

} // namespace kestrel
