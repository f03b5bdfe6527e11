#pragma once

#include "playertable/FilterExpression.h"
#include "playertable/PlayerTable.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace kestrel::scouting {

// The table's filter with a free expression ANDed to the panel's. A blank free expression leaves
// the panel's text exactly as it is, so the window without a free filter filters as before.
QString combineFilters(const QString &panel, const QString &free);

// The outcome of checking a free expression with the table's own parser.
struct FilterCheck
{
    bool ok = true;
    int position = 0;       // character position of the fault, from 1; 0 when ok
    QString expected;       // what the parser wanted there ("a field name", "')'", ...), may be empty
    QString message;        // the parser's whole message
    FilterFault fault;      // the fault as data when not ok
};
FilterCheck checkFilter(const QString &expression);
// The same over the fields of another table (the progress table's `dCA`, `Club0`, ...).
FilterCheck checkFilter(const QString &expression, std::span<const FieldDef> fields);

// The window's words for a refused filter: "第 12 个字符：未知字段 Agee（相近：Age）". The free filter
// and the progress window both say it this way, the table's English message after it.
QString filterFaultText(const FilterFault &fault);

// The field names that start with the identifier ending at `cursor` (0-based) in `text`, and
// where that identifier starts; nothing when the cursor is not at the end of a word.
struct Completion
{
    int start = 0;
    QString prefix;
    QStringList fields;
};
Completion completeField(const QString &text, int cursor);

// Ready expressions to start from.
struct ExampleFilter
{
    QString title;
    QString expression;
};
const std::vector<ExampleFilter> &exampleFilters();

// Counts the rows that pass the panel's expression and a free expression, without changing the
// table (its filter, order, cursor and bound grid stay). The rows passing the panel are found
// once (taken from the table's records when it filters by exactly the panel's text); each free
// expression then narrows them column by column, reading the table's own columns. The table must
// not change while it lives.
class FilterCounter
{
public:
    FilterCounter(const PlayerTable &table, const QString &panelExpression);
    ~FilterCounter();
    FilterCounter(const FilterCounter &) = delete;
    FilterCounter &operator=(const FilterCounter &) = delete;

    int panelCount() const { return int(m_panelRows.size()); }
    // The number of rows passing both, or -1 when `free` does not parse (see checkFilter).
    int count(const QString &free);

private:
    const PlayerTable &m_table;
    std::vector<int> m_panelRows;
    std::vector<int> m_scratch;
};

} // namespace kestrel::scouting
