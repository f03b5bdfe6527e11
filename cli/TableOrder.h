#pragma once

#include "playertable/PlayerTable.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace kestrel::cli {

// {field, descending}: the table's own sort key.
using SortKey = kestrel::SortKey;

// The position of the field a sort key names; throws UsageError when no field has that name.
using FieldResolver = std::function<int(const QString &name)>;

// "PA:desc,Age:asc,Name": keys separated by commas, each a field name (any case) with an
// optional direction :asc/:desc or :A/:D (any case); a key without one sorts ascending.
// Throws UsageError on a bad direction or an empty key, and on unknown fields: every one is
// named at once, each with its closest fields. The first form names the 70 player fields, the
// second those of `fields` (`hint` says where they are listed); the third resolves each name
// through `fieldOf`.
std::vector<SortKey> parseSortKeys(const QString &text);
std::vector<SortKey> parseSortKeys(const QString &text, std::span<const FieldDef> fields, const QString &hint);
std::vector<SortKey> parseSortKeys(const QString &text, const FieldResolver &fieldOf);

// Orders the table's records by the keys, the first key first; ties keep the order the rows
// were loaded in. The table sorts by all keys at once, in place: `table` itself is returned
// (`fields`, the fields to be written, is no longer needed and kept for callers).
std::unique_ptr<PlayerTable> sortTable(std::unique_ptr<PlayerTable> table, const std::vector<SortKey> &keys,
                                       const std::vector<int> &fields = {});

// "Name,Age,PA" or "all": field positions in the order given. Throws UsageError on an empty list,
// unknown fields (all named at once, each with the closest) or a field given twice. The first
// form names the 70 player fields; the second those of `fields`.
std::vector<int> parseColumns(const QString &text);
std::vector<int> parseColumns(const QString &text, std::span<const FieldDef> fields, const QString &hint);

// Field positions of `names` (any case) in `fields`; throws UsageError naming every unknown
// one at once with its closest fields: "WHAT: unknown field "Agee"; did you mean Age? (HINT)".
std::vector<int> resolveFields(const QStringList &names, std::span<const FieldDef> fields, const QString &what,
                               const QString &hint);

// Where the player fields are listed, as the messages say it.
QString playerFieldsHint();

// The message of a refused --filter, written from the fault: the table's message, and for
// unknown fields the closest ones (found among the fields the filter was parsed over).
QString filterErrorMessage(const FilterError &error, const QString &hint);

} // namespace kestrel::cli
