#pragma once

#include "Columns.h"

#include <QCollatorSortKey>
#include <QLocale>
#include <QString>
#include <optional>
#include <vector>

namespace kestrel {

// One key of a sort: a field (its position) and the direction.
struct SortKey
{
    int field = -1;
    bool descending = false;
    bool operator==(const SortKey &) const = default;
};

// The order of a table's records: row numbers sorted by keys over the table's columns, stable
// (rows equal on every key keep the order they come in). Texts sort by the locale's collation;
// their ranks are kept until rowsChanged().
class RowOrder
{
public:
    explicit RowOrder(size_t fieldCount) : textRanks(fieldCount) {}

    // Orders `rows` (ascending row numbers: the load order) by the keys, the first key first:
    // one stable pass per key, the last key first.
    void sort(std::vector<int> &rows, const std::vector<SortKey> &keys, const std::vector<Column> &columns,
              int rowCount) const
    {
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            sortRowsBy(rows, columns, rowCount, key->field, key->descending);
    }

    // The rows are different: the text ranks go.
    void rowsChanged();

private:
    // The collation order of a text column's distinct texts, kept until the rows change (or the
    // locale does). Keys are made once per distinct text, and only for texts of rows that a sort
    // has needed: clubs and nations repeat a lot, and a filtered view sorts a part of the rows.
    struct TextOrder
    {
        std::vector<qint32> textOf;                   // row -> distinct text
        std::vector<QStringView> texts;               // distinct texts in first-seen order
        std::vector<std::optional<QCollatorSortKey>> keys;
        std::vector<qint32> rankOf;                   // distinct text -> rank; -1 not yet ranked
        std::vector<qint32> rowRanks;                 // scratch: rank per row of the sorted rows
    };
    mutable std::vector<TextOrder> textRanks;
    mutable QString ranksLocale;
    mutable bool hasRanks = false;

    const std::vector<qint32> &ranksOf(const std::vector<Column> &columns, int rowCount, int field,
                                       const std::vector<int> &rows) const;
    static void rank(TextOrder &o, const std::vector<int> &rows, const QLocale &locale);
    static int codePointCompare(QStringView a, QStringView b);
    void sortRowsBy(std::vector<int> &rows, const std::vector<Column> &columns, int rowCount, int field,
                    bool sortDescending) const;
};

} // namespace kestrel
