#pragma once

#include "playertable/PlayerTable.h"

#include <memory>
#include <vector>

class TForm1;

// Several rows of the grid chosen with Ctrl- or Shift-click. Copy, "加入对比" and the context
// menu's exports act on them; one selected row is the current row and changes nothing.
namespace kestrel::additions {

// The records (0-based, in the grid's order) of the selected rows when more than one row is
// selected; empty otherwise.
std::vector<int> selectedRecords(TForm1 &form);

// The records copy and "加入对比" act on: the selected rows, or else the current row (empty
// when there is none).
std::vector<int> actedRecords(TForm1 &form);

// A table of the window's fields holding the selected rows in the grid's order, for an export
// of the selection; null when fewer than two rows are selected.
std::unique_ptr<PlayerTable> selectionTable(TForm1 &form);

// A table with the fields of `table` holding its rows `rows` (row numbers), in that order.
std::unique_ptr<PlayerTable> copyOfRows(const PlayerTable &table, const std::vector<int> &rows);

} // namespace kestrel::additions
