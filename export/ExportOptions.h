#pragma once

#include "ExportError.h"
#include "playertable/PlayerTable.h"

#include <functional>
#include <vector>

namespace kestrel {

// What an export writes: which fields are shown (index = field position), whether a title
// line/row of field names comes first, and what to run after every record (the window lets
// pending paint events through there).
// The written columns: `order` when it is not empty (its field positions, in its order; `shown`
// is then not looked at), else the shown fields in field order.
struct ExportOptions
{
    std::vector<bool> shown;                 // size fieldCount(); a missing entry counts as hidden
    bool writeTitle = true;
    std::function<void()> afterRecord;
    bool bom = false;                        // CSV only: a UTF-8 byte-order mark first
    std::vector<int> order = {};             // field positions in the order to write; empty: `shown`
    bool isoDates = false;                   // CSV only: dates as yyyy-MM-dd instead of the short date format
};

// The field positions an export writes, column by column (see ExportOptions). Every writer takes
// its columns from here, once per export. Throws ExportError when `order` names a field the
// table does not have or names one field twice.
std::vector<int> writtenFields(const PlayerTable &table, const ExportOptions &options);

} // namespace kestrel
