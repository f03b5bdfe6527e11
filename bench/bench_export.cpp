// The exports of the large save (100,000 players) against writing the same bytes with one
// write(): CSV of the window's default view and of all 70 columns, and xlsx of the default view
// in time and in peak memory beside the CSV export of the same rows.
//
//   build/bench/bench_export --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "LargeSave.h"
#include "export/Exporters.h"
#include "export/XlsxExport.h"
#include "playertable/LoadPath.h"
#include "playertable/PanelFilter.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestrel;

namespace {

using kestrel::bench::LargeSave;

// The loaded large save, filtered by the panel at start and sorted by PA descending: what the
// window shows after a load.
PlayerTable &loadedTable()
{
    static PlayerTable *table = [] {
        auto *t = new PlayerTable;
        SaveData data;
        RunLog log = kestrel::bench::quietLog();
        loadPlayers(LargeSave::get().path(), data, *t, log);
        t->setFilterText(defaultPanelExpression());
        t->setFiltered(true);
        t->setSortText(QStringLiteral("PA:D"));
        return t;
    }();
    return *table;
}

ExportOptions optionsFor(bool allColumns)
{
    ExportOptions options;
    options.shown.assign(kFieldCount, allColumns);
    if (!allColumns)
        for (int f : {field::Name, field::Nation, field::Age, field::Club, field::Position, field::CA, field::PA})
            options.shown[size_t(f)] = true;
    return options;
}

QByteArray outputPath(const char *name)
{
    return QFile::encodeName(LargeSave::get().tempPath(QString::fromLatin1(name)));
}

void writeOnce(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::close(fd) != 0)
        std::abort();
}

// The peak memory a piece of work adds to the process, in MiB: run in a forked child, whose
// high-water mark starts at what it shares with the parent at the fork.
double peakExtraMiB(const std::function<void()> &work)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        long pages = 0, resident = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(statm);
        }
        work();
        struct rusage usage;
        ::getrusage(RUSAGE_SELF, &usage);
        const double extra = (double(usage.ru_maxrss) * 1024 - double(resident) * double(::sysconf(_SC_PAGESIZE))) / (1 << 20);
        [[maybe_unused]] auto n = ::write(pipeFds[1], &extra, sizeof extra);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    double extra = -1;
    if (::read(pipeFds[0], &extra, sizeof extra) != sizeof extra)
        extra = -1;
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return extra;
}

// The yardstick: the export's bytes written to a file with one write().
void BM_OneWrite(benchmark::State &state)
{
    PlayerTable &table = loadedTable();
    const QByteArray bytes = csvBytes(table, optionsFor(state.range(0)));
    const QByteArray path = outputPath("once.csv");
    for (auto _ : state)
        writeOnce(path, bytes);
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["records"] = table.recordCount();
}
BENCHMARK(BM_OneWrite)->ArgName("all_columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same bytes written as an export replaces a file that exists: a temporary file beside the
// target, one write(), synced, renamed over the target.
void BM_OneWriteSynced(benchmark::State &state)
{
    PlayerTable &table = loadedTable();
    const QByteArray bytes = csvBytes(table, optionsFor(state.range(0)));
    const QByteArray path = outputPath("once-synced.csv");
    const QByteArray temp = path + ".part";
    writeOnce(path, bytes);
    for (auto _ : state) {
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0
            || ::close(fd) != 0 || ::rename(temp.constData(), path.constData()) != 0)
            std::abort();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["records"] = table.recordCount();
}
BENCHMARK(BM_OneWriteSynced)->ArgName("all_columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The CSV made from the table and written the same way.
void BM_Csv(benchmark::State &state)
{
    PlayerTable &table = loadedTable();
    const ExportOptions options = optionsFor(state.range(0));
    const QByteArray path = outputPath("export.csv");
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray bytes = csvBytes(table, options);
        writeOnce(path, bytes);
        size = bytes.size();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["records"] = table.recordCount();
}
BENCHMARK(BM_Csv)->ArgName("all_columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The CSV made and handed on in chunks that go nowhere: the writer's own work, without the
// file system (the one to profile: perf record -g ... --benchmark_filter=CsvMadeOnly). Its CPU
// time is the whole process's: the writer may make the next records on a second thread.
void BM_CsvMadeOnly(benchmark::State &state)
{
    PlayerTable &table = loadedTable();
    const ExportOptions options = optionsFor(state.range(0));
    qint64 size = 0;
    for (auto _ : state) {
        size = 0;
        writeCsv(table, options, [&](const char *, qsizetype n) { size += n; });
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["records"] = table.recordCount();
}
BENCHMARK(BM_CsvMadeOnly)->ArgName("all_columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// What the CSV cannot go below with the table's per-cell accessors: every shown cell read
// through them in row order, nothing formatted or written.
void BM_CellReadsOnly(benchmark::State &state)
{
    PlayerTable &table = loadedTable();
    const ExportOptions options = optionsFor(state.range(0));
    std::vector<int> rows = table.records();
    std::sort(rows.begin(), rows.end());
    for (auto _ : state) {
        qint64 sum = 0;
        for (int row : rows)
            for (int f = 0; f < table.fieldCount(); ++f) {
                if (!options.shown[size_t(f)] || table.isNull(row, f))
                    continue;
                switch (table.field(f).type) {
                case FieldType::Integer:
                case FieldType::Byte: sum += table.intValue(row, f); break;
                case FieldType::Text: sum += table.textView(row, f).size(); break;
                case FieldType::DateTime: sum += table.dateValue(row, f).toJulianDay(); break;
                }
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_CellReadsOnly)->ArgName("all_columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The files as the exports write them (a temporary file synced and renamed into place), and
// the peak memory each adds: xlsx beside CSV of the same rows.
template <void (*Export)(PlayerTable &, const QString &, const ExportOptions &)>
void exportFile(benchmark::State &state, const char *name)
{
    PlayerTable &table = loadedTable();
    const ExportOptions options = optionsFor(state.range(0));
    const QString path = LargeSave::get().tempPath(QString::fromLatin1(name));
    for (auto _ : state)
        Export(table, path, options);
    state.counters["records"] = table.recordCount();
    state.counters["file_MiB"] = double(QFile(path).size()) / (1 << 20);
    state.counters["peak_extra_MiB"] = peakExtraMiB([&] { Export(table, path, options); });
}

void BM_CsvFile(benchmark::State &state) { exportFile<&exportCsv>(state, "players.csv"); }
BENCHMARK(BM_CsvFile)->ArgName("all_columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The CSV written to a new name each time. The door writes a new file as it replaces one (a
// temporary file beside it, synced, renamed), so this too is set beside BM_OneWriteSynced; it
// shows what the file to replace adds to BM_CsvFile.
void BM_CsvNewFile(benchmark::State &state)
{
    PlayerTable &table = loadedTable();
    const ExportOptions options = optionsFor(state.range(0));
    const QString path = LargeSave::get().tempPath(QStringLiteral("new-players.csv"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
        exportCsv(table, path, options);
    }
    state.counters["records"] = table.recordCount();
}
BENCHMARK(BM_CsvNewFile)->ArgName("all_columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_XlsxFile(benchmark::State &state) { exportFile<&exportXlsx>(state, "players.xlsx"); }
BENCHMARK(BM_XlsxFile)->ArgName("all_columns")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
