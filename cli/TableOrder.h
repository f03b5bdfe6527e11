#pragma once

#include "playertable/PlayerTable.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace kestrel::cli {

struct SortKey
{
    int field = -1;
    bool descending = false;
};

// The position of the field a sort key names; throws UsageError when no field has that name.
using FieldResolver = std::function<int(const QString &name)>;

// "PA:desc,Age:asc,Name": keys separated by commas, each a field name (any case) with an
// optional direction :asc/:desc or :A/:D (any case); a key without one sorts ascending.
// Throws UsageError on an unknown field (naming the closest), a bad direction or an empty key.
// The first form names the 70 player fields; the second any schema's, through `fieldOf`.
std::vector<SortKey> parseSortKeys(const QString &text);
std::vector<SortKey> parseSortKeys(const QString &text, const FieldResolver &fieldOf);

// Orders the table's records by the keys, the first key first; ties keep the order the rows
// were loaded in. One key is the table's own sort, and `table` itself is returned. The table
// sorts by one key only and always from the load order, so sorting by the keys one after another
// would keep only the last key's order: for several keys the records that pass the filter are
// copied, with `fields` (those to be written) and UID, into a new unfiltered table in the
// combined order, and that table (of the same schema: any table, not only the player one) is
// returned (the old one is closed).
std::unique_ptr<PlayerTable> sortTable(std::unique_ptr<PlayerTable> table, const std::vector<SortKey> &keys,
                                       const std::vector<int> &fields);

// "Name,Age,PA" or "all": field positions in the order given. Throws UsageError on an empty list,
// an unknown field (naming the closest) or a field given twice.
std::vector<int> parseColumns(const QString &text);

} // namespace kestrel::cli
