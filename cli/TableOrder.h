#pragma once

#include "playertable/PlayerTable.h"

#include <QByteArray>
#include <QString>
#include <span>
#include <vector>

namespace kestrel::cli {

// {field, descending}: the table's own sort key.
using SortKey = kestrel::SortKey;

// "PA:desc,Age:asc,Name": keys separated by commas, each a field name of `fields` (any case) with
// an optional direction :asc/:desc or :A/:D (any case); a key without one sorts ascending. Throws
// UsageError on a bad direction, an empty key or a field given twice, and on unknown fields:
// every one is named at once, each with its closest fields (`hint` says where they are listed).
std::vector<SortKey> parseSortKeys(const QString &text, std::span<const FieldDef> fields, const QString &hint);

// "Name,Age,PA" or "all": positions in `fields` in the order given. Throws UsageError on a list
// without a name, an empty name, unknown fields (all named at once, each with the closest) or a
// field given twice.
std::vector<int> parseColumns(const QString &text, std::span<const FieldDef> fields, const QString &hint);

// Field positions of `names` (any case) in `fields`; throws UsageError naming every unknown
// one at once with its closest fields: "WHAT: unknown field "Agee"; did you mean Age? (HINT)".
std::vector<int> resolveFields(const QStringList &names, std::span<const FieldDef> fields, const QString &what,
                               const QString &hint);

// Where the player fields are listed, as the messages say it.
QString playerFieldsHint();
// Where `fields` are listed, as the messages say it: the player fields' hint, for a table of the
// player fields and its own after them the player fields' hint and those; else the fields.
QString fieldsHint(std::span<const FieldDef> fields);

// The message of a refused --filter, written from the fault: the table's message, and for
// unknown fields the closest ones (found among the fields the filter was parsed over).
QString filterErrorMessage(const FilterError &error, const QString &hint);

} // namespace kestrel::cli
