// Progress of two saves of one career against loading the later save alone: time (the two loads,
// the matching and the 196-field table) and peak memory (each measured in a fresh process of this
// executable, so that nothing else the benchmarks hold is counted).
//
//   build/bench/bench_progress                       time and memory, with the ratios
//   build/bench/bench_progress --peak load|progress EARLIER LATER   one measurement (internal)

#include "LargeSave.h"
#include "Progress.h"
#include "progress/ProgressTable.h"
#include "savefile/SaveData.h"
#include "savefile/SaveReader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <cstring>

using namespace kestrel;

namespace {

// The large save (100,000 players) and the same career a season on (about 104,000 players).
struct Pair
{
    QString earlier, later;
    static const Pair &get()
    {
        static const Pair pair = [] {
            const bench::LargeSave &large = bench::LargeSave::get();
            Pair p{large.path(), large.tempPath(QStringLiteral("large-next-season.sav"))};
            SaveData data;
            RunLog log = bench::quietLog();
            data.buffer = large.bytes();
            walkBuffer(data, log);
            if (!savegen::writeFile(p.later, savegen::writeSave(savegen::progressRecipe(savegen::recipeFromSave(data), 1))))
                std::abort();
            return p;
        }();
        return pair;
    }
};

void BM_LoadLaterAlone(benchmark::State &state)
{
    const Pair &pair = Pair::get();
    for (auto _ : state) {
        progress::LoadedSave later = progress::loadSave(pair.later);
        benchmark::DoNotOptimize(later.table->rowCount());
    }
}
BENCHMARK(BM_LoadLaterAlone)->Unit(benchmark::kMillisecond);

void BM_ProgressOfTwoSaves(benchmark::State &state)
{
    const Pair &pair = Pair::get();
    for (auto _ : state) {
        progress::Progress p = progress::loadProgress(pair.earlier, pair.later);
        benchmark::DoNotOptimize(p.table->rowCount());
        state.counters["rows"] = p.table->rowCount();
    }
}
BENCHMARK(BM_ProgressOfTwoSaves)->Unit(benchmark::kMillisecond);

// The matching and the table alone, over two tables already loaded.
void BM_BuildProgressTable(benchmark::State &state)
{
    const Pair &pair = Pair::get();
    const progress::LoadedSave earlier = progress::loadSave(pair.earlier);
    const progress::LoadedSave later = progress::loadSave(pair.later);
    for (auto _ : state) {
        progress::Progress p = progress::buildProgress(*earlier.table, earlier.gameDate, *later.table, later.gameDate);
        benchmark::DoNotOptimize(p.table->rowCount());
    }
}
BENCHMARK(BM_BuildProgressTable)->Unit(benchmark::kMillisecond);

// Peak resident memory of a fresh process that loads the later save, and of one that builds the
// progress; counters in MiB and their ratio.
double peakMiB(const char *what, const Pair &pair)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peak"), QString::fromLatin1(what), pair.earlier, pair.later});
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toDouble() / 1024.0;
}

void BM_PeakMemory(benchmark::State &state)
{
    const Pair &pair = Pair::get();
    double load = 0, both = 0;
    for (auto _ : state) {
        load = peakMiB("load", pair);
        both = peakMiB("progress", pair);
    }
    if (load <= 0 || both <= 0) {
        state.SkipWithError("a measuring process failed");
        return;
    }
    state.counters["load_MiB"] = load;
    state.counters["progress_MiB"] = both;
    state.counters["ratio"] = both / load;
}
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int measurePeak(const char *what, const QString &earlier, const QString &later)
{
    if (std::strcmp(what, "load") == 0) {
        progress::LoadedSave l = progress::loadSave(later);
        benchmark::DoNotOptimize(l.table->rowCount());
    } else {
        progress::Progress p = progress::loadProgress(earlier, later);
        benchmark::DoNotOptimize(p.table->rowCount());
    }
    return kestrel::bench::printPeakResidentKiB();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--peak") == 0)
        return measurePeak(argv[2], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
