#include "CsvExport.h"

#include "OutputFile.h"
#include "TextEncoding.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <span>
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

// The texts of the dates a CSV writes, each distinct day formatted once (the user's short date
// format is by far the slowest text form, and birthdays repeat) and kept in one arena; a day is
// found by its offset from the first day of the table's dates, or in a map when they lie too far
// apart for a flat index.
class DateTexts
{
public:
    DateTexts(const PlayerTable &table, const ExportOptions &options, std::span<const ColumnData> dateColumns, int rows)
        : m_table(table), m_options(options)
    {
        qint64 lo = std::numeric_limits<qint64>::max(), hi = std::numeric_limits<qint64>::min();
        for (const ColumnData &c : dateColumns)
            for (int r = 0; r < rows; ++r)
                if (!(c.nulls && c.nulls[r])) {
                    lo = std::min(lo, c.days[r]);
                    hi = std::max(hi, c.days[r]);
                }
        if (lo <= hi && quint64(hi - lo) < kFlatDays) {
            m_first = lo;
            m_at.assign(size_t(hi - lo) + 1, 0);
        }
    }

    // The written text of `day` (row `row` of field `field` holds it).
    std::pair<const char *, qsizetype> text(qint64 day, int row, int field)
    {
        quint64 *slot = nullptr;
        if (!m_at.empty() && day >= m_first && quint64(day - m_first) < m_at.size())
            slot = &m_at[size_t(day - m_first)];
        else
            slot = &m_far[day];
        if (*slot == 0) {
            const qsizetype start = m_bytes.size();
            appendCsvText(m_bytes, m_options.isoDates ? QDate::fromJulianDay(day).toString(Qt::ISODate)
                                                      : m_table.valueText(row, field));
            *slot = (quint64(start) << 16 | quint64(m_bytes.size() - start)) + 1;
        }
        const quint64 v = *slot - 1;
        return {m_bytes.data() + (v >> 16), qsizetype(v & 0xFFFF)};
    }

private:
    static constexpr quint64 kFlatDays = quint64(1) << 22;   // 11,000 years; 32 MiB at most

    const PlayerTable &m_table;
    const ExportOptions &m_options;
    ByteSink m_bytes;
    qint64 m_first = 0;
    std::vector<quint64> m_at;                      // per day from m_first: (offset << 16 | size) + 1, or 0
    std::unordered_map<qint64, quint64> m_far;      // the same, for a day off the flat index
};

// The CSV into `out`; with `put`, handed on in chunks of about a MiB as they are made, so the
// whole text is never held twice. afterRecord runs after each record's line is in `out`.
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

    // Room for a line's separators, numbers and line end is taken once per line; a text takes
    // its own.
    const qsizetype lineRoom = qsizetype(fields.size()) * 12 + 2;
    // The columns read straight from their arrays: the rows are the table's own, so no cell
    // needs the checks of the per-cell accessors.
    std::vector<ColumnData> columns, dateColumns;
    for (size_t i = 0; i < fields.size(); ++i) {
        columns.push_back(table.columnData(fields[i]));
        if (types[i] == FieldType::DateTime)
            dateColumns.push_back(columns.back());
    }
    DateTexts dates(table, options, dateColumns, table.rowCount());
    auto appendLine = [&](ByteSink &sink, int row) {
        char *p = sink.room(lineRoom);
        for (size_t i = 0; i < fields.size(); ++i) {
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
                const auto [text, size] = dates.text(c.days[row], row, fields[i]);
                sink.advance(p);
                sink.append(text, size);
                p = sink.room(lineRoom);
                break;
            }
            }
        }
        *p++ = '\r';
        *p++ = '\n';
        sink.advance(p);
    };

    // The records go a block at a time. A block's cells are formatted a column at a time, the
    // block's rows in row order: each pass reads one column front to back, where a line at a
    // time in the sort order would jump across all the columns and miss the cache (and the TLB)
    // on nearly every value. Then each record's line is put together from its cells and
    // written, and afterRecord runs.
    struct Cell
    {
        char bytes[15];   // the cell's bytes, or (kInArena) its offset and size in the block's texts
        quint8 size;
    };
    constexpr quint8 kInArena = 0xFF;
    // A block's cells take about 4 MiB: more rows per block read each column more densely, more
    // cells than the cache holds cost more than that gains.
    const size_t width = fields.size();
    const size_t blockSize = std::clamp<size_t>((size_t(4) << 20) / (std::max<size_t>(width, 1) * sizeof(Cell)), 1024, 16384);
    std::vector<Cell> cells(width * blockSize);   // a record's cells together: cells[j * width + i]
    ByteSink arena;                            // the block's texts, as written
    const auto toArena = [&](Cell &cell, qsizetype start) {
        const qint32 at = qint32(start), size = qint32(arena.size() - start);
        std::memcpy(cell.bytes, &at, sizeof at);
        std::memcpy(cell.bytes + sizeof at, &size, sizeof size);
        cell.size = kInArena;
    };
    const std::vector<int> records = table.records();
    std::vector<std::pair<int, int>> blockRows;   // (row, place in the block), by row
    size_t blockFrom = 0, blockTo = 0;
    const auto makeBlock = [&](size_t from) {
        blockFrom = from;
        blockTo = std::min(records.size(), from + blockSize);
        blockRows.clear();
        for (size_t k = blockFrom; k < blockTo; ++k)
            blockRows.emplace_back(records[k], int(k - blockFrom));
        std::sort(blockRows.begin(), blockRows.end());
        arena.clear();
        for (size_t i = 0; i < width; ++i) {
            const ColumnData &c = columns[i];
            for (const auto &[row, j] : blockRows) {
                Cell &cell = cells[size_t(j) * width + i];
                if (c.nulls && c.nulls[row]) {
                    cell.size = 0;
                    continue;
                }
                switch (types[i]) {
                case FieldType::Integer: cell.size = quint8(putInteger(cell.bytes, c.ints[row]) - cell.bytes); break;
                case FieldType::Byte: cell.size = quint8(putInteger(cell.bytes, c.bytes[row]) - cell.bytes); break;
                case FieldType::Text: {
                    const qsizetype start = arena.size();
                    appendCsvText(arena, c.text(row));
                    toArena(cell, start);
                    break;
                }
                case FieldType::DateTime: {
                    const auto [text, size] = dates.text(c.days[row], row, fields[i]);
                    if (size <= qsizetype(sizeof cell.bytes)) {
                        std::memcpy(cell.bytes, text, size_t(size));
                        cell.size = quint8(size);
                    } else {
                        const qsizetype start = arena.size();
                        arena.append(text, size);
                        toArena(cell, start);
                    }
                    break;
                }
                }
            }
        }
    };
    // One record's line from the block's cells.
    const auto appendRecord = [&](size_t j) {
        qsizetype need = qsizetype(width) * qsizetype(sizeof(Cell)) + 2;
        for (size_t i = 0; i < width; ++i) {
            const Cell &cell = cells[j * width + i];
            if (cell.size == kInArena) {
                qint32 size;
                std::memcpy(&size, cell.bytes + sizeof(qint32), sizeof size);
                need += size;
            }
        }
        char *p = out.room(need);
        for (size_t i = 0; i < width; ++i) {
            const Cell &cell = cells[j * width + i];
            if (i)
                *p++ = ',';
            if (cell.size == kInArena) {
                qint32 at, size;
                std::memcpy(&at, cell.bytes, sizeof at);
                std::memcpy(&size, cell.bytes + sizeof at, sizeof size);
                std::memcpy(p, arena.data() + at, size_t(size));
                p += size;
            } else {
                std::memcpy(p, cell.bytes, sizeof cell.bytes);   // whole: no length-dependent copy
                p += cell.size;
            }
        }
        *p++ = '\r';
        *p++ = '\n';
        out.advance(p);
    };

    SuspendedControls controls(table);
    table.first();
    while (!table.eof()) {
        const size_t k = size_t(table.recNo() - 1);
        const int row = table.rowAt(int(k));
        // A handler run by afterRecord may have changed the records: such a record is made afresh.
        if (k < records.size() && records[k] == row) {
            if (k < blockFrom || k >= blockTo)
                makeBlock(k);
            appendRecord(k - blockFrom);
        } else {
            appendLine(out, row);
        }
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
