#include "Exporters.h"


#include "OutputFile.h"
#include "TextEncoding.h"

#include <QBuffer>
#include <QStringEncoder>
#include <charconv>
#include <cstring>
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

// The output of the CSV writer: UTF-8 appended at a moving end, grown by half its size.
class ByteSink
{
public:
    // A pointer to at least n writable bytes at the end; advance() then says how many were used.
    char *room(qsizetype n)
    {
        if (m_bytes.size() - m_used < n)
            m_bytes.resize(std::max(m_used + n, m_bytes.size() + m_bytes.size() / 2 + 4096));
        return m_bytes.data() + m_used;
    }
    void advance(const char *end) { m_used = end - m_bytes.constData(); }
    qsizetype size() const { return m_used; }
    void clear() { m_used = 0; }
    const char *data() const { return m_bytes.constData(); }
    void append(const char *data, qsizetype n)
    {
        std::memcpy(room(n), data, size_t(n));
        m_used += n;
    }
    QByteArray take()
    {
        m_bytes.truncate(m_used);
        m_used = 0;
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    qsizetype m_used = 0;
};

} // namespace

namespace {
std::vector<int> fieldsToWrite(const PlayerTable &table, const ExportOptions &options);
} // namespace

std::vector<int> writtenFields(const PlayerTable &table, const ExportOptions &options)
{
    std::vector<int> fields = fieldsToWrite(table, options);
    // Every writer asks here first: the written columns are built together.
    table.buildColumns(fields);
    return fields;
}

namespace {

std::vector<int> fieldsToWrite(const PlayerTable &table, const ExportOptions &options)
{
    std::vector<int> fields;
    const int count = table.fieldCount();
    if (options.order.empty()) {
        for (int i = 0; i < std::min<int>(count, int(options.shown.size())); ++i)
            if (options.shown[size_t(i)])
                fields.push_back(i);
        return fields;
    }
    std::vector<bool> seen(size_t(count), false);
    for (size_t k = 0; k < options.order.size(); ++k) {
        const int f = options.order[k];
        if (f < 0 || f >= count)
            throw ExportError(ExportErrorKind::Columns,
                              QStringLiteral("column %1 of the export names field %2; the table has fields 0 to %3")
                                  .arg(k + 1)
                                  .arg(f)
                                  .arg(count - 1));
        if (seen[size_t(f)])
            throw ExportError(ExportErrorKind::Columns,
                              QStringLiteral("column %1 of the export names field %2 (%3) a second time")
                                  .arg(k + 1)
                                  .arg(f)
                                  .arg(table.field(f).name));
        seen[size_t(f)] = true;
        fields.push_back(f);
    }
    return fields;
}

} // namespace

char *putUtf8(char *p, QStringView text, bool quote)
{
    const char16_t *s = text.utf16();
    const char16_t *const end = s + text.size();
    while (s < end) {
        char32_t c = *s++;
        if (c < 0x80) {
            if (quote && c == u'"')
                *p++ = '"';
            *p++ = char(c);
            continue;
        }
        if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
            c = QChar::surrogateToUcs4(char16_t(c), *s++);
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        *p++ = char(0xE0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    }
    return p;
}

bool csvFormulaStart(QStringView text)
{
    if (text.isEmpty())
        return false;
    const char16_t c = text.front().unicode();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

namespace {

// Appends one text field. Quoted RFC 4180 style only when it holds a separator, a quote or a
// line break, so that ordinary values come out exactly as they are; a text a spreadsheet would
// run as a formula gets a leading single quote, which spreadsheets show as text.
void appendCsvText(ByteSink &out, QStringView value)
{
    bool special = false;
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n') {
            special = true;
            break;
        }
    }
    const bool guard = csvFormulaStart(value);
    char *p = out.room(value.size() * 3 + 4);
    if (special)
        *p++ = '"';
    if (guard)
        *p++ = '\'';
    p = putUtf8(p, value, special);
    if (special)
        *p++ = '"';
    out.advance(p);
}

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

namespace {

// The CSV into `out`; with `put`, handed on in chunks of about a MiB as they are made, so the
// whole text is never held twice.
void csvInto(PlayerTable &table, const ExportOptions &options, ByteSink &out, const CsvChunkSink &put)
{
    constexpr qsizetype kChunk = 1 << 20;
    const std::vector<int> fields = writtenFields(table, options);
    std::vector<FieldType> types;
    for (int f : fields)
        types.push_back(table.field(f).type);

    if (options.bom)
        out.append("\xEF\xBB\xBF", 3);
    if (options.writeTitle) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i)
                out.append(",", 1);
            appendCsvText(out, table.field(fields[i]).name);
        }
        out.append("\r\n", 2);
    }

    // Each distinct birthday is formatted once: the user's short date format is by far the
    // slowest text form, and birthdays repeat.
    std::unordered_map<qint64, QByteArray> dates;
    ByteSink dateText;
    // Room for a line's separators, numbers and line end is taken once per line; a text takes
    // its own.
    const qsizetype lineRoom = qsizetype(fields.size()) * 12 + 2;
    // The columns read straight from their arrays: the rows are the table's own, so no cell
    // needs the checks of the per-cell accessors.
    std::vector<ColumnData> columns;
    for (int f : fields)
        columns.push_back(table.columnData(f));
    auto appendLine = [&](ByteSink &sink, int row) {
        char *p = sink.room(lineRoom);
        for (size_t i = 0; i < fields.size(); ++i) {
            const int f = fields[i];
            const ColumnData &c = columns[i];
            if (i)
                *p++ = ',';
            if (c.nulls && c.nulls[row])
                continue;
            switch (types[i]) {
            case FieldType::Integer:
                p = std::to_chars(p, p + 12, c.ints[row]).ptr;
                break;
            case FieldType::Byte:
                p = std::to_chars(p, p + 12, qint32(c.bytes[row])).ptr;
                break;
            case FieldType::Text:
                sink.advance(p);
                appendCsvText(sink, c.text(row));
                p = sink.room(lineRoom);
                break;
            case FieldType::DateTime: {
                const qint64 day = c.days[row];
                auto it = dates.find(day);
                if (it == dates.end()) {
                    dateText.clear();
                    appendCsvText(dateText, options.isoDates ? QDate::fromJulianDay(day).toString(Qt::ISODate)
                                                             : table.valueText(row, f));
                    // A copy of its own size: a scratch buffer per date would hold pages each.
                    it = dates.emplace(day, QByteArray(dateText.data(), dateText.size())).first;
                }
                sink.advance(p);
                sink.append(it->second.constData(), it->second.size());
                p = sink.room(lineRoom);
                break;
            }
            }
        }
        *p++ = '\r';
        *p++ = '\n';
        sink.advance(p);
    };

    SuspendedControls controls(table);
    // The records' lines are made in row order first: the columns are then read front to back
    // instead of in sort order, which jumps across the whole table and misses the cache on
    // nearly every value. The walk below puts the lines in record order.
    const std::vector<int> records = table.records();
    std::vector<int> recordOfRow(size_t(table.rowCount()), -1);
    for (size_t k = 0; k < records.size(); ++k)
        recordOfRow[size_t(records[k])] = int(k);
    // Reserved for lines of numbers: untouched address space costs nothing, while growing by
    // copies costs a copy and fresh pages each time.
    ByteSink byRow;
    byRow.room(qsizetype(records.size()) * lineRoom);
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
    if (!put)
        out.room(byRow.size());

    table.first();
    while (!table.eof()) {
        const int k = table.recNo() - 1;
        const int row = table.rowAt(k);
        // A handler run by afterRecord may have changed the records: such a record is made afresh.
        if (size_t(k) < records.size() && records[size_t(k)] == row)
            out.append(byRow.data() + lineOf[size_t(k)].first, lineOf[size_t(k)].second);
        else
            appendLine(out, row);
        if (put && out.size() >= kChunk) {
            put(out.data(), out.size());
            out.clear();
        }
        table.next();
        if (options.afterRecord)
            options.afterRecord();
    }
    controls.release();
    if (put && out.size() > 0) {
        put(out.data(), out.size());
        out.clear();
    }
}

} // namespace

QByteArray csvBytes(PlayerTable &table, const ExportOptions &options)
{
    ByteSink out;
    csvInto(table, options, out, {});
    return out.take();
}

void writeCsv(PlayerTable &table, const ExportOptions &options, const CsvChunkSink &put)
{
    ByteSink out;
    csvInto(table, options, out, put);
}

void exportCsv(PlayerTable &table, const QString &fileName, const ExportOptions &options)
{
    exportCsv(table, fileName, options, ProtectedSaves::current());
}

void exportCsv(PlayerTable &table, const QString &fileName, const ExportOptions &options,
               const ProtectedFiles &protectedFiles)
{
    OutputFile out(fileName, protectedFiles);
    writeCsv(table, options, [&](const char *data, qsizetype size) { out.write(data, size); });
    out.commit();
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
