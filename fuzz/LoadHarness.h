#pragma once

#include <QByteArray>
#include <QString>

namespace kestrel::fuzz {

// How a run of the load path ended: completely, or with the first expected error it raised.
enum class LoadOutcome { Complete, SaveError, RowError, TableError, ExportError };

struct LoadRun
{
    LoadOutcome outcome = LoadOutcome::Complete;
    QString message;          // the first expected error's message
    int rows = 0;             // rows in the table after the load
    int records = 0;          // records after the panel's default filter
    qsizetype csvSize = -1;   // -1: not written
    qsizetype biffSize = -1;
};

// The load path of `kestrel-cli players` over bytes in memory: the walk and the row assembly,
// the panel's default filter, the sort by PA descending, and both writers with every column
// shown; then one more sort, unfiltered, on a field and in a direction the input's hash picks.
// The completion steps run whatever the load left in the table, so a partial load still
// reaches the filter, the sorts and the writers.
//
// Only SaveError, RowError, TableError and ExportError are expected; anything else escapes.
// The load is loadPlayersFromBytes, the code the window and the CLI run after their file read.
// A broken invariant of the result (a kept block outside the buffer or over the one before it,
// a complete load without one row per player person or that kept the save's bytes, a record
// that fails the default filter, a sort out of order, a writer that skips records) aborts with
// a message, like a sanitizer finding.
LoadRun runLoadPath(const QByteArray &bytes);

const char *outcomeName(LoadOutcome outcome);

} // namespace kestrel::fuzz
