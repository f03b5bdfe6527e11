#pragma once

#include "Schema.h"

#include <QStringView>
#include <algorithm>
#include <functional>
#include <span>
#include <type_traits>
#include <vector>

namespace kestrel {

// The storage of one column as the filter, the writers and the progress table read it; only the
// pointer of the column's type is set. `nulls` is null when the column holds no null value.
struct ColumnData
{
    FieldType type = FieldType::Integer;
    const qint32 *ints = nullptr;
    const qint8 *bytes = nullptr;
    const char16_t *chars = nullptr;     // texts: row r is chars[offsets[r]] .. chars[offsets[r + 1]]
    const quint32 *offsets = nullptr;
    const qint64 *days = nullptr;        // dates as Julian day numbers
    const quint8 *nulls = nullptr;

    QStringView text(int row) const
    {
        return QStringView(chars + offsets[row], qsizetype(offsets[row + 1] - offsets[row]));
    }
};

// One column, stored by its type: integers and bytes in flat arrays, texts in one pool of UTF-16
// code units with an offset per row (text r is chars[offsets[r]] .. chars[offsets[r + 1]]),
// dates as Julian day numbers. Nulls are a byte per row, kept only once a null arrives.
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

    void clear()
    {
        // The memory goes too: a large table should not stay allocated behind a smaller one.
        std::vector<qint32>().swap(ints);
        std::vector<qint8>().swap(bytes);
        std::vector<char16_t>().swap(chars);
        std::vector<quint32>{0}.swap(offsets);
        std::vector<qint64>().swap(days);
        std::vector<quint8>().swap(nulls);
        nullCount = 0;
    }

    // Appends one row's text, cut to the field's size (the builders of a ColumnSource use it).
    void appendText(QStringView text)
    {
        const auto n = std::min<size_t>(size_t(text.size()), size_t(std::max(size, 0)));
        chars.insert(chars.end(), text.utf16(), text.utf16() + n);
        offsets.push_back(quint32(chars.size()));
    }

    QStringView text(int row) const
    {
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
