#include "WriteTable.h"

#include "JsonExport.h"
#include "OutputFile.h"
#include "XlsxExport.h"

namespace kestrel {

std::optional<TableFormat> tableFormatNamed(QStringView name)
{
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
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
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
    return {};
}

void writeTable(TableFormat format, PlayerTable &table, const ExportOptions &options, const QString &target,
                const ProtectedFiles &protectedFiles)
{
    switch (format) {
    case TableFormat::Csv:
        exportCsv(table, target, options, protectedFiles);
        return;
    case TableFormat::Json:
        writeOutput(target, jsonBytes(table, options), protectedFiles);
        return;
    case TableFormat::Xlsx:
        exportXlsx(table, target, options, protectedFiles);
        return;
    case TableFormat::Xls:
        exportBiff(table, target, options, protectedFiles);
        return;
    }
}

void writeFile(const QString &target, const QByteArray &bytes, const ProtectedFiles &protectedFiles)
{
    writeOutput(target, bytes, protectedFiles);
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
    return QStringLiteral("导出失败");
}

QString exportFailureText(const ExportError &error)
{
    return exportFailureSummary(error.kind()) + QStringLiteral("\n\n") + error.message();
}

} // namespace kestrel
