/*
 * Holds a history's kept field values compactly and serves them back as player tables. take()
 * builds the kept columns of one loaded save, copies number and date fields into 32-bit vectors
 * and only hashes its texts. addSave() then numbers those texts in each field's TextPool, where
 * each distinct text is stored once, and packs every column as offsets from its smallest value in
 * 1, 2 or 4 bytes. value(), ints() and days() read a save's values by player field through
 * keptIndex. StoreColumns fills a history table's columns on first read, row by row through the
 * shared appearances.
 */
#include "HistoryStore.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kestrel::history {

quint32 TextPool::hash(QStringView text)
{
    // Eight bytes at a time, mixed by multiplication: names and clubs are short.
    const char *p = reinterpret_cast<const char *>(text.utf16());
    size_t n = size_t(text.size()) * sizeof(char16_t);
    // The byte count seeds the hash, so texts that differ only by trailing zero units, which the
    // zero-padded tail word would merge, still hash apart.
    quint64 h = 0x9E3779B97F4A7C15ull ^ n;
    const auto mix = [&h](quint64 w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        mix(w);
    }
    // The last 1 to 7 bytes go into a zeroed word, so nothing past the text is read.
    if (n > 0) {
        quint64 w = 0;
        std::memcpy(&w, p, n);
        mix(w);
    }
    // A final mix so that the low bits, the only ones the slot mask uses, also depend on the high
    // bits.
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 32;
    return quint32(h);
}

// Open addressing with linear probing, keyed by the caller's precomputed hash. The table is kept
// at least 2*(count+1) slots, so it is never more than half full and a probe always reaches an
// empty slot. For example, with 64 slots and 32 texts, 64 < 66 triggers rehash(132), which gives
// 256 slots.
qint32 TextPool::intern(QStringView text, quint32 hash)
{
    if (m_slots.size() < 2 * (m_hashes.size() + 1))
        rehash(4 * (m_hashes.size() + 1));
    const size_t mask = m_slots.size() - 1;
    const size_t bytes = size_t(text.size()) * sizeof(char16_t);
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot &slot = m_slots[at];
        if (slot.id < 0) {
            // Ids are dense and given in insertion order, so an id also indexes m_hashes and
            // m_offsets.
            const qint32 added = qint32(m_hashes.size());
            m_chars->insert(m_chars->end(), text.utf16(), text.utf16() + text.size());
            // Only the new text's end offset is pushed; the text runs from the previous end to
            // this one.
            m_offsets.push_back(quint32(m_chars->size()));
            m_hashes.push_back(hash);
            slot = Slot{hash, added};
            return added;
        }
        // The hash filters first; length and bytes then decide equality, since two texts can share
        // a hash.
        if (slot.hash == hash) {
            const QStringView held = this->text(slot.id);
            // An empty text may have no characters to point at.
            if (held.size() == text.size() && (bytes == 0 || std::memcmp(held.utf16(), text.utf16(), bytes) == 0))
                return slot.id;
        }
    }
}

// Presizing the slots to 2*(texts+1) lets the first `texts` interns go through without a rehash.
void TextPool::reserve(size_t texts, size_t units)
{
    m_chars->reserve(units);
    m_offsets.reserve(texts + 1);
    m_hashes.reserve(texts);
    if (m_slots.size() < 2 * (texts + 1))
        rehash(2 * (texts + 1));
}

// The size is a power of two of at least 64, which is what the `& mask` probing needs. Entries are
// reinserted from their stored hashes without comparing texts, because their ids are already
// distinct.
void TextPool::rehash(size_t wanted)
{
    size_t count = 64;
    while (count < wanted)
        count *= 2;
    m_slots.assign(count, Slot{});
    const size_t mask = count - 1;
    for (qint32 id = 0; id < size(); ++id) {
        const quint32 hash = m_hashes[size_t(id)];
        size_t at = hash & mask;
        while (m_slots[at].id >= 0)
            at = (at + 1) & mask;
        m_slots[at] = Slot{hash, id};
    }
}

// Rows flagged in `skip` stay out of the min/max and are stored as 0. For example, CA values
// 140..195 give base 140, range 55 and 1 byte per row. When every row is skipped, base is 0 and
// width is 1.
PackedValues::PackedValues(std::span<const qint32> values, const quint8 *skip) : m_size(values.size())
{
    qint64 low = 0, high = 0;
    bool any = false;
    for (size_t r = 0; r < values.size(); ++r) {
        if (skip && skip[r])
            continue;
        const qint64 v = values[r];
        low = any ? std::min(low, v) : v;
        high = any ? std::max(high, v) : v;
        any = true;
    }
    m_base = qint32(low);
    // The range is computed in 64 bits, so even the full qint32 span (up to 2^32-1) fits the
    // 4-byte width as an unsigned offset.
    const quint64 range = quint64(high - low);
    m_width = range <= 0xFF ? 1 : range <= 0xFFFF ? 2 : 4;
    m_bytes.resize(m_size * size_t(m_width));
    quint8 *out = m_bytes.data();
    for (size_t r = 0; r < values.size(); ++r) {
        const quint32 d = skip && skip[r] ? 0u : quint32(qint64(values[r]) - low);
        switch (m_width) {
        case 1: out[r] = quint8(d); break;
        case 2: {
            const quint16 v = quint16(d);
            std::memcpy(out + 2 * r, &v, 2);
            break;
        }
        default: std::memcpy(out + 4 * r, &d, 4); break;
        }
    }
}

std::vector<qint32> PackedValues::unpacked() const
{
    std::vector<qint32> out(m_size);
    for (size_t r = 0; r < m_size; ++r)
        out[r] = (*this)[r];
    return out;
}

// Values are compared decoded, so two packings of equal values with different bases or widths
// count as equal.
bool PackedValues::operator==(const PackedValues &other) const
{
    if (m_size != other.m_size)
        return false;
    for (size_t r = 0; r < m_size; ++r)
        if ((*this)[r] != other[r])
            return false;
    return true;
}

// UID and Brithday are always kept. `asked` lists each requested field once, in the order asked,
// without UID. `kept` holds every wanted field in player-field order, and keptIndex maps a field
// to its kept column or -1. Asking {CA, Name, CA, UID} gives asked {CA, Name} and kept UID,
// Brithday, Name and CA, sorted by field number.
HistoryStore::HistoryStore(const std::vector<int> &askedFields, bool keep)
    : keptIndex(size_t(kFieldCount), -1), keepTables(keep)
{
    std::vector<bool> wanted(size_t(kFieldCount), false);
    wanted[size_t(field::UID)] = wanted[size_t(field::Brithday)] = true;
    std::vector<bool> listed(size_t(kFieldCount), false);
    for (int f : askedFields) {
        // A field number outside 0..kFieldCount-1 throws before anything is kept.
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
    // There is one pool per kept column, but only text columns ever intern into theirs.
    pools.resize(kept.size());
}

// This is the const part of adding a save, so it needs no shared state. Its nulls vectors are left
// empty unless a row is null. Texts are only hashed here, and the table travels along in TakenSave
// so that addSave can read the texts again when it interns them.
HistoryStore::TakenSave HistoryStore::take(std::shared_ptr<const PlayerTable> table, const QDate &gameDate) const
{
    TakenSave taken;
    KeptSave &save = taken.save;
    taken.values.resize(kept.size());
    taken.hashes.resize(kept.size());
    taken.nulls.resize(kept.size());
    save.gameDate = gameDate;
    save.rows = table->rowCount();
    table->buildColumns(kept);   // one pass over the save's blocks for all of them (none left when let go)
    const size_t n = size_t(save.rows);
    for (size_t k = 0; k < kept.size(); ++k) {
        const ColumnData from = table->columnData(kept[k]);
        std::vector<quint8> &nulls = taken.nulls[k];
        const auto setNull = [&](size_t r) {
            if (nulls.empty())
                nulls.resize(n, 0);
            nulls[r] = 1;
        };
        if (from.type == FieldType::Text) {
            // Hashed here, on the loading thread; numbered in the store's pool when added.
            std::vector<quint32> &hashes = taken.hashes[k];
            hashes.assign(n, 0);
            for (size_t r = 0; r < n; ++r) {
                if (from.nulls && from.nulls[r])
                    setNull(r);
                else
                    hashes[r] = TextPool::hash(from.text(int(r)));
            }
            continue;
        }
        std::vector<qint32> &to = taken.values[k];
        to.assign(n, 0);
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
                    // A day number outside qint32 cannot be packed, so it is kept as null instead.
                    null = v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max();
                    break;
                case FieldType::Text: break;
                }
            }
            if (null) {
                setNull(r);
                v = 0;
            }
            to[r] = qint32(v);
        }
    }
    taken.table = std::move(table);
    return taken;
}

// This mutates the pools and `saves`, so saves join one at a time. It interns each text column
// with the hashes from take() and writes the text ids in place of the values. It then packs every
// column, with its nulls as the skip mask.
void HistoryStore::addSave(TakenSave taken)
{
    KeptSave &save = taken.save;
    save.columns.resize(kept.size());
    const size_t n = size_t(save.rows);
    for (size_t k = 0; k < kept.size(); ++k) {
        std::vector<qint32> &values = taken.values[k];
        const quint8 *nulls = taken.nulls[k].empty() ? nullptr : taken.nulls[k].data();
        if (type(int(k)) == FieldType::Text) {
            const ColumnData texts = taken.table->columnData(kept[k]);
            values.assign(n, 0);
            pools[k].internEach(
                n, [&texts](size_t r) { return texts.text(int(r)); }, taken.hashes[k].data(), nulls, values.data());
            // The scratch hashes and values are freed column by column, so that only the packed
            // form stays.
            taken.hashes[k] = {};
        }
        save.columns[k].values = PackedValues(values, nulls);
        save.columns[k].nulls = std::move(taken.nulls[k]);
        values = {};
    }
    if (keepTables)
        save.table = std::move(taken.table);
    // Without keepTables, this drops the store's reference to the save's table.
    taken.table.reset();
    saves.push_back(std::move(save));
}

// Maps a player field to its kept column, or throws a TableError that names the field (or its
// number when out of range).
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

// saves.at() bounds-checks the save, and the row is checked against the column's length. A null
// returns an empty value. Dates come back from their Julian day number, and texts are copied out
// of the column's pool.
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

// Decodes a whole kept column of one save into plain qint32 values.
std::vector<qint32> HistoryStore::ints(int save, int playerField) const
{
    return saves[size_t(save)].columns[size_t(column(playerField))].values.unpacked();
}

// The same decoding as ints(), widened to the qint64 day numbers a date column holds.
std::vector<qint64> HistoryStore::days(int save, int playerField) const
{
    const PackedValues &values = saves[size_t(save)].columns[size_t(column(playerField))].values;
    std::vector<qint64> out(values.size());
    for (size_t r = 0; r < out.size(); ++r)
        out[r] = values[r];
    return out;
}

// m_sourceOf maps each table field to a kept column or to kDateColumn. m_rows gives the save and
// row behind each table row.
StoreColumns::StoreColumns(std::shared_ptr<const HistoryStore> store, int save,
                           std::shared_ptr<const std::vector<Appearance>> rows, std::vector<int> sourceOf)
    : m_store(std::move(store)), m_save(save), m_rows(std::move(rows)), m_sourceOf(std::move(sourceOf))
{
}

// Answers for every save in the store, not only the rows of this table. A save's nulls vector is
// non-empty only when that save holds a null, because take() allocates it lazily.
bool StoreColumns::mayHoldNull(int field) const
{
    const int k = m_sourceOf[size_t(field)];
    for (const KeptSave &s : m_store->saves) {
        if (k == kDateColumn ? !s.gameDate.isValid() : !s.columns[size_t(k)].nulls.empty())
            return true;
    }
    return false;
}

// Fills each requested column for `rows` table rows, allocating its nulls only on the first null
// and counting them. The Date column comes from each row's save date.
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
        if (type == FieldType::Text) {
            // Each row's text placed in the pool, where it is kept once for all its rows.
            std::vector<quint64> spans(n, 0);
            for (size_t r = 0; r < n; ++r) {
                const Appearance a = rowAt(r);
                const KeptColumn &from = m_store->saves[size_t(a.save)].columns[size_t(k)];
                if (from.isNull(a.row))
                    setNull(r);
                else
                    spans[r] = pool.placeOf(from.values[size_t(a.row)]);
            }
            // Text columns point into the pool's shared characters with one span per row, instead
            // of copying each row's string.
            c.placeTexts(pool.sharedChars(), pool.charCount(), std::move(spans));
            continue;
        }
        switch (type) {
        case FieldType::Integer: c.ints.assign(n, 0); break;
        case FieldType::Byte: c.bytes.assign(n, 0); break;
        case FieldType::DateTime: c.days.assign(n, 0); break;
        case FieldType::Text: break;
        }
        for (size_t r = 0; r < n; ++r) {
            const Appearance a = rowAt(r);
            const KeptColumn &from = m_store->saves[size_t(a.save)].columns[size_t(k)];
            if (from.isNull(a.row)) {
                setNull(r);
                continue;
            }
            const qint32 v = from.values[size_t(a.row)];
            switch (type) {
            case FieldType::Integer: c.ints[r] = v; break;
            // Byte fields were stored widened to qint32 and are narrowed back to qint8 here.
            case FieldType::Byte: c.bytes[r] = qint8(v); break;
            case FieldType::DateTime: c.days[r] = v; break;
            case FieldType::Text: break;
            }
        }
    }
}

} // namespace kestrel::history
