// The walk of the large save against the plain file read it starts with: reading the file into
// memory (QFile::readAll, and the reader's own single read request), walking bytes already in
// memory, the whole readSave (read + walk), and readSave over a zeroed file of almost 2 GiB.

#include "LargeSave.h"
#include "savefile/SaveReader.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

using kestrel::bench::LargeSave;
using kestrel::bench::quietLog;

void BM_FileReadAll(benchmark::State &state) { kestrel::bench::readWholeFile(state, false); }
BENCHMARK(BM_FileReadAll)->Unit(benchmark::kMillisecond);

void BM_FileReadOneRequest(benchmark::State &state) { kestrel::bench::readWholeFile(state, true); }
BENCHMARK(BM_FileReadOneRequest)->Unit(benchmark::kMillisecond);


void BM_WalkBuffer(benchmark::State &state)
{
    const LargeSave &save = LargeSave::get();
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<kestrel::SaveData>();
        data->buffer = save.bytes();   // shared, not copied: the walk only reads it
        kestrel::RunLog log = quietLog();
        state.ResumeTiming();
        kestrel::walkBuffer(*data, log);
        benchmark::DoNotOptimize(data->names);
        state.PauseTiming();
        data.reset();                  // releasing the lists is the next load's cost, not this one's
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * save.bytes().size());
}
BENCHMARK(BM_WalkBuffer)->Unit(benchmark::kMillisecond);

// Blocks as offsets, where the reader has a mode that copies them instead (older trees; a
// template, so they compile too). Newer readers keep only offsets: BM_WalkBuffer and this one
// measure the same walk there.
template <typename Data>
void keepNoItems(Data &data)
{
    if constexpr (requires { data.copyItems; })
        data.copyItems = false;
}

// The walk as the load from a path does it: blocks kept as offsets into the buffer, not copied
// (where the reader can; otherwise the same as BM_WalkBuffer).
void BM_WalkBufferInPlace(benchmark::State &state)
{
    const LargeSave &save = LargeSave::get();
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<kestrel::SaveData>();
        keepNoItems(*data);
        data->buffer = save.bytes();
        kestrel::RunLog log = quietLog();
        state.ResumeTiming();
        kestrel::walkBuffer(*data, log);
        benchmark::DoNotOptimize(data->names);
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * save.bytes().size());
}
BENCHMARK(BM_WalkBufferInPlace)->Unit(benchmark::kMillisecond);

void BM_ReadSave(benchmark::State &state)
{
    const LargeSave &save = LargeSave::get();
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<kestrel::SaveData>();
        kestrel::RunLog log = quietLog();
        state.ResumeTiming();
        kestrel::readSave(save.path(), *data, log);
        benchmark::DoNotOptimize(data->names);
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * save.bytes().size());
}
BENCHMARK(BM_ReadSave)->Unit(benchmark::kMillisecond);

// A zeroed file just under 2 GiB (sparse, no disk space): its first bytes already say it is not
// a save, so the load need not read the rest.
void BM_ReadSaveZeroFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zero.sav"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(2147483000)) {
            state.SkipWithError("the file system refuses a sparse file of 2 GiB");
            return;
        }
    }
    for (auto _ : state) {
        auto data = std::make_unique<kestrel::SaveData>();
        kestrel::RunLog log = quietLog();
        try {
            kestrel::readSave(path, *data, log);
        } catch (const kestrel::SaveError &) {
        }
        benchmark::DoNotOptimize(data->position);
    }
}
BENCHMARK(BM_ReadSaveZeroFile)->Unit(benchmark::kMillisecond);

} // namespace
