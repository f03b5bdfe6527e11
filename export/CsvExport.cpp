#include "CsvExport.h"

#include "OutputFile.h"
#include "TextEncoding.h"

#include <charconv>
#include <cstring>
#include <unordered_map>

namespace kestrel {

namespace {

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

// The decimal digits of v at p (room for 11 bytes): the one and two digit values that most
// cells hold (ratings, attributes, ages) without a division.
inline char *putInteger(char *p, qint32 v)
{
    if (quint32(v) < 10) {
        *p = char('0' + v);
        return p + 1;
    }
    if (quint32(v) < 100) {
        p[0] = char('0' + v / 10);
        p[1] = char('0' + v % 10);
        return p + 2;
    }
    return std::to_chars(p, p + 11, v).ptr;
}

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
                p = putInteger(p, c.ints[row]);
                break;
            case FieldType::Byte:
                p = putInteger(p, c.bytes[row]);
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

} // namespace kestrel
