#include "CsvExport.h"

#include "OutputFile.h"
#include "TextEncoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <system_error>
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

namespace {

inline bool formulaStart(char16_t c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

} // namespace

bool csvFormulaStart(QStringView text)
{
    return !text.isEmpty() && formulaStart(text.front().unicode());
}

namespace {

// A unit that makes a text field quoted.
inline bool quotedInCsv(char16_t u)
{
    constexpr quint64 kQuoted = quint64(1) << '\n' | quint64(1) << '\r' | quint64(1) << '"' | quint64(1) << ',';
    return u < 64 && (kQuoted >> u) & 1;
}

// Four UTF-16 units at s that are all ASCII, none of them one that makes a field quoted: their
// four bytes in `bytes`, in order. False otherwise (and always where the words' byte order is not
// the one this packing assumes; the caller then goes a unit at a time).
inline bool plainAscii4(const char16_t *s, quint32 &bytes)
{
    if constexpr (std::endian::native != std::endian::little) {
        return false;
    } else {
        constexpr quint64 kLanes = 0x0001000100010001, kTops = 0x8000800080008000;
        quint64 v;
        std::memcpy(&v, s, sizeof v);
        if (v & 0xFF80FF80FF80FF80)
            return false;
        // The units that make a field quoted all lie below '-': only four with one below it
        // (a space, most often) are looked at closer. A lane of v + 0x53 reaches 0x80 when the
        // unit is '-' or above, and no lane carries into the next.
        constexpr quint64 kBits7 = 0x0080008000800080;
        if (((v + ('\x80' - '-') * kLanes) & kBits7) != kBits7) {
            // A lane equal to c: (x - 1) borrows into its top bit where x's lane is 0, and no
            // lane of x reaches its top bit.
            const auto anyLane = [v](quint64 c) {
                const quint64 x = v ^ (c * kLanes);
                return (x - kLanes) & ~x & kTops;
            };
            if (anyLane('\n') | anyLane('\r') | anyLane('"') | anyLane(','))
                return false;
        }
        const quint64 pairs = (v | v >> 8) & 0x0000FFFF0000FFFF;
        bytes = quint32(pairs | pairs >> 16);
        return true;
    }
}

// One text field at p, which has room for value.size() * 3 + 4 bytes; returns its end. Quoted
// RFC 4180 style only when it holds a separator, a quote or a line break, so that ordinary values
// come out exactly as they are; a text a spreadsheet would run as a formula gets a leading single
// quote, which spreadsheets show as text. One pass over the text in the usual case: its ASCII is
// copied while it is looked at (four units at a time while they need no quotes), the rest goes
// through putUtf8, and only a text that turns out to need quotes is written again, quoted.
inline char *putCsvField(char *p, QStringView value)
{
    const char16_t *s = value.utf16();
    const char16_t *const end = s + value.size();
    char *const start = p;
    const bool guard = s < end && formulaStart(*s);
    if (guard)
        *p++ = '\'';
    for (quint32 four; end - s >= 4 && plainAscii4(s, four); s += 4, p += 4)
        std::memcpy(p, &four, 4);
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
    return p;
}

// The same at the end of `out`; with `comma`, a comma follows the field.
void appendCsvText(ByteSink &out, QStringView value, bool comma = false)
{
    char *p = putCsvField(out.room(value.size() * 3 + 5), value);
    if (comma)
        *p++ = ',';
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

// A cell's text and its comma, ready to be copied whole: up to 7 bytes and their count.
struct ShortCell
{
    char text[7];
    quint8 size;
};
static_assert(sizeof(ShortCell) == 8);

// Puts the cell at p (room for 8 bytes) and returns the end of its text.
inline char *putShort(char *p, const ShortCell &cell)
{
    std::memcpy(p, &cell, sizeof cell);   // whole: no length-dependent copy
    return p + cell.size;
}

// The cells of the small numbers, -128 to 255 (every byte and most integers) at v + 128, made
// once, and an empty cell (a null: the comma alone) after them.
class SmallNumbers
{
public:
    static constexpr size_t kEmpty = 384;

    SmallNumbers()
    {
        for (int v = -128; v < 256; ++v) {
            ShortCell &cell = m_cells[size_t(v + 128)];
            char *const end = std::to_chars(cell.text, cell.text + sizeof cell.text, v).ptr;
            *end = ',';
            cell.size = quint8(end + 1 - cell.text);
        }
        m_cells[kEmpty] = ShortCell{{','}, 1};
    }
    const ShortCell &operator[](size_t i) const { return m_cells[i]; }

private:
    std::array<ShortCell, kEmpty + 1> m_cells{};
};

// The texts of the dates a CSV writes, each distinct day formatted once (the user's short date
// format is by far the slowest text form, and birthdays repeat) and kept in one arena with its
// comma; the arena starts with an empty cell (the comma alone) for a null. A day is found by its
// offset from the first day of the table's dates, or in a map when they lie too far apart for a
// flat index.
class DateTexts
{
public:
    DateTexts(const PlayerTable &table, const ExportOptions &options, std::span<const ColumnData> dateColumns, int rows)
        : m_table(table), m_options(options)
    {
        m_bytes.append(",", 1);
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

    // The cell of `day` (row `row` of field `field` holds it) as its offset in data() and its
    // size with the comma; the offsets stay while texts are added.
    std::pair<quint32, quint32> place(qint64 day, int row, int field)
    {
        quint64 *slot = nullptr;
        if (!m_at.empty() && day >= m_first && quint64(day - m_first) < m_at.size())
            slot = &m_at[size_t(day - m_first)];
        else
            slot = &m_far[day];
        if (*slot == 0) {
            const qsizetype start = m_bytes.size();
            appendCsvText(m_bytes, m_options.isoDates ? QDate::fromJulianDay(day).toString(Qt::ISODate)
                                                      : m_table.valueText(row, field), true);
            *slot = (quint64(start) << 16 | quint64(m_bytes.size() - start)) + 1;
        }
        const quint64 v = *slot - 1;
        return {quint32(v >> 16), quint32(v & 0xFFFF)};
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

// The lines of a block of records. The block's cells are read a column at a time, the block's
// rows in row order: each pass reads one column front to back (its cache lines and pages stay
// few, and come in order), where a line at a time in the sort order would jump across all the
// columns and miss the cache (and the TLB) on nearly every value. A pass puts each cell, in a
// few bytes, into the column's stretch of the block's cells at its record's place, so that a
// stretch is written within a small span; the records' lines are then made by reading every
// stretch front to back, the numbers formatted straight into the output. A cell is
// - a byte: its index in the small numbers (one byte; two when the column holds nulls);
// - an integer: its value as 8 bytes, kNullInteger for a null;
// - a text or a date: the offset and size of its written form (the text and its comma) in the
//   block's texts or in its dates' texts, as 8 bytes; a null is the empty cell at offset 0.
// Every cell is written with its comma; the line's last comma becomes its CR.
class CsvBlock
{
public:
    CsvBlock(std::span<const int> fields, std::span<const ColumnData> columns, DateTexts *dates,
             const SmallNumbers &numbers, size_t capacity)
        : m_fields(fields), m_columns(columns), m_dates(dates), m_numbers(numbers)
    {
        size_t rowBytes = 0;
        for (const ColumnData &c : columns)
            rowBytes += cellSize(c);
        m_capacity = capacity ? capacity : std::clamp<size_t>(kBlockBytes / std::max<size_t>(rowBytes, 1), 256, 16384);
        m_byteStretch = stretch(1);
        size_t at = 0;
        for (const ColumnData &c : columns) {
            const Kind kind = kindOf(c);
            m_fixedRoom += kind == Kind::Integer ? 12 : 5;   // "-2147483648," and "-128,"
            m_at.push_back(at);
            if (kind == Kind::Bytes && !m_steps.empty() && m_steps.back().kind == Kind::Bytes
                && m_steps.back().at + m_steps.back().count * m_byteStretch == at)
                ++m_steps.back().count;
            else
                m_steps.push_back({kind, at, 1});
            if (kind == Kind::Text || kind == Kind::Date)
                m_placedSteps.push_back(m_steps.back());
            at += stretch(cellSize(c));
        }
        m_cells.resize(at);
    }

    size_t capacity() const { return m_capacity; }
    void setDates(DateTexts *dates) { m_dates = dates; }

    // Reads the cells of `rows` (at most capacity()), record j of the block being rows[j].
    void make(std::span<const int> rows)
    {
        m_count = rows.size();
        m_order.clear();
        for (size_t j = 0; j < rows.size(); ++j)
            m_order.push_back(quint64(quint32(rows[j])) << 32 | j);
        std::sort(m_order.begin(), m_order.end());
        m_rowOf.resize(m_count);
        m_placeOf.resize(m_count);
        for (size_t k = 0; k < m_count; ++k) {
            m_rowOf[k] = quint32(m_order[k] >> 32);
            m_placeOf[k] = quint32(m_order[k]);
        }
        const quint32 *const rowOf = m_rowOf.data(), *const placeOf = m_placeOf.data();
        const size_t n = m_count;
        m_texts.clear();
        m_texts.append(",", 1);
        m_placedRoom = 0;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const ColumnData &c = m_columns[i];
            char *const cells = m_cells.data() + m_at[i];
            const quint8 *const nulls = c.nulls;
            // Column i's cells by `cellOf(row)`, a formatter chosen once per column.
            const auto pass = [&](auto cellOf) {
                using Cell = decltype(cellOf(0));
                for (size_t k = 0; k < n; ++k) {
                    const Cell cell = cellOf(rowOf[k]);
                    std::memcpy(cells + placeOf[k] * sizeof(Cell), &cell, sizeof cell);
                }
            };
            quint32 largest = 0;
            const auto placed = [&](quint32 at, quint32 size) {
                largest = std::max(largest, size);
                return quint64(size) << 32 | at;
            };
            switch (kindOf(c)) {
            case Kind::Bytes: {
                const qint8 *const bytes = c.bytes;
                pass([bytes](quint32 r) { return quint8(bytes[r] + 128); });
                break;
            }
            case Kind::Small: {
                const qint8 *const bytes = c.bytes;
                pass([bytes, nulls](quint32 r) { return nulls[r] ? quint16(SmallNumbers::kEmpty) : quint16(bytes[r] + 128); });
                break;
            }
            case Kind::Integer: {
                const qint32 *const ints = c.ints;
                if (nulls)
                    pass([ints, nulls](quint32 r) { return nulls[r] ? kNullInteger : qint64(ints[r]); });
                else
                    pass([ints](quint32 r) { return qint64(ints[r]); });
                break;
            }
            case Kind::Text: {
                // The texts lie apart in their pool, each read once: the ones a few rows on are
                // asked for while this one is written.
                constexpr size_t kAhead = 8;
                const char16_t *const chars = c.chars;
                c.withSpans([&](auto spanOf) {
                    // A text at the same place as the row before's (placed texts kept once for
                    // many rows: a player's name in each of his seasons) is that row's cell.
                    quint64 lastSpan = 0, lastCell = 0;
                    bool hasLast = false;
                    for (size_t k = 0; k < n; ++k) {
                        if (k + kAhead < n)
                            prefetch(chars + quint32(spanOf(int(rowOf[k + kAhead]))));
                        const quint32 r = rowOf[k];
                        quint64 cell = 1ull << 32;   // the empty cell
                        if (!(nulls && nulls[r])) {
                            const quint64 span = spanOf(int(r));
                            if (hasLast && span == lastSpan) {
                                cell = lastCell;
                            } else {
                                const QStringView text(chars + quint32(span), qsizetype(span >> 32));
                                const qsizetype at = m_texts.size();
                                char *p = putCsvField(m_texts.room(text.size() * 3 + 5), text);
                                *p++ = ',';
                                m_texts.advance(p);
                                cell = placed(quint32(at), quint32(m_texts.size() - at));
                                lastSpan = span;
                                lastCell = cell;
                                hasLast = true;
                            }
                        }
                        std::memcpy(cells + placeOf[k] * sizeof cell, &cell, sizeof cell);
                    }
                });
                break;
            }
            case Kind::Date: {
                DateTexts &dates = *m_dates;
                pass([&](quint32 r) {
                    if (nulls && nulls[r])
                        return quint64(1) << 32;
                    const auto [at, size] = dates.place(c.days[r], int(r), m_fields[i]);
                    return placed(at, size);
                });
                break;
            }
            }
            m_placedRoom += largest;
        }
        m_texts.room(kCopy);
        if (m_dates)
            m_dates->keepRoom(kCopy);
    }

    // Record j's line at the end of `out`.
    void appendRecord(size_t j, ByteSink &out) const
    {
        const char *const cells = m_cells.data();
        const ShortCell *const numbers = &m_numbers[0];
        const size_t byteStretch = m_byteStretch;
        const char *const placedTexts[2] = {m_texts.data(), m_dates ? m_dates->data() : nullptr};
        // Every stretch is read front to back, too many runs at once for the processor to
        // foresee: at each new cache line of a stretch, the line a few records on is asked
        // for; and the texts of the record a few on, which lie apart.
        if (j % 8 == 0) {
            const size_t ahead = std::min(j + 16, m_count - 1), aheadBytes = std::min(j + 128, m_count - 1);
            for (const Step &step : m_steps) {
                if (step.kind != Kind::Bytes)
                    prefetch(cells + step.at + ahead * (step.kind == Kind::Small ? 2 : 8));
                else if (j % 64 == 0)
                    for (size_t k = 0; k < step.count; ++k)
                        prefetch(cells + step.at + k * byteStretch + aheadBytes);
            }
        }
        {
            const size_t ahead = std::min(j + kTextsAhead, m_count - 1);
            for (const Step &step : m_placedSteps) {
                quint32 at;
                std::memcpy(&at, cells + step.at + ahead * 8, sizeof at);
                prefetch(placedTexts[step.kind == Kind::Date] + at);
            }
        }
        char *p = out.room(m_fixedRoom + m_placedRoom + kCopy + 2);
        for (const Step &step : m_steps) {
            const char *const column = cells + step.at;
            switch (step.kind) {
            case Kind::Bytes: {
                const char *cell = column + j;
                for (size_t k = step.count; k > 0; --k, cell += byteStretch)
                    p = putShort(p, numbers[quint8(*cell)]);
                break;
            }
            case Kind::Small: {
                quint16 index;
                std::memcpy(&index, column + j * sizeof index, sizeof index);
                p = putShort(p, numbers[index]);
                break;
            }
            case Kind::Integer: {
                qint64 v;
                std::memcpy(&v, column + j * sizeof v, sizeof v);
                if (quint64(v + 128) < 384) {
                    p = putShort(p, numbers[size_t(v + 128)]);
                } else if (v == kNullInteger) {
                    *p++ = ',';
                } else {
                    p = std::to_chars(p, p + 11, qint32(v)).ptr;
                    *p++ = ',';
                }
                break;
            }
            case Kind::Text:
            case Kind::Date: {
                quint64 cell;
                std::memcpy(&cell, column + j * sizeof cell, sizeof cell);
                const size_t size = size_t(cell >> 32);
                const char *const text = placedTexts[step.kind == Kind::Date] + quint32(cell);
                if (size <= kCopy)
                    std::memcpy(p, text, kCopy);   // whole: both sides have the room
                else
                    std::memcpy(p, text, size);
                p += size;
                break;
            }
            }
        }
        if (m_steps.empty())
            *p++ = '\r';
        else
            p[-1] = '\r';
        *p++ = '\n';
        out.advance(p);
    }

private:
    enum class Kind : quint8 { Bytes, Small, Integer, Text, Date };
    // `count` columns of the kind whose cells start at offset `at` of the block's cells, one
    // stretch after the other: only runs of byte columns are more than one.
    struct Step
    {
        Kind kind;
        size_t at;
        size_t count;
    };
    static constexpr qint64 kNullInteger = std::numeric_limits<qint64>::min();
    // A placed cell of up to kCopy bytes is copied as kCopy bytes, for which the texts and the
    // line keep room past their end.
    static constexpr size_t kCopy = 32;
    // How many records on a line's texts are asked for.
    static constexpr size_t kTextsAhead = 4;
    // The block's cells take about this much (two blocks are held, and their texts): more
    // records per block read the columns fewer times.
    static constexpr size_t kBlockBytes = size_t(1) << 20;

    static Kind kindOf(const ColumnData &c)
    {
        switch (c.type) {
        case FieldType::Byte:
            return c.nulls ? Kind::Small : Kind::Bytes;
        case FieldType::Integer:
            return Kind::Integer;
        case FieldType::Text:
            return Kind::Text;
        case FieldType::DateTime:
            break;
        }
        return Kind::Date;
    }
    static size_t cellSize(const ColumnData &c)
    {
        const Kind kind = kindOf(c);
        return kind == Kind::Bytes ? 1 : kind == Kind::Small ? 2 : 8;
    }
    // A column's stretch: its cells, to an odd number of cache lines, so that the lines of
    // the stretches read together fall into different sets of the cache.
    size_t stretch(size_t cellSize) const { return ((m_capacity * cellSize + 63) / 64 | 1) * 64; }

    std::span<const int> m_fields;
    std::span<const ColumnData> m_columns;
    DateTexts *m_dates;
    const SmallNumbers &m_numbers;
    size_t m_capacity = 0;
    size_t m_byteStretch = 0;
    size_t m_count = 0;                 // the block's records
    std::vector<Step> m_steps;
    std::vector<Step> m_placedSteps;    // those of texts and dates
    std::vector<size_t> m_at;           // per column, where its stretch starts in m_cells
    std::vector<char> m_cells;          // column i's cell of record j: m_cells[m_at[i] + j * its size]
    std::vector<quint64> m_order;       // the block's (row << 32 | record), by row
    std::vector<quint32> m_rowOf, m_placeOf;   // the same apart: row and record
    ByteSink m_texts;                   // the block's text cells, as written
    qsizetype m_fixedRoom = 0;          // a line's most bytes but for its texts and dates
    qsizetype m_placedRoom = 0;         // the most a line's texts and dates take in this block
};

// The CSV into `out`; with `put`, handed on in chunks of about a MiB as they are made, so the
// whole text is never held twice. afterRecord runs after each record's line is in `out`.
void csvInto(PlayerTable &table, const ExportOptions &options, ByteSink &out, const CsvChunkSink &put)
{
    constexpr qsizetype kChunk = 1 << 20;
    const std::vector<int> fields = writtenFields(table, options);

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

    // The columns read straight from their arrays: the rows are the table's own, so no cell
    // needs the checks of the per-cell accessors.
    std::vector<ColumnData> columns, dateColumns;
    for (int f : fields) {
        columns.push_back(table.columnData(f));
        columns.back().type = table.field(f).type;
        if (columns.back().type == FieldType::DateTime)
            dateColumns.push_back(columns.back());
    }
    const SmallNumbers numbers;
    // A record a handler run by afterRecord changed is made afresh, alone, with texts of its
    // dates of its own.
    std::optional<DateTexts> singleDates;
    CsvBlock single(fields, columns, nullptr, numbers, 1);

    // The records go a block at a time, each made whole before its lines are written. (Making the
    // next block on a second core while this one is written was slower on two cores: the lines
    // then read every cell from the other core's cache.)
    const std::vector<int> records = table.records();
    DateTexts dates(table, options, dateColumns, table.rowCount());
    CsvBlock block(fields, columns, &dates, numbers, 0);
    // The blocks as few as the capacity allows and of one size: each costs a pass over every
    // column, whatever its size.
    const size_t capacity = block.capacity(), blocks = (records.size() + capacity - 1) / capacity;
    const size_t blockSize = blocks > 0 ? (records.size() + blocks - 1) / blocks : capacity;
    size_t blockFrom = 0, blockTo = 0;
    // Makes the block from record k current.
    const auto startBlock = [&](size_t k) {
        const std::span<const int> rows = std::span(records).subspan(k, std::min(records.size() - k, blockSize));
        blockFrom = k;
        blockTo = k + rows.size();
        block.make(rows);
    };

    SuspendedControls controls(table);
    table.first();
    while (!table.eof()) {
        const size_t k = size_t(table.recNo() - 1);
        const int row = table.rowAt(int(k));
        if (k < records.size() && records[k] == row) {
            if (k < blockFrom || k >= blockTo)
                startBlock(k);
            block.appendRecord(k - blockFrom, out);
        } else {
            if (!singleDates)
                singleDates.emplace(table, options, std::span<const ColumnData>(), 0);
            single.setDates(&*singleDates);
            single.make(std::span(&row, 1));
            single.appendRecord(0, out);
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
