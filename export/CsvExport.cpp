#include "CsvExport.h"

#include "OutputFile.h"
#include "TextEncoding.h"

#include <algorithm>
#include <array>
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
// run as a formula gets a leading single quote, which spreadsheets show as text. One pass over
// the text in the usual case: its ASCII is copied while it is looked at, the rest goes through
// putUtf8, and only a text that turns out to need quotes is written again, quoted.
inline bool quotedInCsv(char16_t u)
{
    constexpr quint64 kQuoted = quint64(1) << '\n' | quint64(1) << '\r' | quint64(1) << '"' | quint64(1) << ',';
    return u < 64 && (kQuoted >> u) & 1;
}

void appendCsvText(ByteSink &out, QStringView value)
{
    const bool guard = csvFormulaStart(value);
    char *const start = out.room(value.size() * 3 + 4);
    char *p = start;
    if (guard)
        *p++ = '\'';
    const char16_t *s = value.utf16();
    const char16_t *const end = s + value.size();
    bool quoted = false;
    for (; s < end && *s < 0x80; ++s) {
        if (quotedInCsv(*s)) {
            quoted = true;
            break;
        }
        *p++ = char(*s);
    }
    if (!quoted && s < end) {
        quoted = std::any_of(s, end, quotedInCsv);
        if (!quoted)
            p = putUtf8(p, QStringView(s, end - s));
    }
    if (quoted) {
        p = start;
        *p++ = '"';
        if (guard)
            *p++ = '\'';
        p = putUtf8(p, value, true);
        *p++ = '"';
    }
    out.advance(p);
}

// Asks for the cache line at p ahead of its use.
inline void prefetch(const void *p)
{
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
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
        const auto [at, size] = place(day, row, field);
        return {m_bytes.data() + at, size};
    }
    // The same as its offset in data() and its size; the offsets stay while texts are added.
    std::pair<qsizetype, qsizetype> place(qint64 day, int row, int field)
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
        return {qsizetype(v >> 16), qsizetype(v & 0xFFFF)};
    }
    const char *data() const { return m_bytes.data(); }
    // Room for n more bytes past the texts' end.
    void keepRoom(qsizetype n) { m_bytes.room(n); }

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
    // on nearly every value. Each column's cells lie together, in the block's order, so that a
    // pass writes into one small stretch and the lines are then put together by reading every
    // column's cells front to back. Then each record's line is written, and afterRecord runs.
    //
    // A cell is 8 bytes: up to 7 bytes of text and their count in the top byte, or (a top byte
    // of kInArena or kInDates) the offset and size of its text in the block's texts or in the
    // dates' texts. An empty cell (a null) is 0.
    constexpr quint64 kInArena = 0x80, kInDates = 0x81;
    constexpr size_t kShortText = 16;
    const auto inlineCell = [](const char *text, size_t size) {
        quint64 cell = quint64(size) << 56;
        std::memcpy(&cell, text, size);
        return cell;
    };
    const auto placedCell = [](quint64 where, qsizetype at, qsizetype size) {
        return where << 56 | quint64(size) << 32 | quint64(quint32(at));
    };
    // The cells of the small numbers, -128 to 255 (every byte and most integers), made once.
    std::array<quint64, 384> smallNumbers;
    for (int v = -128; v < 256; ++v) {
        char digits[8];
        smallNumbers[size_t(v + 128)] = inlineCell(digits, size_t(std::to_chars(digits, digits + 8, v).ptr - digits));
    }

    // A block's cells take about 4 MiB: more rows per block read each column more densely, more
    // cells than the cache holds cost more than that gains.
    const size_t width = fields.size();
    const size_t blockSize = std::clamp<size_t>((size_t(4) << 20) / (std::max<size_t>(width, 1) * sizeof(quint64)), 1024, 16384);
    std::vector<quint64> cells(std::max<size_t>(width, 1) * blockSize);   // column i's cells: cells[i * blockSize + j]
    std::vector<quint32> placedBytes(blockSize);     // per record of the block, the bytes of its placed cells
    ByteSink arena;                                  // the block's texts, as written
    const std::vector<int> records = table.records();
    std::vector<std::pair<int, int>> blockRows;   // (row, place in the block), by row
    size_t blockFrom = 0, blockTo = 0;
    // Column i's cells of the block's rows, by `cellOf(row)` (a formatter chosen once per
    // column); a null is an empty cell.
    const auto formatColumn = [&](size_t i, auto cellOf) {
        quint64 *const column = cells.data() + i * blockSize;
        const quint8 *const nulls = columns[i].nulls;
        if (nulls) {
            for (const auto &[row, j] : blockRows)
                column[j] = nulls[row] ? 0 : cellOf(row, j);
        } else {
            for (const auto &[row, j] : blockRows)
                column[j] = cellOf(row, j);
        }
    };
    const auto placeInArena = [&](qsizetype start, int j) {
        const qsizetype size = arena.size() - start;
        placedBytes[size_t(j)] += quint32(size);
        return placedCell(kInArena, start, size);
    };
    const auto makeBlock = [&](size_t from) {
        blockFrom = from;
        blockTo = std::min(records.size(), from + blockSize);
        blockRows.clear();
        for (size_t k = blockFrom; k < blockTo; ++k)
            blockRows.emplace_back(records[k], int(k - blockFrom));
        std::sort(blockRows.begin(), blockRows.end());
        arena.clear();
        std::fill(placedBytes.begin(), placedBytes.end(), 0);
        for (size_t i = 0; i < width; ++i) {
            const ColumnData &c = columns[i];
            switch (types[i]) {
            case FieldType::Byte:
                formatColumn(i, [&](int row, int) { return smallNumbers[size_t(c.bytes[row] + 128)]; });
                break;
            case FieldType::Integer:
                formatColumn(i, [&](int row, int j) {
                    const qint32 v = c.ints[row];
                    if (v >= -128 && v < 256)
                        return smallNumbers[size_t(v + 128)];
                    char digits[12];
                    const size_t size = size_t(std::to_chars(digits, digits + sizeof digits, v).ptr - digits);
                    if (size <= 7)
                        return inlineCell(digits, size);
                    const qsizetype start = arena.size();
                    arena.append(digits, qsizetype(size));
                    return placeInArena(start, j);
                });
                break;
            case FieldType::Text: {
                // The texts lie apart in their pool, each read once: the ones a few rows on are
                // asked for while this one is written.
                constexpr size_t kAhead = 8;
                quint64 *const column = cells.data() + i * blockSize;
                for (size_t k = 0; k < blockRows.size(); ++k) {
                    if (k + kAhead < blockRows.size())
                        prefetch(c.chars + c.offsets[blockRows[k + kAhead].first]);
                    const auto [row, j] = blockRows[k];
                    if (c.nulls && c.nulls[row]) {
                        column[j] = 0;
                        continue;
                    }
                    const qsizetype start = arena.size();
                    appendCsvText(arena, c.text(row));
                    column[j] = placeInArena(start, j);
                }
                break;
            }
            case FieldType::DateTime:
                formatColumn(i, [&](int row, int j) {
                    const auto [at, size] = dates.place(c.days[row], row, fields[i]);
                    placedBytes[size_t(j)] += quint32(size);
                    return placedCell(kInDates, at, size);
                });
                break;
            }
        }
        arena.room(kShortText);
        dates.keepRoom(kShortText);
    };
    // One record's line from the block's cells. A placed text of up to kShortText bytes is
    // copied as kShortText bytes, for which the texts and the line keep room past their end.
    const auto appendRecord = [&](size_t j) {
        const char *const placed[2] = {arena.data(), dates.data()};
        char *p = out.room(qsizetype(width) * 9 + qsizetype(placedBytes[j]) + 2 + kShortText);
        const auto putCell = [&](quint64 cell) {
            const unsigned tag = unsigned(cell >> 56);
            if (tag < kInArena) {
                std::memcpy(p, &cell, sizeof cell);   // whole: no length-dependent copy
                p += tag;
            } else {
                const size_t size = size_t(cell >> 32 & 0xFFFFFF);
                const char *const text = placed[tag - kInArena] + quint32(cell);
                if (size <= kShortText)
                    std::memcpy(p, text, kShortText);   // whole: both sides have the room
                else
                    std::memcpy(p, text, size);
                p += size;
            }
        };
        const quint64 *cell = cells.data() + j;
        // Every column's cells are read front to back, too many runs for the processor to
        // foresee: at each new cache line of cells, the lines a few records on are asked for.
        constexpr size_t kCellsPerLine = 64 / sizeof(quint64), kLinesAhead = 2;
        if (j % kCellsPerLine == 0 && j + kLinesAhead * kCellsPerLine < blockSize)
            for (size_t i = 0; i < width; ++i)
                prefetch(cell + i * blockSize + kLinesAhead * kCellsPerLine);
        if (width > 0)
            putCell(*cell);
        for (size_t i = 1; i < width; ++i) {
            cell += blockSize;
            *p++ = ',';
            putCell(*cell);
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
