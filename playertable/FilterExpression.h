#pragma once

#include "Schema.h"

#include <QDate>
#include <QString>
#include <QStringMatcher>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kestrel {

// The storage of one column as the filter reads it; only the pointer of the column's type is
// set. `nulls` is null when the column holds no null value.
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

using ColumnLookup = std::function<ColumnData(int field)>;

// A parsed filter expression of the player table: comparisons of a field with a literal, `like`
// with a '%' pattern, and/or/not and parentheses. Parsing throws FilterError with the character
// position (from 1) of the fault; evaluation cannot fail.
class FilterExpression
{
public:
    struct Node;

    // An empty or blank text gives an expression that keeps every row. Field names are looked up
    // in `fields` (the first overload: the 70 player fields); field numbers are their positions.
    static std::unique_ptr<FilterExpression> parse(const QString &text);
    static std::unique_ptr<FilterExpression> parse(const QString &text, std::span<const FieldDef> fields);
    ~FilterExpression();

    // Keeps the rows of `rows` (ascending row numbers) that pass, in their order. Works column
    // by column: an `and` narrows the set condition by condition.
    void narrow(std::vector<int> &rows, const ColumnLookup &columns) const;

private:
    FilterExpression();
    std::unique_ptr<Node> m_root;   // null: keeps every row
};

} // namespace kestrel
