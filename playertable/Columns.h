#pragma once

#include "Schema.h"

#include <QStringView>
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

    QStringView text(int row) const
    {
        const quint32 at = offsets[size_t(row)];
        return QStringView(chars.data() + at, qsizetype(offsets[size_t(row) + 1] - at));
    }

    // The column as the filter and the writers read it; valid until the column changes.
    ColumnData view() const;
};

} // namespace kestrel
