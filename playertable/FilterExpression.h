#pragma once

#include "Columns.h"
#include "Schema.h"

#include <QDate>
#include <QString>
#include <QStringMatcher>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kestrel {

// A parsed filter expression of the player table: comparisons of a field with a literal, `like`
// with a '%' pattern, `matches` with a name as typed (the name matcher, NameMatch.h), and/or/not
// and parentheses. Parsing throws FilterError with the character position (from 1) of the fault;
// evaluation cannot fail.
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
    // The fields whose columns narrow() reads (so a table can build them together first).
    std::vector<int> fieldsRead(const ColumnLookup &columns) const;

private:
    FilterExpression();
    std::unique_ptr<Node> m_root;   // null: keeps every row
};

} // namespace kestrel
