#pragma once

#include "export/WriteTable.h"

#include <QByteArray>
#include <QString>

class QWidget;
class QImage;

// The window's writes: through export's one door, against the saves the process shows
// (ProtectedSaves::current()). A failure (a refused save included) is reported in the export
// failure box (ExportFailure.h), worded by exportFailureText: Chinese first, the technical
// detail after. Each returns whether the file was written.
namespace kestrel::dialogs {

// `bytes` to `path`, through writeFile.
bool writeReporting(QWidget *parent, const QString &path, const QByteArray &bytes);

// `table` in `format` to `path`, through writeTable; with a parent as long work over it
// (LongWork.h), where 取消 writes nothing, says so and gives false.
bool writeTableReporting(QWidget *parent, TableFormat format, PlayerTable &table, const ExportOptions &options,
                         const QString &path);

// A picture as PNG bytes, encoded in memory: only the bytes go out through the door.
QByteArray pngBytes(const QImage &image);

} // namespace kestrel::dialogs
