/*
 * Checks one filter expression against a fixed eight-row table. A rejected expression must carry a
 * message and leave the filter empty. An accepted one must keep records in append order and never
 * yield more records than rows. Its compositions must also agree: parenthesised, and-ed or or-ed
 * with itself it selects the same rows, and negated it shares none with E. A broken rule prints
 * the expression and aborts, so a fuzzer records it as a crash.
 */
#include "FilterHarness.h"

#include "playertable/PlayerTable.h"
#include "playertable/Schema.h"

#include <QDate>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kestrel::fuzz {

namespace {

// Aborts rather than throwing, so no caller can swallow the failure.
[[noreturn]] void broken(const char *what, const QString &expression)
{
    std::fprintf(stderr, "filter invariant broken: %s\nexpression: %s\n", what,
                 expression.toUtf8().constData());
    std::abort();
}

// One row of the fixture; `k` varies every value so that each comparison splits the rows.
RowValues fixtureRow(int k)
{
    static const char *const names[] = {"Li Wei", "O'Neil", "100% Zhang", "", "张伟", "a_b", "Wang%",
                                        "''"};
    static const char *const clubs[] = {"None", "Shanghai", "北京国安", "it''s", "", "%", "Dalian", "x"};
    static const char *const nations[] = {"China", "Japan", "中国", "", "Korea", "'", "Iran", "N"};
    RowValues v;
    const auto &fields = playerFields();
    for (int f = 0; f < kFieldCount; ++f) {
        switch (fields[size_t(f)].type) {
        case FieldType::Integer:
            // Example: k = 2 and f = 0 give 74 % 250 - 20 = 54. Integers range over -20..229 and
            // bytes over -128..127, so comparisons against zero and negative values split the
            // rows.
            v[size_t(f)] = qint64((k * 37 + f * 11) % 250 - 20);
            break;
        case FieldType::Byte:
            v[size_t(f)] = qint64((k * 53 + f * 7) % 256 - 128);
            break;
        case FieldType::Text:
            v[size_t(f)] = QStringLiteral("t%1").arg(k * f);
            break;
        case FieldType::DateTime:
            // k runs 0..7, giving years 1980..2001, and k * 3 % 28 is at most 21, so every day
            // exists in its month.
            v[size_t(f)] = QDate(1980 + k * 3, 1 + k % 12, 1 + k * 3 % 28);
            break;
        }
    }
    // Row 6 holds the smallest 32-bit integer as an edge value for comparisons on UID.
    v[field::UID] = qint64(k == 6 ? -2147483647 - 1 : 1000 + k);
    // Each array has eight texts indexed by k: quotes, percent signs, underscores, empty text and
    // Chinese text.
    v[field::Name] = QString::fromUtf8(names[k]);
    v[field::Club] = QString::fromUtf8(clubs[k]);
    v[field::Nation] = QString::fromUtf8(nations[k]);
    // A few nulls: the filter must not treat them as zero or as an empty text.
    if (k == 3) {
        v[field::Age] = std::monostate{};
        v[field::Position] = std::monostate{};
        v[field::Brithday] = std::monostate{};
        v[field::FirstPosition] = std::monostate{};
    }
    if (k == 5)
        v[field::PA] = std::monostate{};
    return v;
}

PlayerTable &fixture()
{
    // Built once and never freed, and every call reuses it, which is why runFilter clears the
    // filter first.
    static PlayerTable *table = [] {
        auto *t = new PlayerTable;
        t->create();
        for (int k = 0; k < 8; ++k)
            t->appendRow(fixtureRow(k));
        return t;
    }();
    return *table;
}

// Sorted so that comparisons ignore the order in which records come.
std::vector<int> recordsOf(PlayerTable &table, const QString &expression)
{
    table.setFilterText(expression);
    table.setFiltered(true);
    std::vector<int> rows = table.records();
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

FilterRun runFilter(const QString &expression)
{
    FilterRun run;
    PlayerTable &table = fixture();
    // Clearing first gives the rejection check its meaning: after a rejected expression the filter
    // text must still be empty.
    table.setFiltered(false);
    table.setFilterText(QString());
    try {
        table.setFilterText(expression);
    } catch (const FilterError &e) {
        run.message = e.message();
        if (run.message.isEmpty())
            broken("FilterError without a message", expression);
        if (!table.filterText().isEmpty())
            broken("a rejected expression replaced the old filter", expression);
        return run;
    }
    run.parsed = true;
    table.setFiltered(true);
    run.records = table.recordCount();
    if (run.records > table.rowCount())
        broken("more records than rows", expression);
    const std::vector<int> &kept = table.records();
    if (!std::is_sorted(kept.begin(), kept.end()))
        broken("records out of append order without a sort", expression);

    // The compositions add a level of nesting; a text near the parser's depth limit may parse
    // while they do not. Counting every '(' and "not" over-estimates the depth, which is safe.
    const qsizetype nesting = expression.count(QLatin1Char('('))
        + expression.count(QLatin1String("not"), Qt::CaseInsensitive);
    if (expression.trimmed().isEmpty() || nesting > 200)
        return run;
    // A copy is needed because kept refers to the table's records, which each recordsOf call below
    // replaces.
    const std::vector<int> rows(kept.begin(), kept.end());
    const QString e = QLatin1Char('(') + expression + QLatin1Char(')');
    try {
        if (recordsOf(table, e) != rows)
            broken("(E) selects other rows than E", expression);
        if (recordsOf(table, e + QLatin1String(" and ") + e) != rows)
            broken("E and E selects other rows than E", expression);
        if (recordsOf(table, e + QLatin1String(" or ") + e) != rows)
            broken("E or E selects other rows than E", expression);
        // Only disjointness is checked, not that E and not (E) together cover every row.
        const std::vector<int> negated = recordsOf(table, QLatin1String("not ") + e);
        std::vector<int> both;
        std::set_intersection(rows.begin(), rows.end(), negated.begin(), negated.end(),
                              std::back_inserter(both));
        if (!both.empty())
            broken("a row passes both E and not (E)", expression);
    } catch (const FilterError &) {
        broken("E parses but a composition of it does not", expression);
    }
    return run;
}

} // namespace kestrel::fuzz
