/*
 * Resolves a table format from a name or a path's extension, sends each table export to the writer
 * of its format and each other byte array to writeOutput, and builds the window's failure text
 * from an ExportError. Both writes run inside namingTarget, so an error that leaves them carries
 * the target path unless its thrower set one. exportFailureText then puts that path into the
 * summary's first line and the error's own message after a blank line.
 */
#include "WriteTable.h"

#include "JsonExport.h"
#include "OutputFile.h"
#include "XlsxExport.h"

namespace kestrel {

std::optional<TableFormat> tableFormatNamed(QStringView name)
{
    // Trimmed and lower-cased, so " XLSX " matches.
    const QString n = name.trimmed().toString().toLower();
    if (n == u"csv")
        return TableFormat::Csv;
    if (n == u"json")
        return TableFormat::Json;
    if (n == u"xlsx")
        return TableFormat::Xlsx;
    if (n == u"xls")
        return TableFormat::Xls;
    return std::nullopt;
}

std::optional<TableFormat> tableFormatOfPath(const QString &path)
{
    // With no slash lastIndexOf gives -1, so the whole path is the name; "out/a.b.XLSX" yields the
    // extension "XLSX", hence Xlsx.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // No dot, or a dot only in front as in ".csv", means no extension.
    if (dot <= 0)
        return std::nullopt;
    return tableFormatNamed(QStringView(name).mid(dot + 1));
}

QString tableFormatName(TableFormat format)
{
    switch (format) {
    case TableFormat::Csv: return QStringLiteral("csv");
    case TableFormat::Json: return QStringLiteral("json");
    case TableFormat::Xlsx: return QStringLiteral("xlsx");
    case TableFormat::Xls: return QStringLiteral("xls");
    }
    // Empty for a value outside the enum.
    return {};
}

namespace {

// Runs a write through the door; an ExportError it throws leaves knowing the target's name.
template <typename Write>
void namingTarget(const QString &target, Write write)
{
    try {
        write();
    } catch (ExportError &e) {
        // A path set by the thrower is kept; the bare throw rethrows the same object, changed
        // through the reference.
        if (e.path().isEmpty())
            e.setPath(target);
        throw;
    }
}

void writeTableTo(TableFormat format, PlayerTable &table, const ExportOptions &options, const QString &target,
                  const ProtectedFiles &protectedFiles)
{
    switch (format) {
    case TableFormat::Csv:
        // The CSV, XLSX and XLS writers take the target and protected files themselves; only JSON
        // is wired to an OutputFile here.
        exportCsv(table, target, options, protectedFiles);
        return;
    case TableFormat::Json: {
        // Streamed like the CSV: each chunk goes to the file as it is made, so the memory stays
        // flat and the records done are the bytes written.
        OutputFile out(target, protectedFiles);
        writeJson(table, options, [&](const char *data, qsizetype size) { out.write(data, size); });
        // Reached only when writeJson returned without throwing.
        out.commit();
        return;
    }
    case TableFormat::Xlsx:
        exportXlsx(table, target, options, protectedFiles);
        return;
    case TableFormat::Xls:
        exportBiff(table, target, options, protectedFiles);
        return;
    }
}

} // namespace

void writeTable(TableFormat format, PlayerTable &table, const ExportOptions &options, const QString &target,
                const ProtectedFiles &protectedFiles)
{
    namingTarget(target, [&] { writeTableTo(format, table, options, target, protectedFiles); });
}

void writeFile(const QString &target, const QByteArray &bytes, const ProtectedFiles &protectedFiles)
{
    namingTarget(target, [&] { writeOutput(target, bytes, protectedFiles); });
}

QString messageNamingFile(const QString &message, const QString &file)
{
    if (file.isEmpty())
        return message;
    // Only the first line is checked and extended: "A\nB" with file "x.csv" becomes
    // "A（文件：x.csv）\nB".
    const qsizetype end = message.indexOf(u'\n');
    const QString first = end < 0 ? message : message.left(end);
    if (first.contains(file))
        return message;
    return first + QStringLiteral("（文件：%1）").arg(file) + (end < 0 ? QString() : message.mid(end));
}

QString exportFailureSummary(ExportErrorKind kind)
{
    switch (kind) {
    case ExportErrorKind::Refused:
        return QStringLiteral("不能写入：这是已载入的存档，导出不会覆盖存档，请另选文件");
    case ExportErrorKind::BadTarget:
        return QStringLiteral("不能写入：文件名无效");
    case ExportErrorKind::Open:
        return QStringLiteral("不能写入：无法创建或打开该文件");
    case ExportErrorKind::Write:
        return QStringLiteral("写入失败：文件没有写完，原有文件保持不变");
    case ExportErrorKind::Incomplete:
        return QStringLiteral("写入失败：文件只写了一部分，原有内容已被部分覆盖，文件已不完整");
    case ExportErrorKind::ClosedPipe:
        return QStringLiteral("写入中断：接收数据的一方已关闭");
    case ExportErrorKind::Limit:
        return QStringLiteral("无法导出：数据超出该格式的限制");
    case ExportErrorKind::Columns:
        return QStringLiteral("无法导出：导出的列有误");
    }
    // Reached only for a value outside the listed kinds.
    return QStringLiteral("导出失败");
}

QString exportFailureText(const ExportError &error)
{
    return messageNamingFile(exportFailureSummary(error.kind()), error.path()) + QStringLiteral("\n\n") + error.message();
}

} // namespace kestrel
