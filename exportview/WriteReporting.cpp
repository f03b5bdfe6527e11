#include "WriteReporting.h"

#include "ExportFailure.h"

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
    return reporting(parent, [&] { writeTable(format, table, options, path, ProtectedSaves::current()); });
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
