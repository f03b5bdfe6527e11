#pragma once

// The kept values of a history's saves: only the kept fields of every save, a 32-bit cell per
// row and field, each distinct text of a field stored once over all saves (a player's name and
// club come back save after save). Shared by the history and the tables made from it.
#include "History.h"

#include <QStringView>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace kestrel::history {

// The texts of one field over all saves, each distinct text once, numbered from 0. Each text's
// hash is kept with it: a pool grows without hashing again, and a text of one pool is looked up in
// another by the hash it has.
class TextPool
{
public:
    TextPool() = default;
    TextPool(TextPool &&) = default;
    TextPool &operator=(TextPool &&) = default;
    TextPool(const TextPool &) = delete;   // the characters are shared with tables: never two pools on them
    TextPool &operator=(const TextPool &) = delete;
    static quint32 hash(QStringView text);
    qint32 intern(QStringView text) { return intern(text, hash(text)); }
    qint32 intern(QStringView text, quint32 hash);
    // intern(textOf(i), hashes[i]) into ids[i] for each i < n but the rows where `skip` is set
    // (when given; their id is left as it is), with the places of the rows a few ahead asked
    // for from memory while one is looked up: a pool of many texts is a read from memory a row.
    template <typename TextOf>
    void internEach(size_t n, const TextOf &textOf, const quint32 *hashes, const quint8 *skip, qint32 *ids);
    QStringView text(qint32 id) const
    {
        const quint32 at = m_offsets[size_t(id)];
        return QStringView(m_chars->data() + at, qsizetype(m_offsets[size_t(id) + 1] - at));
    }
    quint32 hashOf(qint32 id) const { return m_hashes[size_t(id)]; }
    int size() const { return int(m_hashes.size()); }
    // Room for `texts` texts of `units` UTF-16 units in all.
    void reserve(size_t texts, size_t units);
    // The texts' characters (text(id) lies in them at the same place), kept for as long as the
    // pointer is, whatever becomes of the pool: for tables that place their texts in them instead
    // of copying them. Valid while the pool takes no new text (a history's pools are complete
    // once it is made).
    std::shared_ptr<const char16_t> sharedChars() const { return {m_chars, m_chars->data()}; }
    size_t charCount() const { return m_chars->size(); }
    // Where text(id) lies in sharedChars(): its first unit and its size, as a placed text cell
    // (start | size << 32).
    quint64 placeOf(qint32 id) const
    {
        const quint32 at = m_offsets[size_t(id)];
        return quint64(at) | quint64(m_offsets[size_t(id) + 1] - at) << 32;
    }

private:
    void rehash(size_t wanted);

    // Shared with the tables that place their texts in it (sharedChars).
    std::shared_ptr<std::vector<char16_t>> m_chars = std::make_shared<std::vector<char16_t>>();
    std::vector<quint32> m_offsets{0};
    std::vector<quint32> m_hashes;
    struct Slot
    {
        quint32 hash = 0;
        qint32 id = -1;   // -1: empty
    };
    std::vector<Slot> m_slots;   // open addressing, the hash beside the id: a probe reads one place
};

template <typename TextOf>
void TextPool::internEach(size_t n, const TextOf &textOf, const quint32 *hashes, const quint8 *skip, qint32 *ids)
{
    if (m_slots.empty())
        rehash(0);
    // Two steps ahead: the slot of the row kAhead on, then the text the slot of the row kAhead / 2
    // on names (the text a look-up compares). A rehash meanwhile only makes a hint wrong.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < n; ++i) {
        const size_t mask = m_slots.size() - 1;
        if (i + kAhead < n)
            __builtin_prefetch(m_slots.data() + (hashes[i + kAhead] & mask));
        if (const size_t j = i + kAhead / 2; j < n) {
            const Slot &slot = m_slots[hashes[j] & mask];
            if (slot.id >= 0)
                __builtin_prefetch(m_chars->data() + m_offsets[size_t(slot.id)]);
        }
        if (skip && skip[i])
            continue;
        ids[i] = intern(textOf(i), hashes[i]);
    }
}

// The values of one kept column, each stored as its difference from the smallest in 1, 2 or 4
// bytes, as few as the column's range needs (CA, PA and Age take a byte a row, a club's number two).
class PackedValues
{
public:
    PackedValues() = default;
    // `values` with the rows where `skip` is set (when given) left out of the range: they read as
    // the smallest value.
    PackedValues(std::span<const qint32> values, const quint8 *skip);
    size_t size() const { return m_size; }
    int width() const { return m_width; }   // bytes a row
    qint32 operator[](size_t at) const
    {
        switch (m_width) {
        case 1: return m_base + qint32(m_bytes[at]);
        case 2: {
            quint16 v;
            std::memcpy(&v, m_bytes.data() + 2 * at, 2);
            return m_base + qint32(v);
        }
        default: {
            quint32 v;
            std::memcpy(&v, m_bytes.data() + 4 * at, 4);
            return qint32(quint32(m_base) + v);
        }
        }
    }
    std::vector<qint32> unpacked() const;
    bool operator==(const PackedValues &other) const;

private:
    std::vector<quint8> m_bytes;
    size_t m_size = 0;
    qint32 m_base = 0;
    int m_width = 4;
};

// One kept field of one save: the integer or byte value, the Julian day of a date, or the text's
// id in the field's pool, per row.
struct KeptColumn
{
    PackedValues values;
    std::vector<quint8> nulls;   // empty when no row is null
    bool isNull(int row) const { return !nulls.empty() && nulls[size_t(row)]; }
};

struct KeptSave
{
    QDate gameDate;
    int rows = 0;
    std::vector<KeptColumn> columns;           // per kept field
    std::shared_ptr<const PlayerTable> table;  // the save's own table, when the tables are kept
};

class HistoryStore
{
public:
    // `asked`: the player fields asked for, in their order; UID and Brithday are kept too.
    HistoryStore(const std::vector<int> &asked, bool keepTables);

    std::vector<int> asked;        // as asked, UID left out, each once
    std::vector<int> kept;         // every kept player field, in player-field order
    std::vector<int> keptIndex;    // per player field: its index in `kept`, or -1
    std::vector<TextPool> pools;   // per kept field (text fields only use theirs)
    std::vector<KeptSave> saves;
    bool keepTables = false;

    // A save's kept fields taken from its loaded table (its columns built for them together): the
    // numbers as they are, each row's text hashed (its text still read from the table), and the
    // table kept until the save is added (for good when the tables are kept; else it goes then,
    // with the save's bytes it holds). Reads only `kept`: saves may be taken on several threads at
    // once.
    struct TakenSave
    {
        KeptSave save;                              // its columns not filled yet
        std::shared_ptr<const PlayerTable> table;   // the loaded table, the texts read from it
        std::vector<std::vector<qint32>> values;    // per kept number field (texts: empty)
        std::vector<std::vector<quint32>> hashes;   // per kept text field: each row's TextPool::hash
        std::vector<std::vector<quint8>> nulls;     // per kept field; empty when no row is null
    };
    TakenSave take(std::shared_ptr<const PlayerTable> table, const QDate &gameDate) const;
    // Appends a taken save, its texts numbered in the store's pools row by row (so the numbers are
    // those of the texts interned row by row, save after save). One thread at a time.
    void addSave(TakenSave taken);
    // Both at once.
    void addSave(std::shared_ptr<const PlayerTable> table, const QDate &gameDate) { addSave(take(std::move(table), gameDate)); }

    int column(int playerField) const;   // index in `kept`; throws TableError when not kept
    FieldType type(int keptColumn) const;
    FieldValue value(int save, int row, int playerField) const;
    // The schema of saveTable(): the 70 player fields, or the kept ones.
    const std::vector<FieldDef> &saveFields() const { return m_saveFields; }
    // A kept integer column's values (null rows hold any value; the save's column's `nulls` says which).
    std::vector<qint32> ints(int save, int playerField) const;
    // A kept date column's days (null rows hold any value; `nulls` says which).
    std::vector<qint64> days(int save, int playerField) const;

private:
    std::vector<FieldDef> m_saveFields;
};

// Columns of a player table worked out from the store: row r is the kept row rows[r] (or row r of
// one save), field f the kept column sourceOf[f] (kDateColumn: the save's game date). Used for the
// saves' own tables when they are let go, and for the history table.
inline constexpr int kDateColumn = -1;
class StoreColumns : public ColumnSource
{
public:
    StoreColumns(std::shared_ptr<const HistoryStore> store, int save,
                 std::shared_ptr<const std::vector<Appearance>> rows, std::vector<int> sourceOf);
    void build(std::span<const int> fields, std::span<Column *const> columns, int rows) const override;
    bool mayHoldNull(int field) const override;

private:
    Appearance rowAt(size_t r) const { return m_save >= 0 ? Appearance{m_save, int(r)} : (*m_rows)[r]; }

    std::shared_ptr<const HistoryStore> m_store;
    int m_save;
    std::shared_ptr<const std::vector<Appearance>> m_rows;
    std::vector<int> m_sourceOf;
};

} // namespace kestrel::history
