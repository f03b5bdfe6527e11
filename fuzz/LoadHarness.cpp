#include "LoadHarness.h"

#include "export/Exporters.h"
#include "playertable/LoadPath.h"
#include "playertable/PanelFilter.h"
#include "playertable/PlayerTable.h"
#include "playertable/RowAssembly.h"
#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveError.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

namespace kestrel::fuzz {

namespace {

[[noreturn]] void broken(const char *what, int record)
{
    std::fprintf(stderr, "load path invariant broken: %s (record %d)\n", what, record);
    std::abort();
}

struct FirstError
{
    LoadRun &run;

    void note(LoadOutcome outcome, const QString &message)
    {
        if (run.outcome != LoadOutcome::Complete)
            return;
        if (message.isEmpty())
            broken("an error without a message", -1);
        run.outcome = outcome;
        run.message = message;
    }
};

// Every record passes the panel's start values (PA and CA 100..200, age 14..50); the sixteen
// rating conditions ask for at least 0, which every stored rating meets.
void checkDefaultFilter(const PlayerTable &table)
{
    const auto &records = table.records();
    for (int k = 0; k < int(records.size()); ++k) {
        const int row = records[k];
        for (int f : {field::PA, field::CA}) {
            if (table.isNull(row, f))
                broken("a record with a null CA or PA passed the filter", k);
            const qint32 v = table.intValue(row, f);
            if (v < 100 || v > 200)
                broken("a record outside CA/PA 100..200 passed the filter", k);
        }
        if (table.isNull(row, field::Age))
            broken("a record with a null age passed the filter", k);
        const qint32 age = table.intValue(row, field::Age);
        if (age < 14 || age > 50)
            broken("a record outside age 14..50 passed the filter", k);
    }
}

void checkSortedByPaDescending(const PlayerTable &table)
{
    const auto &records = table.records();
    for (int k = 1; k < int(records.size()); ++k) {
        const qint32 before = table.intValue(records[k - 1], field::PA);
        const qint32 here = table.intValue(records[k], field::PA);
        if (before < here)
            broken("records not in descending PA order", k);
        if (before == here && records[k - 1] > records[k])
            broken("equal PA not kept in append order", k);
    }
}

// Records in the order of one field: nulls first ascending and last descending, values in order
// (texts by the locale's collation), ties in append order.
void checkSortedBy(PlayerTable &table, int f, bool descending)
{
    const auto &records = table.records();
    const FieldType type = table.field(f).type;
    const QCollator collator{QLocale()};
    for (int k = 1; k < int(records.size()); ++k) {
        const int a = records[k - 1], b = records[k];
        const bool nullA = table.isNull(a, f), nullB = table.isNull(b, f);
        int order = 0;   // <0: a before b in ascending order
        if (nullA || nullB) {
            order = nullA == nullB ? 0 : (nullA ? -1 : 1);
        } else if (type == FieldType::Text) {
            order = collator.compare(table.textValue(a, f), table.textValue(b, f));
        } else if (type == FieldType::DateTime) {
            const qint64 da = table.dateValue(a, f).toJulianDay(), db = table.dateValue(b, f).toJulianDay();
            order = da < db ? -1 : (da > db ? 1 : 0);
        } else {
            const qint32 va = table.intValue(a, f), vb = table.intValue(b, f);
            order = va < vb ? -1 : (va > vb ? 1 : 0);
        }
        if (descending)
            order = -order;
        if (order > 0)
            broken("records out of the sort field's order", k);
        if (order == 0 && a > b)
            broken("equal sort keys not kept in append order", k);
    }
}

// The kept blocks lie inside the buffer in rising order, each after the one before it, and every
// person names a player, is a non-player, or (in a load that ended early) ended the rows; a
// complete load has one row per person whose player index names a player.
void checkKeptBlocks(const SaveData &data, const LoadRun &run, int rows)
{
    const qint64 size = data.buffer.size();
    const auto checkOffsets = [&](const std::vector<quint32> &offsets, qint64 blockSize, const char *what) {
        qint64 previous = -1;
        for (size_t i = 0; i < offsets.size(); ++i) {
            const qint64 at = offsets[i];
            if (at < previous + blockSize || at + blockSize > size)
                broken(what, int(i));
            previous = at;
        }
    };
    checkOffsets(data.personOffsets, kPersonBlockSize, "a person block outside the buffer or over the one before it");
    checkOffsets(data.playerOffsets, kPlayerBlockSize, "a player block outside the buffer or over the one before it");
    if (run.outcome != LoadOutcome::Complete)
        return;
    int named = 0;
    for (size_t i = 0; i < data.personCount(); ++i) {
        const PersonBlock person = data.person(i);
        const std::optional<PlayerBlock> player = data.playerOf(person);
        if (!player)
            broken("a complete load with a person whose player index names no player", int(i));
        named += person.playerIndex() != -1;
    }
    if (rows != named)
        broken("a complete load without one row per player person", rows);
}

// What the load leaves once it is over: after a complete load only the game date, the walk
// position and the club section's end; after an error everything read so far.
void checkReleased(const SaveData &data, const QByteArray &bytes, const LoadRun &run)
{
    if (run.outcome == LoadOutcome::Complete) {
        if (!data.buffer.isNull() || !data.personOffsets.empty() || !data.playerOffsets.empty()
            || !data.names.isEmpty() || !data.clubs.isEmpty() || !data.nations.isEmpty())
            broken("a complete load kept the save's bytes or lists", -1);
        return;
    }
    if (run.outcome == LoadOutcome::SaveError || run.outcome == LoadOutcome::RowError
        || run.outcome == LoadOutcome::TableError) {
        if (data.buffer.constData() != bytes.constData() || data.buffer.size() != bytes.size())
            broken("a load that ended early let its buffer go or copied it", -1);
        checkKeptBlocks(data, run, -1);
    }
}

} // namespace

const char *outcomeName(LoadOutcome outcome)
{
    switch (outcome) {
    case LoadOutcome::Complete: return "complete";
    case LoadOutcome::SaveError: return "SaveError";
    case LoadOutcome::RowError: return "RowError";
    case LoadOutcome::TableError: return "TableError";
    case LoadOutcome::ExportError: return "ExportError";
    }
    return "?";
}

LoadRun runLoadPath(const QByteArray &bytes)
{
    LoadRun run;
    FirstError first{run};
    SaveData data;
    PlayerTable table;
    RunLog log([] { return quint32(0); });

    LoadHooks hooks;
    // Half the inputs load as the command line does, naming the fields read (all of them: every
    // column is written below), so their columns are built at once and the save's bytes go.
    const bool fieldsNamed = qHash(bytes) & 0x200;
    if (fieldsNamed) {
        std::vector<int> all(static_cast<size_t>(kFieldCount), 0);
        std::iota(all.begin(), all.end(), 0);
        hooks.fieldsRead = all;
    }
    int checkedRows = -1;
    hooks.rowsBuilt = [&](const SaveData &built) {
        checkedRows = table.rowCount();
        checkKeptBlocks(built, run, checkedRows);
    };
    try {
        loadPlayersFromBytes(bytes, data, table, log, hooks);
        if (checkedRows < 0)
            broken("a complete load that did not report its rows built", -1);
        for (int f = 0; fieldsNamed && f < kFieldCount; ++f)
            if (!table.columnBuilt(f))
                broken("a load that named its fields left one of their columns unbuilt", f);
    } catch (const SaveError &e) {
        first.note(LoadOutcome::SaveError, e.message());
    } catch (const RowError &e) {
        first.note(LoadOutcome::RowError, e.message());
    } catch (const TableError &e) {
        first.note(LoadOutcome::TableError, e.message());
    }
    if (!table.isOpen())
        return run;
    run.rows = table.rowCount();
    checkReleased(data, bytes, run);

    try {
        table.setFilterText(defaultPanelExpression());
        table.setFiltered(true);
        checkDefaultFilter(table);
        table.setSortText(QStringLiteral("PA:D"));
        checkDefaultFilter(table);
        checkSortedByPaDescending(table);
        run.records = table.recordCount();
        if (run.records > run.rows)
            broken("more records than rows", run.records);
    } catch (const TableError &e) {
        first.note(LoadOutcome::TableError, e.message());
        return run;
    }

    ExportOptions options;
    options.shown.assign(size_t(table.fieldCount()), true);
    int afterRecordCalls = 0;
    options.afterRecord = [&afterRecordCalls] { ++afterRecordCalls; };
    try {
        run.csvSize = csvBytes(table, options).size();
        if (afterRecordCalls != run.records)
            broken("the CSV writer did not visit every record once", afterRecordCalls);
    } catch (const ExportError &e) {
        first.note(LoadOutcome::ExportError, e.message());
    }
    try {
        run.biffSize = biffBytes(table, options).size();
    } catch (const ExportError &e) {
        first.note(LoadOutcome::ExportError, e.message());
    }

    // One more sort, on a field and in a direction the input picks, over every row.
    const size_t h = qHash(bytes);
    const int f = int(h % size_t(table.fieldCount()));
    const bool descending = (h >> 8) & 1;
    try {
        table.setFiltered(false);
        table.setSortText(table.field(f).name + (descending ? QLatin1String(":D") : QLatin1String(":A")));
        if (table.recordCount() != run.rows)
            broken("an unfiltered table without every row as a record", table.recordCount());
        checkSortedBy(table, f, descending);
    } catch (const TableError &e) {
        first.note(LoadOutcome::TableError, e.message());
    }
    return run;
}

} // namespace kestrel::fuzz
