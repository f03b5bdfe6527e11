#pragma once

// The kept values of a history's saves: only the kept fields of every save, a 32-bit cell per
// row and field, each distinct text of a field stored once over all saves (a player's name and
// club come back save after save). Shared by the history and the tables made from it.
#include "History.h"

#include <QStringView>
#include <vector>

namespace kestrel::history {

// The texts of one field over all saves, each distinct text once, numbered from 0.
class TextPool
{
public:
    qint32 intern(QStringView text);
    QStringView text(qint32 id) const
    {
        const quint32 at = m_offsets[size_t(id)];
        return QStringView(m_chars.data() + at, qsizetype(m_offsets[size_t(id) + 1] - at));
    }
    int size() const { return int(m_offsets.size() - 1); }

private:
    void rehash(size_t wanted);

    std::vector<char16_t> m_chars;
    std::vector<quint32> m_offsets{0};
    std::vector<qint32> m_slots;   // open addressing: a text's id, or -1
};

// One kept field of one save: the integer or byte value, the Julian day of a date, or the text's
// id in the field's pool, per row.
struct KeptColumn
{
    std::vector<qint32> values;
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

    // A save's kept fields taken from its loaded table (its columns built for them together),
    // each text of a text field numbered in the save's own pool, and the table itself when the
    // tables are kept (else it goes here, with the save's bytes it holds). Reads only `kept` and
    // `keepTables`: saves may be taken on several threads at once.
    struct TakenSave
    {
        KeptSave save;
        std::vector<TextPool> texts;   // per kept field: the save's texts, by first row
    };
    TakenSave take(std::shared_ptr<const PlayerTable> table, const QDate &gameDate) const;
    // Appends a taken save, its texts numbered in the store's pools (in the save's row order, so
    // the numbers are those of the texts interned row by row, save after save). One thread at a time.
    void addSave(TakenSave taken);
    // Both at once.
    void addSave(std::shared_ptr<const PlayerTable> table, const QDate &gameDate) { addSave(take(std::move(table), gameDate)); }

    int column(int playerField) const;   // index in `kept`; throws TableError when not kept
    FieldType type(int keptColumn) const;
    FieldValue value(int save, int row, int playerField) const;
    // The schema of saveTable(): the 70 player fields, or the kept ones.
    const std::vector<FieldDef> &saveFields() const { return m_saveFields; }
    // A kept integer column of a save as the matching reads it (valid while the store lives).
    ColumnData integerColumn(int save, int playerField) const;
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
