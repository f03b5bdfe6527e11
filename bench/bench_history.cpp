// The history of ten saves of one career (the large save and nine seasons after it) against one
// load: time, and peak memory, each measured in a fresh process of this executable so that
// nothing else the benchmarks hold is counted.
//
//   build/bench/bench_history                      time and memory, with the ratios
//   build/bench/bench_history --peak WHAT[@N] SAVE...  one measurement (internal), N saves loading
//       at once (1 when not given): WHAT is load (the last save, its default history columns
//       built: "one load", the measure of the ratios), load-released (the same through the
//       early-release path the history takes, for comparison), history (the saves let go as they
//       are kept, with returnFreedMemoryPromptly as kestrel-cli does), history-kept (the saves'
//       tables kept), history-table (history, then every column of the history table built, as
//       its export builds them) or history-summary (history, then the summary table built)
//
// With the career window's room (historyview/) in the tree, also what that window does to show
// one player's chart over the ten saves and its 进步榜, over this career and over ten seasons of
// the demo career (/tmp/kestrel-bench-history-demo).
//
// The ten saves are written once into /tmp/kestrel-bench-history and reused while the first one
// is still the large save savegen writes.

#include "LargeSave.h"
#include "Progress.h"
#include "history/History.h"
#ifdef KESTREL_BENCH_CAREER_WINDOW
#include "historyview/CareerData.h"
#endif
#include "progress/ProgressTable.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstring>

using namespace kestrel;

namespace {

constexpr int kSeasons = 10;

// The fields a history keeps by default, as one load would build them for it.
std::vector<int> keptFields()
{
    std::vector<int> f{field::UID, field::Brithday};
    for (int k : history::defaultFields())
        f.push_back(k);
    return f;
}

struct Career
{
    QStringList paths;   // in date order

    static const Career &get()
    {
        static const Career career = [] {
            const QDir dir(QStringLiteral("/tmp/kestrel-bench-history"));
            Career c;
            for (int s = 0; s < kSeasons; ++s)
                c.paths << dir.filePath(QStringLiteral("season-%1.sav").arg(s));
            const QString complete = dir.filePath(QStringLiteral("complete"));
            const bench::LargeSave &large = bench::LargeSave::get();
            QFile first(c.paths.front());
            if (QFile::exists(complete) && first.open(QIODevice::ReadOnly) && first.readAll() == large.bytes())
                return c;
            QDir().mkpath(dir.path());
            QFile::remove(complete);
            savegen::SaveRecipe recipe = savegen::recipeFromBytes(large.bytes());
            for (int s = 0; s < kSeasons; ++s) {
                if (s > 0)
                    recipe = savegen::progressRecipe(recipe, 1, quint32(s));
                if (!savegen::writeFile(c.paths[s], s == 0 ? large.bytes() : savegen::writeSave(recipe)))
                    std::abort();
            }
            if (!savegen::writeFile(complete, QByteArray("ten seasons\n")))
                std::abort();
            return c;
        }();
        return career;
    }
};

// Arg columns: 0 the load alone; 1 then the history's default fields built ("one load", the
// measure of the ratios); 2 those fields through the early-release path (LoadHooks::fieldsRead),
// as each load of a history that lets its saves go.
void BM_LoadOneSave(benchmark::State &state)
{
    const Career &career = Career::get();
    const std::vector<int> fields = keptFields();
    for (auto _ : state) {
        progress::LoadedSave save =
            state.range(0) == 2 ? progress::loadSave(career.paths.back(), MessageLanguage::English, nullptr, fields)
                                : progress::loadSave(career.paths.back());
        if (state.range(0) == 1)
            save.table->buildColumns(fields);
        benchmark::DoNotOptimize(save.table->rowCount());
        state.counters["players"] = save.table->rowCount();
    }
}
BENCHMARK(BM_LoadOneSave)->ArgName("columns")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Arg loads: how many saves load at once (1: one after the other, as before they could); files:
// how many of them may hold their file's bytes at once (0: all; kestrel-cli: 2 loads, 1 file).
void BM_HistoryOfTenSaves(benchmark::State &state)
{
    const Career &career = Career::get();
    history::HistoryOptions options;
    options.releaseSaves = state.range(0) != 0;
    options.parallelLoads = int(state.range(1));
    options.filesAtOnce = int(state.range(2));
    for (auto _ : state) {
        const history::History h = history::loadHistory(career.paths, options);
        benchmark::DoNotOptimize(h.playerCount());
        state.counters["players"] = h.playerCount();
        qint64 rows = 0;
        for (const history::HistorySave &s : h.saves)
            rows += s.players;
        state.counters["rows"] = double(rows);
    }
}
BENCHMARK(BM_HistoryOfTenSaves)
    ->ArgNames({"release", "loads", "files"})
    ->Args({1, 1, 0})
    ->Args({1, 2, 0})
    ->Args({1, 2, 1})
    ->Args({0, 1, 0})
    ->Args({0, 2, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The summary and every column of the history table, over a history already made.
void BM_HistoryTables(benchmark::State &state)
{
    const Career &career = Career::get();
    history::HistoryOptions options;
    options.releaseSaves = true;
    const history::History h = history::loadHistory(career.paths, options);
    const std::vector<int> all = h.allPlayers();
    for (auto _ : state) {
        const std::unique_ptr<PlayerTable> rows = history::historyTable(h, all);
        rows->buildColumns();
        const std::unique_ptr<PlayerTable> summary = history::historySummaryTable(h, all);
        summary->buildColumns();
        benchmark::DoNotOptimize(rows->rowCount() + summary->rowCount());
    }
}
BENCHMARK(BM_HistoryTables)->Unit(benchmark::kMillisecond);

#ifdef KESTREL_BENCH_CAREER_WINDOW   // a tree with the career window (historyview/)
// Ten seasons of the demo career (savegen demo and nine seasons after it), in
// /tmp/kestrel-bench-history-demo: the size of career the window is mostly opened on.
const QStringList &demoCareer()
{
    static const QStringList paths = [] {
        const QDir dir(QStringLiteral("/tmp/kestrel-bench-history-demo"));
        QStringList out;
        for (int s = 0; s < kSeasons; ++s)
            out << dir.filePath(QStringLiteral("season-%1.sav").arg(s));
        const QString complete = dir.filePath(QStringLiteral("complete"));
        if (QFile::exists(complete))
            return out;
        QDir().mkpath(dir.path());
        savegen::SaveRecipe recipe = savegen::demoRecipe();
        for (int s = 0; s < kSeasons; ++s) {
            if (s > 0)
                recipe = savegen::progressRecipe(recipe, 1, quint32(s));
            if (!savegen::writeFile(out[s], savegen::writeSave(recipe)))
                std::abort();
        }
        if (!savegen::writeFile(complete, QByteArray("ten seasons\n")))
            std::abort();
        return out;
    }();
    return paths;
}

// What the career window does to show one player's chart over ten saves, without drawing: the
// history with the window's options, his chart data, his season table with its changes. Then,
// apart, the 进步榜 the window makes when its tab is first shown. Arg large 0: the demo career
// (3,000 players a save); 1: the large save's (100k). Arg loads: the saves loading at once (0: as
// the window loads them; 1: one after the other).
const QStringList &careerOf(const benchmark::State &state)
{
    return state.range(0) ? Career::get().paths : demoCareer();
}

void BM_CareerWindowOfOnePlayer(benchmark::State &state)
{
    const QStringList &paths = careerOf(state);
    history::HistoryOptions options = historyview::careerOptions();
    if (state.range(1) > 0)
        options.parallelLoads = int(state.range(1));
    for (auto _ : state) {
        const history::History h = history::loadHistory(paths, options);
        const int player = h.playerCount() / 2;
        const historyview::CareerChartData chart = historyview::careerChartData(h, player);
        const std::unique_ptr<PlayerTable> seasons = historyview::seasonTable(h, player);
        const auto changes = historyview::seasonChanges(*seasons);
        benchmark::DoNotOptimize(chart.runs.size() + changes.size());
        state.counters["players"] = h.playerCount();
        state.counters["saves"] = double(h.saves.size());
    }
}
BENCHMARK(BM_CareerWindowOfOnePlayer)
    ->ArgNames({"large", "loads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_CareerRanking(benchmark::State &state)
{
    const history::History h = history::loadHistory(careerOf(state), historyview::careerOptions());
    for (auto _ : state) {
        const std::unique_ptr<PlayerTable> ranking = historyview::rankingTable(h);
        benchmark::DoNotOptimize(ranking->recordCount());
    }
}
BENCHMARK(BM_CareerRanking)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

// Peak resident memory of a fresh process doing one thing, in MiB (-1 when it failed).
double peakMiB(const char *what, qint64 loads, qint64 files)
{
    QProcess child;
    const QString how = QString::fromLatin1(what) + QStringLiteral("@%1,%2").arg(loads).arg(files);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--peak"), how} + Career::get().paths);
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
}

void BM_PeakMemory(benchmark::State &state)
{
    Career::get();
    double load = 0, released = 0, kept = 0, table = 0, summary = 0;
    for (auto _ : state) {
        load = peakMiB("load", 1, 0);
        released = peakMiB("history", state.range(0), state.range(1));
        kept = peakMiB("history-kept", state.range(0), state.range(1));
        table = peakMiB("history-table", state.range(0), state.range(1));
        summary = peakMiB("history-summary", state.range(0), state.range(1));
    }
    if (load <= 0 || released <= 0 || kept <= 0 || table <= 0 || summary <= 0) {
        state.SkipWithError("a measuring process failed");
        return;
    }
    state.counters["load_MiB"] = load;
    state.counters["history_MiB"] = released;
    state.counters["ratio"] = released / load;
    state.counters["kept_MiB"] = kept;
    state.counters["table_MiB"] = table;
    state.counters["table_ratio"] = table / load;
    state.counters["summary_MiB"] = summary;
}
BENCHMARK(BM_PeakMemory)
    ->ArgNames({"loads", "files"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int measurePeak(const char *what, int loads, int files, const QStringList &paths)
{
    if (std::strcmp(what, "load") == 0) {
        progress::LoadedSave save = progress::loadSave(paths.back());
        save.table->buildColumns(keptFields());
        benchmark::DoNotOptimize(save.table->rowCount());
    } else if (std::strcmp(what, "load-released") == 0) {
        progress::LoadedSave save = progress::loadSave(paths.back(), MessageLanguage::English, nullptr, keptFields());
        benchmark::DoNotOptimize(save.table->rowCount());
    } else {
        history::HistoryOptions options;
        options.releaseSaves = std::strcmp(what, "history-kept") != 0;
        if (options.releaseSaves)
            history::returnFreedMemoryPromptly();   // as kestrel-cli history does
        options.parallelLoads = loads;
        options.filesAtOnce = files;
        const history::History h = history::loadHistory(paths, options);
        benchmark::DoNotOptimize(h.playerCount());
        const std::vector<int> all = h.allPlayers();
        std::unique_ptr<PlayerTable> table;
        if (std::strcmp(what, "history-table") == 0)
            table = history::historyTable(h, all);
        else if (std::strcmp(what, "history-summary") == 0)
            table = history::historySummaryTable(h, all);
        if (table) {
            table->buildColumns();
            benchmark::DoNotOptimize(table->rowCount());
        }
    }
    return kestrel::bench::printPeakResidentKiB();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--peak") == 0) {
        QStringList paths;
        for (int i = 3; i < argc; ++i)
            paths << QString::fromLocal8Bit(argv[i]);
        // WHAT@N,F: N saves loading at once, F of them holding their files' bytes (0: all).
        QByteArray what(argv[2]);
        int loads = 1, files = 0;
        if (const qsizetype at = what.indexOf('@'); at >= 0) {
            const QList<QByteArray> numbers = what.mid(at + 1).split(',');
            loads = numbers.value(0).toInt();
            files = numbers.value(1).toInt();
            what.truncate(at);
        }
        return measurePeak(what.constData(), loads, files, paths);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
