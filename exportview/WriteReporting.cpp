#include "WriteReporting.h"

#include "ExportFailure.h"
#include "windowkit/LongWork.h"

#include <QBuffer>
#include <QImage>

namespace kestrel::dialogs {

namespace {

// Runs `write`; an ExportError it throws goes to the failure box.
template <typename Write>
bool reporting(QWidget *parent, Write write)
{
    try {
        write();
        return true;
    } catch (const ExportError &e) {
        showExportFailure(parent, exportFailureText(e));
        return false;
    }
}

} // namespace

bool writeReporting(QWidget *parent, const QString &path, const QByteArray &bytes)
{
    return reporting(parent, [&] { writeFile(path, bytes, ProtectedSaves::current()); });
}

bool writeTableReporting(QWidget *parent, TableFormat format, PlayerTable &table, const ExportOptions &options,
                         const QString &path)
{
    // Over a window: as long work, which 取消 ends with no file written (and says so).
    bool done = true;
    const bool ok = reporting(parent, [&] {
        if (!parent) {
            writeTable(format, table, options, path, ProtectedSaves::current());
            return;
        }
        done = writeTableAsLongWork(*parent, format, table, options, path, ProtectedSaves::current()) == WorkEnd::Done;
        if (!done)
            showExportCancelled(*parent, path);
    });
    return ok && done;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace kestrel::dialogs
