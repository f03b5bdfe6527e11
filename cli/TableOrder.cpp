#include "TableOrder.h"

#include "CliSupport.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>

namespace kestrel::cli {

std::vector<SortKey> parseSortKeys(const QString &text)
{
    return parseSortKeys(text, [](const QString &name) { return resolveField(name, QStringLiteral("--sort")); });
}

std::vector<SortKey> parseSortKeys(const QString &text, const FieldResolver &fieldOf)
{
    std::vector<SortKey> keys;
    QStringList unknown;   // every unknown field is named at once
    for (const QString &part : text.split(u',')) {
        QString name = part.trimmed();
        if (name.isEmpty())
            throw UsageError{QStringLiteral("--sort \"%1\": an empty sort key").arg(text)};
        SortKey key;
        const qsizetype colon = name.lastIndexOf(u':');
        if (colon >= 0) {
            const QString dir = name.mid(colon + 1).trimmed().toLower();
            if (dir == u"desc" || dir == u"d")
                key.descending = true;
            else if (dir != u"asc" && dir != u"a")
                throw UsageError{QStringLiteral("--sort: unknown direction \"%1\" in \"%2\" (asc, desc, A or D)")
                                     .arg(name.mid(colon + 1).trimmed(), name)};
            name = name.left(colon).trimmed();
        }
        try {
            key.field = fieldOf(name);
        } catch (const UsageError &e) {
            unknown << e.message;
            continue;
        }
        keys.push_back(key);
    }
    if (!unknown.isEmpty())
        throw UsageError{unknown.join(QStringLiteral("; "))};
    return keys;
}

namespace {

// Rank of every row under one field, ascending, as the table's sort sees values: equal ranks
// for values the sort cannot tell apart (nulls first, texts by collation).
std::vector<qint32> ranksOf(PlayerTable &table, int field)
{
    table.setSortText(table.field(field).name + QStringLiteral(":A"));
    const std::vector<int> &order = table.records();
    std::vector<qint32> ranks(size_t(table.rowCount()), 0);
    const FieldType type = table.field(field).type;
    QCollator collator{QLocale()};
    qint32 rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const int row = order[i];
        if (i > 0) {
            const int prev = order[i - 1];
            bool same = table.isNull(prev, field) == table.isNull(row, field);
            if (same && !table.isNull(row, field)) {
                switch (type) {
                case FieldType::Integer:
                case FieldType::Byte:
                    same = table.intValue(prev, field) == table.intValue(row, field);
                    break;
                case FieldType::DateTime:
                    same = table.dateValue(prev, field) == table.dateValue(row, field);
                    break;
                case FieldType::Text: {
                    const QStringView a = table.textView(prev, field), b = table.textView(row, field);
                    same = a == b || collator.compare(a, b) == 0;
                    break;
                }
                }
            }
            if (!same)
                ++rank;
        }
        ranks[size_t(row)] = rank;
    }
    return ranks;
}

// Copies `fields` of `row` into the row being built; the other cells stay empty.
void copyRow(PlayerTable::RowBuilder &to, const PlayerTable &table, int row, const std::vector<int> &fields)
{
    for (int f : fields) {
        if (table.isNull(row, f))
            continue;
        switch (table.field(f).type) {
        case FieldType::Integer:
        case FieldType::Byte:
            to.setInt(f, table.intValue(row, f));
            break;
        case FieldType::Text:
            to.setText(f, table.textView(row, f));
            break;
        case FieldType::DateTime:
            to.setDate(f, table.dateValue(row, f));
            break;
        }
    }
    to.commit();
}

} // namespace

std::unique_ptr<PlayerTable> sortTable(std::unique_ptr<PlayerTable> table, const std::vector<SortKey> &keys,
                                       const std::vector<int> &fields)
{
    if (keys.size() == 1) {
        table->setSortText(table->field(keys[0].field).name + (keys[0].descending ? QStringLiteral(":D") : QStringLiteral(":A")));
        return table;
    }
    const bool filtered = table->filtered();
    table->setFiltered(false);
    std::vector<std::vector<qint32>> ranks;
    for (const SortKey &key : keys)
        ranks.push_back(ranksOf(*table, key.field));
    // The rows that pass the filter, in load order, then in the combined order.
    table->setSortText(QString());
    table->setFiltered(filtered);
    std::vector<int> order = table->records();
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            const qint32 ra = ranks[k][size_t(a)], rb = ranks[k][size_t(b)];
            if (ra != rb)
                return keys[k].descending ? ra > rb : ra < rb;
        }
        return false;
    });

    // Only the fields to write (and the required UID) are copied: the filter has been applied.
    std::vector<int> copied = fields;
    if (std::find(copied.begin(), copied.end(), int(field::UID)) == copied.end())
        copied.push_back(field::UID);
    auto sorted = std::make_unique<PlayerTable>(table->fields());
    sorted->create();
    sorted->reserve(int(order.size()));
    PlayerTable::RowBuilder builder(*sorted);
    for (int row : order)
        copyRow(builder, *table, row, copied);
    table->close();
    return sorted;
}

std::vector<int> parseColumns(const QString &text)
{
    std::vector<int> columns;
    if (text.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
        columns.resize(kFieldCount);
        std::iota(columns.begin(), columns.end(), 0);
        return columns;
    }
    std::vector<bool> seen(kFieldCount, false);
    QStringList unknown;   // every unknown field is named at once
    for (const QString &part : text.split(u',')) {
        if (part.trimmed().isEmpty())
            continue;
        int field = -1;
        try {
            field = resolveField(part, QStringLiteral("--columns"));
        } catch (const UsageError &e) {
            unknown << e.message;
            continue;
        }
        if (seen[size_t(field)])
            throw UsageError{QStringLiteral("--columns: %1 is given twice").arg(playerFields()[size_t(field)].name)};
        seen[size_t(field)] = true;
        columns.push_back(field);
    }
    if (!unknown.isEmpty())
        throw UsageError{unknown.join(QStringLiteral("; "))};
    if (columns.empty())
        throw UsageError{QStringLiteral("--columns: no field given (name at least one, or all)")};
    return columns;
}

} // namespace kestrel::cli
