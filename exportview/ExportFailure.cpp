#include "ExportFailure.h"

#include "export/WriteTable.h"

#include <QBuffer>
#include <QImage>
#include <QMessageBox>

namespace kestrel::dialogs {

namespace {

ExportFailureHook &hook()
{
    static ExportFailureHook h;
    return h;
}

} // namespace

void setExportFailureHook(ExportFailureHook h)
{
    hook() = std::move(h);
}

void showExportFailure(QWidget *parent, const QString &message)
{
    if (hook())
        hook()(parent, message);
    else
        QMessageBox::warning(parent, QStringLiteral("导出失败"), message);
}

bool writeReporting(QWidget *parent, const QString &path, const QByteArray &bytes)
{
    try {
        writeFile(path, bytes, ProtectedSaves::current());
        return true;
    } catch (const ExportError &e) {
        showExportFailure(parent, exportFailureText(e));
        return false;
    }
}

bool writeTableReporting(QWidget *parent, TableFormat format, PlayerTable &table, const ExportOptions &options,
                         const QString &path)
{
    try {
        writeTable(format, table, options, path, ProtectedSaves::current());
        return true;
    } catch (const ExportError &e) {
        showExportFailure(parent, exportFailureText(e));
        return false;
    }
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
