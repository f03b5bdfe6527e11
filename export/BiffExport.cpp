#include "BiffExport.h"

#include "OutputFile.h"

#include <QBuffer>
#include <QStringEncoder>
#include <charconv>
#include <unordered_map>

namespace kestrel {

namespace {

// Walks the records in the table's order with its cursor, which ends on the last record.
template <typename PerRecord>
void walkRecords(PlayerTable &table, const ExportOptions &options, PerRecord &&perRecord)
{
    SuspendedControls controls(table);
    table.first();
    while (!table.eof()) {
        perRecord(table.rowAt(table.recNo() - 1));
        table.next();
        if (options.afterRecord)
            options.afterRecord();
    }
    controls.release();
}

// The text forms of the values of one export. Integers are written without a temporary string;
// a date's text comes from the table once per distinct date, since formatting it in the user's
// short date format is by far the slowest text form and birthdays repeat.
class ValueTexts
{
public:
    explicit ValueTexts(const PlayerTable &table) : m_table(table) {}

    // Appends the value's text form; nothing for a null value.
    void append(QString &out, int row, int field)
    {
        if (m_table.isNull(row, field))
            return;
        switch (m_table.field(field).type) {
        case FieldType::Integer:
        case FieldType::Byte: {
            char digits[16];
            const auto end = std::to_chars(digits, digits + sizeof digits, m_table.intValue(row, field)).ptr;
            out += QLatin1StringView(digits, end - digits);
            return;
        }
        case FieldType::Text:
            out += m_table.textValue(row, field);
            return;
        case FieldType::DateTime: {
            const qint64 day = m_table.dateValue(row, field).toJulianDay();
            auto it = m_dates.find(day);
            if (it == m_dates.end())
                it = m_dates.emplace(day, m_table.valueText(row, field)).first;
            out += it->second;
            return;
        }
        }
    }

private:
    const PlayerTable &m_table;
    std::unordered_map<qint64, QString> m_dates;
};

QStringEncoder systemEncoder()
{
    return QStringEncoder(QStringConverter::System, QStringConverter::Flag::Stateless);
}

QByteArray encodeLabel(QStringEncoder &encoder, quint16 row, quint16 column, const QString &text)
{
    const QByteArray bytes = encoder.encode(text);
    if (bytes.size() > kBiffMaxTextBytes)
        throw ExportError(ExportErrorKind::Limit,
                          QStringLiteral("BIFF cell at row %1, column %2: the text takes %3 bytes, "
                                         "more than the %4 a LABEL record can hold")
                              .arg(row)
                              .arg(column)
                              .arg(bytes.size())
                              .arg(kBiffMaxTextBytes));
    const quint16 n = quint16(bytes.size());
    const quint16 header[6] = {0x0204, quint16(n + 8), row, column, 0, n};
    QByteArray record;
    record.reserve(12 + n);
    for (quint16 v : header) {
        record.append(char(v & 0xFF));
        record.append(char(v >> 8));
    }
    record.append(bytes);
    return record;
}

void checkRowLimit(const PlayerTable &table, const ExportOptions &options, const std::vector<int> &fields)
{
    if (fields.empty())
        return;   // no cell is written, so no row is used
    const qint64 rows = qint64(table.recordCount()) + (options.writeTitle ? 1 : 0);
    if (rows > kBiffMaxRows)
        throw ExportError(ExportErrorKind::Limit,
                          QStringLiteral("a BIFF worksheet addresses at most %1 rows including the "
                                         "title; %2 records%3 need %4")
                              .arg(kBiffMaxRows)
                              .arg(table.recordCount())
                              .arg(options.writeTitle ? QStringLiteral(" and the title") : QString())
                              .arg(rows));
}

// An OutputFile seen as a QIODevice, for the BIFF writer; its errors carry the system's reason.
class OutputDevice : public QIODevice
{
public:
    explicit OutputDevice(OutputFile &file) : m_file(file) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        try {
            m_file.write(data, size);
        } catch (const ExportError &e) {
            setErrorString(e.message());
            return -1;
        }
        return size;
    }

private:
    OutputFile &m_file;
};

// The BIFF writer over any device; `where` names the destination in write errors.
void writeBiffTo(PlayerTable &table, QIODevice &out, const ExportOptions &options, const QString &where)
{
    const std::vector<int> fields = writtenFields(table, options);
    checkRowLimit(table, options, fields);
    QStringEncoder encoder = systemEncoder();

    auto write = [&](const QByteArray &bytes) {
        if (out.write(bytes) != bytes.size()) {
            // An OutputFile's error already says what, where and why.
            const QString reason = out.errorString();
            throw ExportError((reason.startsWith(u"cannot ") ? reason
                                                              : QStringLiteral("cannot write %1: %2").arg(where, reason))
                                  .toStdString());
        }
    };

    static const char kBof[] = {0x09, 0x08, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
    static const char kEof[] = {0x0A, 0x00, 0x00, 0x00};
    write(QByteArray::fromRawData(kBof, sizeof kBof));

    // The cell position: each record fills columns 0..visible-1 of one row, in the written order.
    const int visible = int(fields.size());
    int row = 0, column = 0;
    auto writeLabelCell = [&](const QString &text) {
        write(encodeLabel(encoder, quint16(row), quint16(column), text));
        if (column == visible - 1) {
            ++row;
            column = 0;
        } else {
            ++column;
        }
    };

    if (options.writeTitle)
        for (int f : fields)
            writeLabelCell(table.field(f).name);

    QString text;
    ValueTexts values(table);
    walkRecords(table, options, [&](int r) {
        for (int f : fields) {
            text.clear();
            values.append(text, r, f);
            writeLabelCell(text);
        }
    });

    write(QByteArray::fromRawData(kEof, sizeof kEof));
}


} // namespace

void writeBiff(PlayerTable &table, QIODevice &out, const ExportOptions &options)
{
    writeBiffTo(table, out, options, QStringLiteral("the output device"));
}

QByteArray biffBytes(PlayerTable &table, const ExportOptions &options)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeBiffTo(table, buffer, options, QStringLiteral("the memory buffer"));
    return bytes;
}

void exportBiff(PlayerTable &table, const QString &fileName, const ExportOptions &options)
{
    exportBiff(table, fileName, options, ProtectedSaves::current());
}

void exportBiff(PlayerTable &table, const QString &fileName, const ExportOptions &options,
                const ProtectedFiles &protectedFiles)
{
    // Refused before the file system is touched.
    checkRowLimit(table, options, writtenFields(table, options));
    OutputFile file(fileName, protectedFiles);
    OutputDevice device(file);
    writeBiffTo(table, device, options, fileName);
    file.commit();
}

QByteArray biffLabel(quint16 row, quint16 column, const QString &text)
{
    QStringEncoder encoder = systemEncoder();
    return encodeLabel(encoder, row, column, text);
}

} // namespace kestrel
