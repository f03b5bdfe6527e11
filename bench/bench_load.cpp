// The row phase and the whole load of the large save against the plain file read, and the CSV
// export of the rows the panel's default expression keeps, sorted by PA descending.

#include "LargeSave.h"
#include "export/Exporters.h"
#include "playertable/LoadPath.h"
#include "playertable/PanelFilter.h"
#include "playertable/RowAssembly.h"
#include "savefile/SaveReader.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

using namespace kestrel;

namespace {

using kestrel::bench::LargeSave;
using kestrel::bench::quietLog;

// The loaded large save, filtered by the panel at start and sorted by PA descending.
struct LoadedTable
{
    SaveData data;
    PlayerTable table;

    static LoadedTable &get()
    {
        static LoadedTable *loaded = [] {
            auto *l = new LoadedTable;
            RunLog log = quietLog();
            loadPlayers(LargeSave::get().path(), l->data, l->table, log);
            l->table.setFilterText(defaultPanelExpression());
            l->table.setFiltered(true);
            l->table.setSortText(QStringLiteral("PA:D"));
            return l;
        }();
        return *loaded;
    }
};

ExportOptions startColumns()
{
    ExportOptions options;
    options.shown.assign(kFieldCount, false);
    for (int f : {field::Name, field::Nation, field::Age, field::Club, field::Position, field::CA, field::PA})
        options.shown[size_t(f)] = true;
    return options;
}

void BM_FileReadAll(benchmark::State &state) { kestrel::bench::readWholeFile(state, false); }
BENCHMARK(BM_FileReadAll)->Unit(benchmark::kMillisecond);

void BM_FileReadOneRequest(benchmark::State &state) { kestrel::bench::readWholeFile(state, true); }
BENCHMARK(BM_FileReadOneRequest)->Unit(benchmark::kMillisecond);

void BM_AssembleRows(benchmark::State &state)
{
    SaveData data;
    data.buffer = LargeSave::get().bytes();
    RunLog log = quietLog();
    walkBuffer(data, log);
    PlayerTable table;
    for (auto _ : state) {
        assembleRows(data, table, log);
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_AssembleRows)->Unit(benchmark::kMillisecond);

// Read + walk + rows, as a load from the window does it (completion excluded).
void BM_LoadPlayers(benchmark::State &state)
{
    const LargeSave &save = LargeSave::get();
    auto data = std::make_unique<SaveData>();
    PlayerTable table;
    for (auto _ : state) {
        RunLog log = quietLog();
        loadPlayers(save.path(), *data, table, log);
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_LoadPlayers)->Unit(benchmark::kMillisecond);

// The whole load as the window completes it: read, walk, rows, the panel's default filter
// applied and the records sorted by PA descending.
void BM_FullLoad(benchmark::State &state)
{
    const LargeSave &save = LargeSave::get();
    auto data = std::make_unique<SaveData>();
    PlayerTable table;
    for (auto _ : state) {
        RunLog log = quietLog();
        loadPlayers(save.path(), *data, table, log);
        table.setFilterText(defaultPanelExpression());
        table.setFiltered(true);
        table.setSortText(QStringLiteral("PA:D"));
        benchmark::DoNotOptimize(table.recordCount());
    }
    state.counters["records"] = table.recordCount();
}
BENCHMARK(BM_FullLoad)->Unit(benchmark::kMillisecond);

// The first click on the Name header after a load: no collation key exists yet. The grid has
// shown the Name column already (it is among the columns shown after a load).
void BM_FirstSortByNameCold(benchmark::State &state)
{
    const LargeSave &save = LargeSave::get();
    auto data = std::make_unique<SaveData>();
    PlayerTable table;
    for (auto _ : state) {
        state.PauseTiming();
        RunLog log = quietLog();
        loadPlayers(save.path(), *data, table, log);
        table.setFilterText(defaultPanelExpression());
        table.setFiltered(true);
        table.setSortText(QStringLiteral("PA:D"));
        benchmark::DoNotOptimize(table.recordCount());
        benchmark::DoNotOptimize(table.textView(table.rowAt(0), field::Name));
        state.ResumeTiming();
        table.setSortText(QStringLiteral("Name:A"));
        benchmark::DoNotOptimize(table.recordCount());
    }
    state.counters["records"] = table.recordCount();
}
BENCHMARK(BM_FirstSortByNameCold)->Unit(benchmark::kMillisecond);

void BM_CsvBytes(benchmark::State &state)
{
    LoadedTable &loaded = LoadedTable::get();
    const ExportOptions options = startColumns();
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray bytes = csvBytes(loaded.table, options);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["records"] = loaded.table.recordCount();
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_CsvBytes)->Unit(benchmark::kMillisecond);

void BM_ExportCsvFile(benchmark::State &state)
{
    LoadedTable &loaded = LoadedTable::get();
    const ExportOptions options = startColumns();
    const QString path = LargeSave::get().tempPath(QStringLiteral("alldata.csv"));
    for (auto _ : state)
        exportCsv(loaded.table, path, options);
    state.counters["records"] = loaded.table.recordCount();
}
BENCHMARK(BM_ExportCsvFile)->Unit(benchmark::kMillisecond);

// All 70 columns: the widest export the window can ask for.
void BM_CsvBytesAllColumns(benchmark::State &state)
{
    LoadedTable &loaded = LoadedTable::get();
    ExportOptions options;
    options.shown.assign(kFieldCount, true);
    for (auto _ : state) {
        const QByteArray bytes = csvBytes(loaded.table, options);
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["records"] = loaded.table.recordCount();
}
BENCHMARK(BM_CsvBytesAllColumns)->Unit(benchmark::kMillisecond);

} // namespace
