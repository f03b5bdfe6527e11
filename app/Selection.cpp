/*
 * Turns the grid's choice of rows into records of the window's table and into a copied table.
 * selectedRecords reads the selected rows from the grid's selection model and drops any row at or
 * past the table's record count. It returns them sorted, and only when at least two remain.
 * actedRecords falls back to the current row. selectionTable maps each record through rowAt and
 * hands the resulting rows to copyOfRows.
 */
#include "Selection.h"

#include "TestAndroidunt.h"

#include <QItemSelectionModel>
#include <algorithm>

namespace kestrel::additions {

std::vector<int> selectedRecords(TForm1 &form)
{
    std::vector<int> records;
    const int count = form.FDMemTable1.recordCount();
    for (const QModelIndex &index : form.Grid1->selectionModel()->selectedRows())
        if (index.row() < count)
            records.push_back(index.row());
    // One selected row is the current row, so it counts as no selection: rows {5} give an empty
    // result.
    if (records.size() < 2)
        return {};
    std::sort(records.begin(), records.end());
    return records;
}

std::vector<int> actedRecords(TForm1 &form)
{
    std::vector<int> records = selectedRecords(form);
    if (!records.empty())
        return records;
    const QModelIndex current = form.Grid1->currentIndex();
    // Without a valid grid index the table's 1-based recNo is used, so recNo 3 gives record 2;
    // recNo 0 gives -1, which the range check rejects.
    const int record = current.isValid() ? current.row() : form.FDMemTable1.recNo() - 1;
    if (record >= 0 && record < form.FDMemTable1.recordCount())
        return {record};
    return {};
}

std::unique_ptr<PlayerTable> copyOfRows(const PlayerTable &table, const std::vector<int> &rows)
{
    auto copy = std::make_unique<PlayerTable>(table.fields());
    copy->create();
    copy->reserve(int(rows.size()));
    PlayerTable::RowBuilder builder(*copy);
    for (int row : rows) {
        builder.copyFields(table, row, table.fieldCount());
        builder.commit();
    }
    return copy;
}

std::unique_ptr<PlayerTable> selectionTable(TForm1 &form)
{
    const std::vector<int> records = selectedRecords(form);
    if (records.empty())
        return nullptr;
    std::vector<int> rows;
    rows.reserve(records.size());
    for (int record : records)
        rows.push_back(form.FDMemTable1.rowAt(record));
    return copyOfRows(form.FDMemTable1, rows);
}

} // namespace kestrel::additions
