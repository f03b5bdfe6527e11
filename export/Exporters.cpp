#include "Exporters.h"

#include <QBuffer>
#include <QSaveFile>
#include <QStringEncoder>
#include <charconv>
#include <unordered_map>

namespace kestrel {

namespace {

std::vector<int> shownFields(const PlayerTable &table, const ExportOptions &options)
{
    std::vector<int> fields;
    const int count = std::min<int>(table.fieldCount(), int(options.shown.size()));
    for (int i = 0; i < count; ++i)
        if (options.shown[size_t(i)])
            fields.push_back(i);
    return fields;
}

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

bool needsQuotes(QStringView value)
{
    for (QChar c : value)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return false;
}

// Appends a text value, quoted RFC 4180 style only when it holds a separator, a quote or a
// line break, so that ordinary values come out exactly as they are.
void appendCsvText(QString &out, QStringView value)
{
    if (!needsQuotes(value)) {
        out += value;
        return;
    }
    out += u'"';
    for (QChar c : value) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

QStringEncoder systemEncoder()
{
    return QStringEncoder(QStringConverter::System, QStringConverter::Flag::Stateless);
}

QByteArray encodeLabel(QStringEncoder &encoder, quint16 row, quint16 column, const QString &text)
{
    const QByteArray bytes = encoder.encode(text);
    if (bytes.size() > kBiffMaxTextBytes)
        throw ExportError(QStringLiteral("BIFF cell at row %1, column %2: the text takes %3 bytes, "
                                         "more than the %4 a LABEL record can hold")
                              .arg(row)
                              .arg(column)
                              .arg(bytes.size())
                              .arg(kBiffMaxTextBytes)
                              .toStdString());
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

void checkRowLimit(const PlayerTable &table, const ExportOptions &options)
{
    if (shownFields(table, options).empty())
        return;   // no cell is written, so no row is used
    const qint64 rows = qint64(table.recordCount()) + (options.writeTitle ? 1 : 0);
    if (rows > kBiffMaxRows)
        throw ExportError(QStringLiteral("a BIFF worksheet addresses at most %1 rows including the "
                                         "title; %2 records%3 need %4")
                              .arg(kBiffMaxRows)
                              .arg(table.recordCount())
                              .arg(options.writeTitle ? QStringLiteral(" and the title") : QString())
                              .arg(rows)
                              .toStdString());
}

// The BIFF writer over any device; `where` names the destination in write errors.
void writeBiffTo(PlayerTable &table, QIODevice &out, const ExportOptions &options, const QString &where)
{
    checkRowLimit(table, options);
    const std::vector<int> fields = shownFields(table, options);
    QStringEncoder encoder = systemEncoder();

    auto write = [&](const QByteArray &bytes) {
        if (out.write(bytes) != bytes.size())
            throw ExportError(QStringLiteral("cannot write %1: %2").arg(where, out.errorString()).toStdString());
    };

    static const char kBof[] = {0x09, 0x08, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
    static const char kEof[] = {0x0A, 0x00, 0x00, 0x00};
    write(QByteArray::fromRawData(kBof, sizeof kBof));

    // The cell position: each record fills columns 0..visible-1 of one row.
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

QByteArray csvBytes(PlayerTable &table, const ExportOptions &options)
{
    const std::vector<int> fields = shownFields(table, options);
    std::vector<FieldType> types;
    for (int f : fields)
        types.push_back(table.field(f).type);

    QString scratch;
    ValueTexts values(table);
    auto appendLine = [&](QString &out, int row) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i)
                out += u',';
            if (types[i] == FieldType::Integer || types[i] == FieldType::Byte) {
                values.append(out, row, fields[i]);
            } else {
                scratch.clear();
                values.append(scratch, row, fields[i]);
                appendCsvText(out, scratch);
            }
        }
        out += u"\r\n";
    };

    // The output is encoded piece by piece straight into its final buffer.
    QStringEncoder encoder = systemEncoder();
    QByteArray bytes;
    qsizetype used = 0;
    auto put = [&](QStringView text) {
        const qsizetype needed = encoder.requiredSpace(text.size());
        if (bytes.size() - used < needed)
            bytes.resize(std::max(used + needed, bytes.size() + bytes.size() / 2));
        used = encoder.appendToBuffer(bytes.data() + used, text) - bytes.data();
    };

    QString line;
    if (options.writeTitle) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i)
                line += u',';
            appendCsvText(line, table.field(fields[i]).name);
        }
        line += u"\r\n";
        put(line);
    }

    SuspendedControls controls(table);
    // The records' lines are built in row order first: the columns are then read front to back
    // instead of in sort order, which jumps across the whole table and misses the cache on
    // nearly every value. The walk below puts them in record order.
    const std::vector<int> records = table.records();
    std::vector<int> recordOfRow(size_t(table.rowCount()), -1);
    for (size_t k = 0; k < records.size(); ++k)
        recordOfRow[size_t(records[k])] = int(k);
    QString byRow;
    byRow.reserve(qsizetype(records.size()) * qsizetype(fields.size() * 8 + 2));
    std::vector<std::pair<qsizetype, qsizetype>> lineOf(records.size());
    for (size_t row = 0; row < recordOfRow.size(); ++row) {
        const int k = recordOfRow[row];
        if (k < 0)
            continue;
        const qsizetype start = byRow.size();
        appendLine(byRow, int(row));
        lineOf[size_t(k)] = {start, byRow.size() - start};
    }
    recordOfRow = {};
    bytes.resize(used + encoder.requiredSpace(byRow.size()));

    table.first();
    while (!table.eof()) {
        const int k = table.recNo() - 1;
        const int row = table.rowAt(k);
        // A handler run by afterRecord may have changed the records: read those rows afresh.
        if (size_t(k) < records.size() && records[size_t(k)] == row) {
            put(QStringView(byRow).sliced(lineOf[size_t(k)].first, lineOf[size_t(k)].second));
        } else {
            line.clear();
            appendLine(line, row);
            put(line);
        }
        table.next();
        if (options.afterRecord)
            options.afterRecord();
    }
    controls.release();

    bytes.truncate(used);
    return bytes;
}

void exportCsv(PlayerTable &table, const QString &fileName, const ExportOptions &options)
{
    const QByteArray bytes = csvBytes(table, options);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(QStringLiteral("cannot create %1: %2").arg(fileName, file.errorString()).toStdString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw ExportError(QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()).toStdString());
}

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
    // Refused before the file system is touched.
    checkRowLimit(table, options);
    // Written through a temporary file that replaces the old one only when complete, so an
    // error never leaves a partial worksheet behind.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(QStringLiteral("cannot create %1: %2").arg(fileName, file.errorString()).toStdString());
    writeBiffTo(table, file, options, fileName);
    if (!file.commit())
        throw ExportError(QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()).toStdString());
}

QByteArray biffLabel(quint16 row, quint16 column, const QString &text)
{
    QStringEncoder encoder = systemEncoder();
    return encodeLabel(encoder, row, column, text);
}

} // namespace kestrel
