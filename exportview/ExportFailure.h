#pragma once

#include "export/WriteTable.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;
class QImage;

namespace kestrel::dialogs {

// Writes `bytes` to `path` through export's one door, against the saves the process shows
// (ProtectedSaves::current()). On failure (a refused save included) reports it in a message box
// worded by exportFailureText (Chinese first, the technical detail after) and returns false.
bool writeReporting(QWidget *parent, const QString &path, const QByteArray &bytes);

// The same for a table in `format`, through writeTable.
bool writeTableReporting(QWidget *parent, TableFormat format, PlayerTable &table, const ExportOptions &options,
                         const QString &path);

// A picture as PNG bytes, encoded in memory: only the bytes go out through the door.
QByteArray pngBytes(const QImage &image);

// Tests: receives the message instead of a modal box (null restores the box).
using ExportFailureHook = std::function<void(QWidget *parent, const QString &message)>;
void setExportFailureHook(ExportFailureHook hook);
void showExportFailure(QWidget *parent, const QString &message);

} // namespace kestrel::dialogs
