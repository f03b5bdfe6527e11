#pragma once

#include "Command.h"

#include <optional>
#include <vector>

// What `players` takes from the kept files (keep/): --view NAME, a saved view of the window
// (its columns, sort and free filter; an explicit --columns, --sort or --filter wins), and
// --shortlist FILE, a shortlist file (only the players it lists).
namespace kestrel::cli {

Option viewOption();
Option shortlistOption();

// The settings of --view and --shortlist, read and checked before the load (throws UsageError:
// an unknown view names the saved ones; a damaged views file is reported and set aside first).
struct KeptOptions
{
    std::optional<std::vector<int>> columns;   // the view's, unless --columns is given
    std::optional<std::vector<SortKey>> sort;   // the view's, unless --sort is given
    std::optional<QString> filter;              // the view's, unless --filter is given
    std::optional<QString> shortlist;           // the filter that keeps the listed players

    static KeptOptions read(const Invocation &invocation);
    // Puts the view's columns and sort into `invocation`; the filter to apply: the view's or
    // --filter, ANDed with the shortlist's.
    QString apply(Invocation &invocation) const;
    // What apply() puts into `invocation` and returns, leaving it as it is: the columns, the sort
    // and the filter in force.
    std::vector<int> columnsFor(const Invocation &invocation) const;
    std::vector<SortKey> sortFor(const Invocation &invocation) const;
    QString filterFor(const Invocation &invocation) const;
};

} // namespace kestrel::cli
