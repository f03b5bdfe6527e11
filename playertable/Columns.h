#pragma once

#include "Schema.h"

#include <QStringView>
#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace kestrel {

// The storage of one column as the filter, the writers and the progress table read it; only the
// pointer of the column's type is set. `nulls` is null when the column holds no null value.
//
// Texts come in one of two forms. Back to back: row r is chars[offsets[r]] .. chars[offsets[r + 1]]
// and `spans` is null. Placed: row r is chars + quint32(spans[r]), spans[r] >> 32 units long, into
// characters shared with their owner, and `offsets` is null. Read them through text(), textSize()
// or withSpans(); textStorage() tells one column's texts from another's. Column::view() never
// leaves `chars` null, even when every text is empty.
struct ColumnData
{
    FieldType type = FieldType::Integer;
    const qint32 *ints = nullptr;
    const qint8 *bytes = nullptr;
    const char16_t *chars = nullptr;
    const quint32 *offsets = nullptr;    // back to back
    const quint64 *spans = nullptr;      // placed: start | length << 32, into chars
    const qint64 *days = nullptr;        // dates as Julian day numbers
    const quint8 *nulls = nullptr;

    // (start | length << 32) of a back-to-back row's text, as a placed row holds it.
    static quint64 spanBetween(const quint32 *offsets, int row)
    {
        return quint64(offsets[row]) | quint64(offsets[row + 1] - offsets[row]) << 32;
    }

    quint64 textSpan(int row) const { return spans ? spans[row] : spanBetween(offsets, row); }
    qsizetype textSize(int row) const { return qsizetype(textSpan(row) >> 32); }
    QStringView text(int row) const
    {
        const quint64 span = textSpan(row);
        return QStringView(chars + quint32(span), qsizetype(span >> 32));
    }
    // What identifies the column's texts (null for a column of no texts): a cache of what was
    // worked out from them is kept by it.
    const void *textStorage() const { return spans ? static_cast<const void *>(spans) : offsets; }

    // Calls f(spanOf) with spanOf(row) giving the row's text as (start | length << 32) into
    // chars, chosen once for the column's form: a loop over the cells in f branches on no form.
    template <typename F>
    void withSpans(F &&f) const
    {
        if (spans)
            f([s = spans](int row) { return s[row]; });
        else
            f([o = offsets](int row) { return spanBetween(o, row); });
    }
};

// One column, stored by its type: integers and bytes in flat arrays, texts in one pool of UTF-16
// code units with an offset per row (text r is chars[offsets[r]] .. chars[offsets[r + 1]]),
// dates as Julian day numbers. Nulls are a byte per row, kept only once a null arrives.
//
// A text column may instead hold its texts placed (placeTexts): each row a (start, length) into
// characters owned elsewhere and shared, not copied (a store whose texts are each kept once).
// A column is in one form or the other: placed, `offsets` is empty and `chars` unused.
struct Column
{
    FieldType type = FieldType::Integer;
    int size = 0;
    std::vector<qint32> ints;
    std::vector<qint8> bytes;
    std::vector<char16_t> chars;
    std::vector<quint32> offsets{0};
    std::vector<qint64> days;
    std::vector<quint8> nulls;
    qsizetype nullCount = 0;
    // The placed form: row r is sharedChars.get() + quint32(spans[r]), spans[r] >> 32 units.
    std::vector<quint64> spans;
    std::shared_ptr<const char16_t> sharedChars;

    bool placed() const { return offsets.empty(); }

    void clear()
    {
        // The memory goes too: a large table should not stay allocated behind a smaller one.
        std::vector<qint32>().swap(ints);
        std::vector<qint8>().swap(bytes);
        std::vector<char16_t>().swap(chars);
        std::vector<quint32>{0}.swap(offsets);
        std::vector<qint64>().swap(days);
        std::vector<quint8>().swap(nulls);
        std::vector<quint64>().swap(spans);
        sharedChars.reset();
        nullCount = 0;
    }

    // Appends one row's text, cut to the field's size (the builders of a ColumnSource use it).
    // A placed column turns back to back first (ownTexts): its texts are copied once.
    void appendText(QStringView text)
    {
        if (Q_UNLIKELY(placed()))
            ownTexts();
        const auto n = std::min<size_t>(size_t(text.size()), size_t(std::max(size, 0)));
        chars.insert(chars.end(), text.utf16(), text.utf16() + n);
        offsets.push_back(quint32(chars.size()));
    }

    // (start | length << 32): one row's text placed in the shared characters.
    static quint64 span(quint32 start, quint32 length) { return quint64(start) | quint64(length) << 32; }

    // Makes the column, which holds no text yet, placed: row r's text is the `charCount`
    // characters at `chars` from quint32(spans[r]) for spans[r] >> 32 units, each length cut to
    // the field's size as appendText cuts (a null row's text must be empty: span 0). `chars`
    // keeps them alive (an aliasing pointer may keep its owner's whole store alive) and may be
    // null when every text is empty; an empty text may start at charCount, just past the end.
    // A span that reaches past charCount is a fault of the caller: std::out_of_range, and the
    // column is left as it was (std::logic_error for a column that holds texts already).
    void placeTexts(std::shared_ptr<const char16_t> chars, size_t charCount, std::vector<quint64> spans);

    // Makes a placed column back to back: its texts copied into `chars` (nothing for one that is
    // back to back already). Whoever appends rows to a built column calls it first. More than
    // 4 Gi UTF-16 units in all throws std::length_error, the column left placed.
    void ownTexts();

    QStringView text(int row) const
    {
        if (placed()) {
            const quint64 s = spans[size_t(row)];
            return QStringView(sharedChars.get() + quint32(s), qsizetype(s >> 32));
        }
        const quint32 at = offsets[size_t(row)];
        return QStringView(chars.data() + at, qsizetype(offsets[size_t(row) + 1] - at));
    }

    // The column as the filter and the writers read it; valid until the column changes.
    ColumnData view() const;
};

// How the filter reads a table's columns: the column itself, and whether it can hold a null
// at all (a `like '%'` asks only that, so a column that holds none is never read for it).
// A plain function of the field converts to it, with every column taken as maybe holding nulls.
struct ColumnLookup
{
    std::function<ColumnData(int field)> column;
    std::function<bool(int field)> canHoldNull;

    ColumnLookup(std::function<ColumnData(int field)> column, std::function<bool(int field)> canHoldNull)
        : column(std::move(column)), canHoldNull(std::move(canHoldNull))
    {
    }
    template <typename F>
        requires std::is_invocable_r_v<ColumnData, F, int>
    ColumnLookup(F column) : column(std::move(column))
    {
    }

    bool mayHoldNull(int field) const { return !canHoldNull || canHoldNull(field); }
};

// Works out the columns of rows whose values are built when a column is first read
// (PlayerTable::setLazyRows): the load keeps where each row's blocks lie, and only the columns
// that are filtered on, sorted by, shown or written are ever decoded.
class ColumnSource
{
public:
    virtual ~ColumnSource() = default;
    // Fills each of `columns` (empty; type and size set), the column of the field beside it in
    // `fields`, with the values of rows 0..rows-1: the integer, byte and date arrays sized to
    // `rows`, the texts appended in row order, and the null array with nullCount when a cell is
    // null. Columns asked for together are built together. Never throws for rows the source
    // accepted.
    virtual void build(std::span<const int> fields, std::span<Column *const> columns, int rows) const = 0;
    // The same as the last build: no column is asked for after it, so a source may let go of
    // what it holds as the build goes on.
    virtual void buildLast(std::span<const int> fields, std::span<Column *const> columns, int rows) const
    {
        build(fields, columns, rows);
    }
    // False when no row of the field is null, known without building the column.
    virtual bool mayHoldNull(int field) const = 0;
};

} // namespace kestrel
