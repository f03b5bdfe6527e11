/*
 * Turns the text of --sort and --columns into field positions, and builds the usage messages for
 * unknown fields and faulty filters. A sort list is split into names and directions, the names are
 * resolved case-insensitively against the command's field list, and a field named twice is
 * refused. resolveFields collects every unknown name before throwing, so a single message lists
 * them all, each with its closest fields. The hint builders end those messages by pointing to
 * where the fields are listed.
 */
#include "TableOrder.h"

#include "CliSupport.h"

#include <QSet>
#include <algorithm>
#include <numeric>

namespace kestrel::cli {

namespace {

// The keys' names (trimmed) and directions; names resolved by the caller.
std::vector<SortKey> splitSortKeys(const QString &text, QStringList &names)
{
    // names and keys grow together, so names[k] is always the text that keys[k] came from.
    std::vector<SortKey> keys;
    for (const QString &part : text.split(u',')) {
        QString name = part.trimmed();
        if (name.isEmpty())
            throw UsageError{QStringLiteral("--sort \"%1\": an empty sort key").arg(echoed(text))};
        SortKey key;
        // Only the last colon counts, so "PA:desc" splits into "PA" and "desc". A key with no
        // colon keeps SortKey's default direction.
        const qsizetype colon = name.lastIndexOf(u':');
        if (colon >= 0) {
            // The direction is case-insensitive, so "D", "desc" and "DESC" all mean descending.
            // "PA:" leaves an empty direction, which is refused.
            const QString dir = name.mid(colon + 1).trimmed().toLower();
            if (dir == u"desc" || dir == u"d")
                key.descending = true;
            else if (dir != u"asc" && dir != u"a")
                throw UsageError{QStringLiteral("--sort: unknown direction \"%1\" in \"%2\" (asc, desc, A or D)")
                                     .arg(echoed(name.mid(colon + 1).trimmed()), echoed(name))};
            name = name.left(colon).trimmed();
        }
        names << name;
        keys.push_back(key);
    }
    return keys;
}

struct Unknown
{
    QString name;
    QStringList closest;
};

// One unknown name gets a "did you mean" question. Several are listed one after another, each with
// its own suggestions, followed by a single hint.
QString unknownFieldsMessage(const QString &what, const std::vector<Unknown> &unknown, const QString &hint)
{
    if (unknown.size() == 1)
        return QStringLiteral("%1: unknown field \"%2\"; did you mean %3? (%4)")
            .arg(what, echoed(unknown[0].name), unknown[0].closest.join(QStringLiteral(", ")), hint);
    QStringList each;
    for (const Unknown &u : unknown)
        each << QStringLiteral("\"%1\" (did you mean %2?)").arg(echoed(u.name), u.closest.join(QStringLiteral(", ")));
    return QStringLiteral("%1: unknown fields %2; %3").arg(what, each.join(QStringLiteral(", ")), hint);
}

// A field sorts once: a key given again (in any case or direction) could never decide a tie the
// first one left, and every further key would cost each comparison of the sort.
void refuseRepeatedKeys(const std::vector<SortKey> &keys, const QStringList &names)
{
    // The fields are already resolved case-insensitively, so "pa,PA:desc" meets the same position
    // twice and is refused, with the second key named as typed.
    QSet<int> seen;
    for (size_t k = 0; k < keys.size(); ++k) {
        if (seen.contains(keys[k].field))
            throw UsageError{QStringLiteral("--sort: %1 is given twice (a field sorts once)").arg(echoed(names[qsizetype(k)]))};
        seen.insert(keys[k].field);
    }
}

// A linear, case-insensitive search that returns the first field whose name matches, or -1 if none
// does.
int fieldNamed(const QString &name, std::span<const FieldDef> fields)
{
    for (size_t f = 0; f < fields.size(); ++f)
        if (fields[f].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(f);
    return -1;
}

} // namespace

QString playerFieldsHint()
{
    return QStringLiteral("`kestrel-cli fields` lists all %1").arg(kFieldCount);
}

QString fieldsHint(std::span<const FieldDef> fields)
{
    // The test is the same as in resultColumns. When a player-based list has no extra fields, only
    // the player hint is returned.
    const bool playerBased = fields.size() >= size_t(kFieldCount) && fields[0].name == playerFields()[0].name;
    QStringList own;
    for (size_t i = playerBased ? size_t(kFieldCount) : 0; i < fields.size(); ++i)
        own << fields[i].name;
    if (playerBased)
        return own.isEmpty() ? playerFieldsHint()
                             : QStringLiteral("%1; also %2").arg(playerFieldsHint(), own.join(QStringLiteral(", ")));
    return QStringLiteral("the fields: %1").arg(own.join(QStringLiteral(", ")));
}

std::vector<int> resolveFields(const QStringList &names, std::span<const FieldDef> fields, const QString &what,
                               const QString &hint)
{
    std::vector<int> positions;
    std::vector<Unknown> unknown;
    QSet<QString> named;   // an unknown name given again is named once
    for (const QString &name : names) {
        const QString trimmed = name.trimmed();
        // An unknown name stores -1 in positions, but any unknown makes this throw, so callers
        // never receive a -1.
        const int f = fieldNamed(trimmed, fields);
        if (f < 0 && !named.contains(trimmed)) {
            named.insert(trimmed);
            unknown.push_back({trimmed, closestFieldNames(trimmed, fields)});
        }
        positions.push_back(f);
    }
    // All the names are checked first, so "Nmae,Agee" reports both unknown fields in one message.
    if (!unknown.empty())
        throw UsageError{unknownFieldsMessage(what, unknown, hint)};
    return positions;
}

std::vector<SortKey> parseSortKeys(const QString &text, std::span<const FieldDef> fields, const QString &hint)
{
    QStringList names;
    std::vector<SortKey> keys = splitSortKeys(text, names);
    const std::vector<int> positions = resolveFields(names, fields, QStringLiteral("--sort"), hint);
    // Positions line up with keys by index because both come from the same names list.
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k].field = positions[k];
    // Repeats are found by resolved position, so this can only run after resolution.
    refuseRepeatedKeys(keys, names);
    return keys;
}

QString filterErrorMessage(const FilterError &error, const QString &hint)
{
    const FilterFault &fault = error.fault();
    const QString prefix = QStringLiteral("--filter: ");
    // The table's message quotes what it found as written: a long token is shortened.
    QString message = error.message();
    QStringList quoted{fault.found, fault.field, fault.after};
    for (const FilterFault::UnknownName &u : fault.unknownFields)
        quoted << u.name;
    // Each quoted part longer than kEchoLimit is replaced everywhere in the message by its echoed
    // form.
    for (const QString &part : quoted)
        if (part.size() > kEchoLimit)
            message.replace(part, echoed(part));
    // Only an unknown-field fault with names gets suggestions; every other fault returns the
    // table's message unchanged.
    if (fault.reason != FilterFault::Reason::UnknownField || fault.unknownFields.empty())
        return prefix + message;
    const auto suggestion = [](const FilterFault::UnknownName &u) {
        return u.closest.join(QStringLiteral(", "));
    };
    if (fault.unknownFields.size() == 1)
        return prefix + message
               + QStringLiteral("; did you mean %1? (%2)").arg(suggestion(fault.unknownFields[0]), hint);
    // With several unknown fields, the message is rebuilt to show each name with its position and
    // its closest fields.
    QStringList each;
    for (const FilterFault::UnknownName &u : fault.unknownFields)
        each << QStringLiteral("\"%1\" at position %2 (did you mean %3?)").arg(echoed(u.name)).arg(u.position).arg(suggestion(u));
    return prefix + QStringLiteral("Filter expression: unknown fields %1; %2").arg(each.join(QStringLiteral(", ")), hint);
}

std::vector<int> parseColumns(const QString &text, std::span<const FieldDef> fields, const QString &hint)
{
    std::vector<int> columns;
    // "all" in any case gives every position in order; three fields give {0, 1, 2}.
    if (text.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        columns.resize(fields.size());
        std::iota(columns.begin(), columns.end(), 0);
        return columns;
    }
    const QStringList names = text.split(u',');
    // The all-empty test comes first, so " , " is reported as "no field given" while "Name,,Age"
    // is reported as an empty field name.
    if (std::all_of(names.begin(), names.end(), [](const QString &n) { return n.trimmed().isEmpty(); }))
        throw UsageError{QStringLiteral("--columns: no field given (name at least one, or all)")};
    if (std::any_of(names.begin(), names.end(), [](const QString &n) { return n.trimmed().isEmpty(); }))
        throw UsageError{QStringLiteral("--columns: an empty field name")};
    columns = resolveFields(names, fields, QStringLiteral("--columns"), hint);
    // Duplicates are found by resolved position, so "name,Name" is refused, and the message uses
    // the field's own spelling.
    std::vector<bool> seen(fields.size(), false);
    for (int field : columns) {
        if (seen[size_t(field)])
            throw UsageError{QStringLiteral("--columns: %1 is given twice").arg(fields[size_t(field)].name)};
        seen[size_t(field)] = true;
    }
    return columns;
}

} // namespace kestrel::cli
