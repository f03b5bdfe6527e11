#include "HistoryStore.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace kestrel::history {

qint32 TextPool::intern(QStringView text)
{
    if (m_slots.size() < 2 * (m_offsets.size() + 1))
        rehash(std::max<size_t>(64, 4 * m_offsets.size()));
    const size_t mask = m_slots.size() - 1;
    for (size_t at = qHash(text) & mask;; at = (at + 1) & mask) {
        const qint32 id = m_slots[at];
        if (id < 0) {
            const qint32 added = qint32(m_offsets.size() - 1);
            m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + text.size());
            m_offsets.push_back(quint32(m_chars.size()));
            m_slots[at] = added;
            return added;
        }
        if (this->text(id) == text)
            return id;
    }
}

void TextPool::rehash(size_t wanted)
{
    size_t count = 64;
    while (count < wanted)
        count *= 2;
    m_slots.assign(count, -1);
    const size_t mask = count - 1;
    for (qint32 id = 0; id < size(); ++id) {
        size_t at = qHash(text(id)) & mask;
        while (m_slots[at] >= 0)
            at = (at + 1) & mask;
        m_slots[at] = id;
    }
}

HistoryStore::HistoryStore(const std::vector<int> &askedFields, bool keep)
    : keptIndex(size_t(kFieldCount), -1), keepTables(keep)
{
    std::vector<bool> wanted(size_t(kFieldCount), false);
    wanted[size_t(field::UID)] = wanted[size_t(field::Brithday)] = true;
    std::vector<bool> listed(size_t(kFieldCount), false);
    for (int f : askedFields) {
        if (f < 0 || f >= kFieldCount)
            throw TableError(QStringLiteral("No field number %1").arg(f).toStdString());
        wanted[size_t(f)] = true;
        if (f != field::UID && !listed[size_t(f)])
            asked.push_back(f);
        listed[size_t(f)] = true;
    }
    const auto &player = playerFields();
    for (int f = 0; f < kFieldCount; ++f) {
        if (!wanted[size_t(f)])
            continue;
        keptIndex[size_t(f)] = int(kept.size());
        kept.push_back(f);
        if (!keepTables)
            m_saveFields.push_back(player[size_t(f)]);
    }
    if (keepTables)
        m_saveFields.assign(player.begin(), player.end());
    pools.resize(kept.size());
}

HistoryStore::TakenSave HistoryStore::take(std::shared_ptr<const PlayerTable> table, const QDate &gameDate) const
{
    TakenSave taken;
    KeptSave &save = taken.save;
    taken.texts.resize(kept.size());
    save.gameDate = gameDate;
    save.rows = table->rowCount();
    table->buildColumns(kept);   // one pass over the save's blocks for all of them
    save.columns.resize(kept.size());
    const size_t n = size_t(save.rows);
    for (size_t k = 0; k < kept.size(); ++k) {
        const ColumnData from = table->columnData(kept[k]);
        KeptColumn &to = save.columns[k];
        to.values.assign(n, 0);
        for (size_t r = 0; r < n; ++r) {
            qint64 v = 0;
            bool null = from.nulls && from.nulls[r];
            if (!null) {
                switch (from.type) {
                case FieldType::Integer: v = from.ints[r]; break;
                case FieldType::Byte: v = from.bytes[r]; break;
                case FieldType::DateTime:
                    // A loaded date (a birthday of the years 1..9999) is a Julian day far inside 32 bits.
                    v = from.days[r];
                    null = v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max();
                    break;
                case FieldType::Text: v = taken.texts[k].intern(from.text(int(r))); break;
                }
            }
            if (null) {
                if (to.nulls.empty())
                    to.nulls.resize(n, 0);
                to.nulls[r] = 1;
                v = 0;
            }
            to.values[r] = qint32(v);
        }
    }
    if (keepTables)
        save.table = std::move(table);
    return taken;
}

void HistoryStore::addSave(TakenSave taken)
{
    KeptSave &save = taken.save;
    for (size_t k = 0; k < kept.size(); ++k) {
        const TextPool &own = taken.texts[k];
        if (own.size() == 0)
            continue;
        std::vector<qint32> id(size_t(own.size()));
        for (qint32 t = 0; t < own.size(); ++t)
            id[size_t(t)] = pools[k].intern(own.text(t));
        KeptColumn &c = save.columns[k];
        for (size_t r = 0; r < c.values.size(); ++r)
            if (!c.isNull(int(r)))
                c.values[r] = id[size_t(c.values[r])];
    }
    saves.push_back(std::move(save));
}

int HistoryStore::column(int playerField) const
{
    const int k = playerField >= 0 && playerField < kFieldCount ? keptIndex[size_t(playerField)] : -1;
    if (k < 0)
        throw TableError(QStringLiteral("The history does not keep the field %1")
                             .arg(playerField >= 0 && playerField < kFieldCount ? playerFields()[size_t(playerField)].name
                                                                                : QString::number(playerField))
                             .toStdString());
    return k;
}

FieldType HistoryStore::type(int keptColumn) const
{
    return playerFields()[size_t(kept[size_t(keptColumn)])].type;
}

FieldValue HistoryStore::value(int save, int row, int playerField) const
{
    const int k = column(playerField);
    const KeptColumn &c = saves.at(size_t(save)).columns[size_t(k)];
    if (row < 0 || size_t(row) >= c.values.size())
        throw TableError(QStringLiteral("No row %1 in save %2").arg(row).arg(save).toStdString());
    if (c.isNull(row))
        return {};
    const qint32 v = c.values[size_t(row)];
    switch (type(k)) {
    case FieldType::Integer:
    case FieldType::Byte: return qint64(v);
    case FieldType::DateTime: return QDate::fromJulianDay(v);
    case FieldType::Text: return pools[size_t(k)].text(v).toString();
    }
    return {};
}

ColumnData HistoryStore::integerColumn(int save, int playerField) const
{
    const KeptColumn &c = saves[size_t(save)].columns[size_t(column(playerField))];
    ColumnData d;
    d.type = FieldType::Integer;
    d.ints = c.values.data();
    d.nulls = c.nulls.empty() ? nullptr : c.nulls.data();
    return d;
}

std::vector<qint64> HistoryStore::days(int save, int playerField) const
{
    const KeptColumn &c = saves[size_t(save)].columns[size_t(column(playerField))];
    return std::vector<qint64>(c.values.begin(), c.values.end());
}

StoreColumns::StoreColumns(std::shared_ptr<const HistoryStore> store, int save,
                           std::shared_ptr<const std::vector<Appearance>> rows, std::vector<int> sourceOf)
    : m_store(std::move(store)), m_save(save), m_rows(std::move(rows)), m_sourceOf(std::move(sourceOf))
{
}

bool StoreColumns::mayHoldNull(int field) const
{
    const int k = m_sourceOf[size_t(field)];
    for (const KeptSave &s : m_store->saves) {
        if (k == kDateColumn ? !s.gameDate.isValid() : !s.columns[size_t(k)].nulls.empty())
            return true;
    }
    return false;
}

void StoreColumns::build(std::span<const int> fields, std::span<Column *const> columns, int rows) const
{
    const size_t n = size_t(std::max(rows, 0));
    for (size_t i = 0; i < fields.size(); ++i) {
        Column &c = *columns[i];
        const int k = m_sourceOf[size_t(fields[i])];
        const auto setNull = [&](size_t r) {
            if (c.nulls.empty())
                c.nulls.resize(n, 0);
            c.nulls[r] = 1;
            ++c.nullCount;
        };
        if (k == kDateColumn) {
            c.days.assign(n, 0);
            for (size_t r = 0; r < n; ++r) {
                const QDate date = m_store->saves[size_t(rowAt(r).save)].gameDate;
                if (date.isValid())
                    c.days[r] = date.toJulianDay();
                else
                    setNull(r);
            }
            continue;
        }
        const FieldType type = m_store->type(k);
        const TextPool &pool = m_store->pools[size_t(k)];
        switch (type) {
        case FieldType::Integer: c.ints.assign(n, 0); break;
        case FieldType::Byte: c.bytes.assign(n, 0); break;
        case FieldType::DateTime: c.days.assign(n, 0); break;
        case FieldType::Text: {
            // The texts' room at once: no pool grown (and copied) step by step.
            size_t units = 0;
            for (size_t r = 0; r < n; ++r) {
                const Appearance a = rowAt(r);
                const KeptColumn &from = m_store->saves[size_t(a.save)].columns[size_t(k)];
                if (!from.isNull(a.row))
                    units += std::min<size_t>(size_t(pool.text(from.values[size_t(a.row)]).size()), size_t(std::max(c.size, 0)));
            }
            c.chars.reserve(units);
            c.offsets.reserve(n + 1);
            break;
        }
        }
        for (size_t r = 0; r < n; ++r) {
            const Appearance a = rowAt(r);
            const KeptColumn &from = m_store->saves[size_t(a.save)].columns[size_t(k)];
            if (from.isNull(a.row)) {
                setNull(r);
                if (type == FieldType::Text)
                    c.appendText(QStringView());
                continue;
            }
            const qint32 v = from.values[size_t(a.row)];
            switch (type) {
            case FieldType::Integer: c.ints[r] = v; break;
            case FieldType::Byte: c.bytes[r] = qint8(v); break;
            case FieldType::DateTime: c.days[r] = v; break;
            case FieldType::Text: c.appendText(pool.text(v)); break;
            }
        }
    }
}

} // namespace kestrel::history
