#include "XlsxExport.h"

#include "OutputFile.h"
#include "TextEncoding.h"

#include <QDir>
#include <QFile>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>

namespace kestrel {

namespace {

// Columns wider than Excel's limit are cut to it.
constexpr double kMaxColumnWidth = 255;

// Display width in Excel's character units: East Asian wide and full-width characters take two.
int displayWidth(QStringView text)
{
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F)
                          || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
                          || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
                          || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF)
                          || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

int digitCount(qint32 v)
{
    int n = v < 0 ? 2 : 1;
    for (qint64 a = v < 0 ? -qint64(v) : v; a >= 10; a /= 10)
        ++n;
    return n;
}

// The date cell's format: ISO order, which no reader mistakes for day-month or month-day.
constexpr const char *kDateFormat = "yyyy-mm-dd";
constexpr int kDateWidth = 10;

// Excel's own calendar: 1900-01-01 to 9999-12-31. A date outside it stays text.
bool excelDate(const QDate &date)
{
    return date.isValid() && date >= QDate(1900, 1, 1) && date <= QDate(9999, 12, 31);
}

struct WorkbookCloser
{
    lxw_workbook *workbook;
    ~WorkbookCloser()
    {
        if (workbook)
            workbook_close(workbook);
    }
};

// Writes the workbook to `file`, a path libxlsxwriter creates or truncates.
// `fields` are the written fields, column by column.
void writeWorkbook(PlayerTable &table, const QByteArray &file, const ExportOptions &options,
                   const std::vector<int> &fields, const QString &where)
{

    // Rows go to a temporary file as they are written, so memory stays flat however many there
    // are; cells are then written strictly row by row, which the walk does anyway.
    lxw_workbook_options workbookOptions{};
    workbookOptions.constant_memory = LXW_TRUE;
    workbookOptions.use_zip64 = LXW_TRUE;
    WorkbookCloser closer{workbook_new_opt(file.constData(), &workbookOptions)};
    lxw_workbook *workbook = closer.workbook;
    if (!workbook)
        throw ExportError(QStringLiteral("cannot create %1: out of memory").arg(where).toStdString());
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, "球员数据");
    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format *dateFormat = workbook_add_format(workbook);
    format_set_num_format(dateFormat, kDateFormat);
    // A decimal field's cells are numbers shown with its decimals ("0.00").
    std::vector<lxw_format *> decimalFormats(fields.size(), nullptr);
    for (size_t i = 0; i < fields.size(); ++i) {
        const int decimals = table.field(fields[i]).decimals;
        if (decimals <= 0)
            continue;
        decimalFormats[i] = workbook_add_format(workbook);
        const QByteArray pattern = "0." + QByteArray(std::min(decimals, 10), '0');
        format_set_num_format(decimalFormats[i], pattern.constData());
    }

    auto check = [&](lxw_error error, lxw_row_t row, int column) {
        if (error != LXW_NO_ERROR)
            throw ExportError(QStringLiteral("cannot write %1: cell at row %2, column %3: %4")
                                  .arg(where)
                                  .arg(row + 1)
                                  .arg(column + 1)
                                  .arg(QString::fromUtf8(lxw_strerror(error)))
                                  .toStdString());
    };

    std::vector<int> widths(fields.size(), 0);
    QByteArray utf8;
    auto writeText = [&](lxw_row_t row, size_t i, QStringView text, lxw_format *format) {
        utf8.resize(text.size() * 3 + 1);
        char *end = putUtf8(utf8.data(), text);
        *end = '\0';
        check(worksheet_write_string(sheet, row, lxw_col_t(i), utf8.constData(), format), row, int(i));
        widths[i] = std::max(widths[i], displayWidth(text));
    };

    lxw_row_t row = 0;
    if (options.writeTitle && !fields.empty()) {
        for (size_t i = 0; i < fields.size(); ++i) {
            writeText(0, i, table.field(fields[i]).name, bold);
            widths[i] += 2;   // the autofilter's drop-down button
        }
        row = 1;
    }

    SuspendedControls controls(table);
    table.first();
    while (!table.eof()) {
        const int r = table.rowAt(table.recNo() - 1);
        for (size_t i = 0; i < fields.size(); ++i) {
            const int f = fields[i];
            if (table.isNull(r, f))
                continue;
            const lxw_col_t column = lxw_col_t(i);
            switch (table.field(f).type) {
            case FieldType::Integer:
            case FieldType::Byte: {
                const qint32 v = table.intValue(r, f);
                check(worksheet_write_number(sheet, row, column, double(v), nullptr), row, int(i));
                widths[i] = std::max(widths[i], digitCount(v));
                break;
            }
            case FieldType::Text: {
                const QStringView text = table.textView(r, f);
                bool isNumber = false;
                const double number = decimalFormats[i] ? text.toDouble(&isNumber) : 0.0;
                if (isNumber) {
                    check(worksheet_write_number(sheet, row, column, number, decimalFormats[i]), row, int(i));
                    widths[i] = std::max(widths[i], displayWidth(text));
                } else {
                    writeText(row, i, text, nullptr);
                }
                break;
            }
            case FieldType::DateTime: {
                const QDate date = table.dateValue(r, f);
                if (excelDate(date)) {
                    lxw_datetime when{date.year(), date.month(), date.day(), 0, 0, 0};
                    check(worksheet_write_datetime(sheet, row, column, &when, dateFormat), row, int(i));
                    widths[i] = std::max(widths[i], kDateWidth);
                } else {
                    writeText(row, i, table.valueText(r, f), nullptr);
                }
                break;
            }
            }
        }
        ++row;
        table.next();
        if (options.afterRecord)
            options.afterRecord();
    }
    controls.release();

    for (size_t i = 0; i < fields.size(); ++i)
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), std::min(kMaxColumnWidth, widths[i] + 1.0), nullptr);
    if (options.writeTitle && !fields.empty()) {
        worksheet_freeze_panes(sheet, 1, 0);
        worksheet_autofilter(sheet, 0, 0, row > 1 ? row - 1 : 0, lxw_col_t(fields.size() - 1));
    }

    errno = 0;
    const lxw_error error = workbook_close(std::exchange(closer.workbook, nullptr));
    if (error != LXW_NO_ERROR) {
        // The library reports its step; the system's reason, when there is one, is what helps.
        const int systemError = errno;
        const QString reason = QString::fromUtf8(lxw_strerror(error));
        throw ExportError((systemError ? QStringLiteral("cannot write %1: %2 (%3)")
                                             .arg(where, QString::fromLocal8Bit(std::strerror(systemError)), reason)
                                       : QStringLiteral("cannot write %1: %2").arg(where, reason))
                              .toStdString());
    }
}

} // namespace

void exportXlsx(PlayerTable &table, const QString &target, const ExportOptions &options)
{
    exportXlsx(table, target, options, ProtectedSaves::current());
}

void exportXlsx(PlayerTable &table, const QString &target, const ExportOptions &options,
                const ProtectedFiles &protectedFiles)
{
    const std::vector<int> fields = writtenFields(table, options);
    const bool anyField = !fields.empty();
    const qint64 rows = qint64(table.recordCount()) + (options.writeTitle ? 1 : 0);
    if (anyField && rows > kXlsxMaxRows)
        throw ExportError(ExportErrorKind::Limit,
                          QStringLiteral("a worksheet holds at most %1 rows including the title; %2 records%3 need %4")
                              .arg(kXlsxMaxRows)
                              .arg(table.recordCount())
                              .arg(options.writeTitle ? QStringLiteral(" and the title") : QString())
                              .arg(rows));

    OutputFile out(target, protectedFiles);
    if (!out.temporaryPath().isEmpty()) {
        // A regular file: the library writes the temporary file that the commit renames.
        writeWorkbook(table, QFile::encodeName(out.temporaryPath()), options, fields, target);
        out.commit();
        return;
    }
    // Standard output, a device or a FIFO: the workbook is a zip archive, finished only when
    // closed, so it is put together in a temporary file first and then copied to the target.
    StagingFile staging(QStringLiteral("xlsx"));
    writeWorkbook(table, staging.path(), options, fields, target);
    QFile written(QFile::decodeName(staging.path()));
    if (!written.open(QIODevice::ReadOnly))
        throw ExportError(QStringLiteral("cannot read back %1: %2").arg(written.fileName(), written.errorString()).toStdString());
    QByteArray chunk;
    while (!(chunk = written.read(1 << 20)).isEmpty())
        out.write(chunk);
    if (written.error() != QFileDevice::NoError)
        throw ExportError(QStringLiteral("cannot read back %1: %2").arg(written.fileName(), written.errorString()).toStdString());
    out.commit();
}

} // namespace kestrel
