// Similarity and best elevens on the large save (savegen's large world, about 100,000 players),
// after the load: one similarity query (the spread over every row included), one club's eleven,
// the best under-21 eleven of the whole save, and the clubs table (every club's eleven).
#include "LargeSave.h"
#include "lineup/Lineup.h"
#include "playertable/LoadPath.h"
#include "similar/Similarity.h"

#include <numeric>

using namespace kestrel;

namespace {

const PlayerTable &loadedTable()
{
    static PlayerTable *table = [] {
        auto *t = new PlayerTable;
        SaveData data;
        RunLog log = bench::quietLog();
        loadPlayers(bench::LargeSave::get().path(), data, *t, log);
        return t;
    }();
    return *table;
}

void BM_SimilarQuery(benchmark::State &state)
{
    const PlayerTable &t = loadedTable();
    const auto basis = similar::Basis(state.range(0));
    int target = 0;
    for (auto _ : state) {
        const similar::Spread spread(t, basis);
        benchmark::DoNotOptimize(similar::findSimilar(t, spread, {target, {}, 50}));
        target = (target + 7919) % t.rowCount();
    }
    state.counters["rows"] = t.rowCount();
}
BENCHMARK(BM_SimilarQuery)->Arg(int(similar::Basis::Attributes))->Arg(int(similar::Basis::Both))->Unit(benchmark::kMillisecond);

// The same with the spread computed once (the window keeps it while the save is loaded), and a filter.
void BM_SimilarQueryFilteredSpreadKept(benchmark::State &state)
{
    const PlayerTable &t = loadedTable();
    const similar::Spread spread(t, similar::Basis::Attributes);
    int target = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(similar::findSimilar(t, spread, {target, QStringLiteral("Age <= 23 and PA >= 150"), 50}));
        target = (target + 7919) % t.rowCount();
    }
}
BENCHMARK(BM_SimilarQueryFilteredSpreadKept)->Unit(benchmark::kMillisecond);

// One club's eleven from its rows (found once, as the window has them from the selected player).
void BM_ClubEleven(benchmark::State &state)
{
    const PlayerTable &t = loadedTable();
    QString club;
    for (int r = 0; r < t.rowCount() && club.isEmpty(); ++r)
        if (t.textValue(r, field::Club) != u"None")
            club = t.textValue(r, field::Club);
    const std::vector<int> pool = lineup::rowsNamed(t, field::Club, club);
    const lineup::Formation f = lineup::formations().front();
    for (auto _ : state)
        benchmark::DoNotOptimize(lineup::bestEleven(t, pool, f));
    state.counters["pool"] = double(pool.size());
}
BENCHMARK(BM_ClubEleven)->Unit(benchmark::kMicrosecond);

// The same with the club's rows looked up by name in every iteration (what the CLI does).
void BM_ClubElevenByName(benchmark::State &state)
{
    const PlayerTable &t = loadedTable();
    const QString club = t.textValue(0, field::Club);
    const lineup::Formation f = lineup::formations().front();
    for (auto _ : state)
        benchmark::DoNotOptimize(lineup::bestEleven(t, lineup::rowsNamed(t, field::Club, club), f));
}
BENCHMARK(BM_ClubElevenByName)->Unit(benchmark::kMicrosecond);

void BM_Under21Eleven(benchmark::State &state)
{
    const PlayerTable &t = loadedTable();
    const lineup::Formation f = lineup::formations().front();
    size_t pool = 0;
    for (auto _ : state) {
        const std::vector<int> rows = lineup::rowsPassing(t, QStringLiteral("Age <= 21"));
        pool = rows.size();
        benchmark::DoNotOptimize(lineup::bestEleven(t, rows, f));
    }
    state.counters["pool"] = double(pool);
}
BENCHMARK(BM_Under21Eleven)->Unit(benchmark::kMillisecond);

void BM_ClubsTable(benchmark::State &state)
{
    const PlayerTable &t = loadedTable();
    const lineup::Formation f = lineup::formations().front();
    std::vector<int> all(size_t(t.rowCount()));
    std::iota(all.begin(), all.end(), 0);
    size_t clubs = 0;
    for (auto _ : state) {
        auto summaries = lineup::clubSummaries(t, all, f);
        clubs = summaries.size();
        benchmark::DoNotOptimize(summaries);
    }
    state.counters["clubs"] = double(clubs);
}
BENCHMARK(BM_ClubsTable)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The two halves of a query: the spread over every row, and the ranking with the spread kept.
void BM_SimilarSpread(benchmark::State &state)
{
    const PlayerTable &t = loadedTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(similar::Spread(t, similar::Basis(state.range(0))));
}
BENCHMARK(BM_SimilarSpread)->Arg(int(similar::Basis::Attributes))->Arg(int(similar::Basis::Both))->Unit(benchmark::kMillisecond);

void BM_SimilarRankSpreadKept(benchmark::State &state)
{
    const PlayerTable &t = loadedTable();
    const similar::Spread spread(t, similar::Basis(state.range(0)));
    int target = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(similar::findSimilar(t, spread, {target, {}, 50}));
        target = (target + 7919) % t.rowCount();
    }
}
BENCHMARK(BM_SimilarRankSpreadKept)->Arg(int(similar::Basis::Attributes))->Arg(int(similar::Basis::Both))->Unit(benchmark::kMillisecond);

} // namespace
