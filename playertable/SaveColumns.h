#pragma once

#include "Columns.h"
#include "savefile/SaveData.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QStringList>
#include <memory>
#include <vector>

namespace kestrel {

// The name behind one name id through an index table; false for an id or name-table index out
// of range.
inline bool nameAt(const QList<qint32> &indexTable, qint32 id, const TextList &names, QStringView &name)
{
    if (id < 0 || id >= indexTable.size())
        return false;
    const qint32 n = indexTable[id];
    if (n < 0 || n >= names.size())
        return false;
    name = names[n];
    return true;
}

// The name a person's row shows, into `text`: the common name when its id is not 65535 and it
// is not empty, else the first name, a space and the second name (each left out when its id
// has no name). Returns the length.
inline constexpr qsizetype kRowNameUnits = 2 * 256 + 1;
qsizetype rowName(PersonBlock person, const QList<qint32> &firstNameIndex, const QList<qint32> &commonNameIndex,
                  const QList<qint32> &secondNameIndex, const TextList &names, char16_t (&text)[kRowNameUnits]);

// Where one row's blocks lie in the save's bytes.
struct RowBlocks
{
    quint32 person;
    quint32 player;
};

// The columns of a loaded save, worked out from its blocks when each is first read. It keeps
// the save's bytes, the lists and the rows' block offsets (shared, not copied) for as long as a
// column is still to be built. The rows must be ones the row assembly accepted: a nation with
// a name, a birth year of 1..9999, personality and foot bytes below 128.
class SaveColumns : public ColumnSource
{
public:
    SaveColumns(const SaveData &data, std::vector<RowBlocks> rows);
    ~SaveColumns() override;

    void build(std::span<const int> fields, std::span<Column *const> columns, int rows) const override;
    // When the load read the save itself (the bytes are its own, not a caller's): the pages of
    // the bytes that no row still to be built reads go as the build goes on, so the columns grow
    // into the room the save's bytes leave.
    void buildLast(std::span<const int> fields, std::span<Column *const> columns, int rows) const override;
    // Only a birthday past the last date there is comes out null.
    bool mayHoldNull(int field) const override;

private:
    void buildRows(std::span<const int> fields, std::span<Column *const> columns, int rows, bool release) const;
    // Rows from..to-1 of one column whose arrays are sized for all n rows (texts appended).
    void fill(int field, Column &column, size_t from, size_t to, size_t n) const;

    QByteArray m_bytes;
    std::shared_ptr<void> m_storage;   // the memory behind m_bytes when the load read it itself
    TextList m_names;
    QList<qint32> m_firstNameIndex, m_commonNameIndex, m_secondNameIndex;
    TextList m_nations;
    TextList m_clubs;
    QDate m_gameDate;
    std::vector<RowBlocks> m_rows;
};

} // namespace kestrel
