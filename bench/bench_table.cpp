// The player table at the size of a large save: 100,000 rows of realistic values, built
// in-process. Applying the filter panel's default expression, sorting by PA and by Name. The
// name matcher over the large save's Name column: the index built, a query over every row.
#include "LargeSave.h"
#include "playertable/FilterExpression.h"
#include "playertable/LoadPath.h"
#include "playertable/NameMatch.h"
#include "playertable/PanelFilter.h"
#include "playertable/PlayerTable.h"

#include <QLocale>
#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <random>

using namespace kestrel;

namespace {

constexpr int kRows = 100'000;

QString randomName(std::mt19937 &rng)
{
    static const char *syllables[] = {"ka", "lo", "mi", "ran", "to", "vic", "sen", "da", "ri",
                                      "mar", "el", "no", "gu", "ste", "fan", "bel", "zho", "li",
                                      "wei", "an", "ko", "pe", "sa", "ju"};
    std::uniform_int_distribution<int> pick(0, int(std::size(syllables)) - 1);
    std::uniform_int_distribution<int> count(2, 4);
    QString first, last;
    for (int i = count(rng); i > 0; --i)
        first += QLatin1String(syllables[pick(rng)]);
    for (int i = count(rng); i > 0; --i)
        last += QLatin1String(syllables[pick(rng)]);
    first[0] = first[0].toUpper();
    last[0] = last[0].toUpper();
    return first + QLatin1Char(' ') + last;
}

RowValues randomRow(std::mt19937 &rng, int uid, const QStringList &nations,
                    const QStringList &clubs)
{
    std::uniform_int_distribution<int> ca(30, 200), extra(0, 60), age(15, 40),
        rating(1, 20), nation(0, int(nations.size()) - 1), club(0, int(clubs.size()) - 1),
        personality(1, 20), attribute(4, 32), year(1980, 2008), day(1, 365);
    RowValues row;
    const int c = ca(rng);
    row[field::UID] = qint64(uid);
    row[field::Name] = randomName(rng);
    row[field::Nation] = nations[nation(rng)];
    row[field::Brithday] = QDate(year(rng), 1, 1).addDays(day(rng) - 1);
    row[field::Age] = qint64(age(rng));
    row[field::Club] = clubs[club(rng)];
    row[field::Position] = QStringLiteral("DC/DR/DM");
    row[field::CA] = qint64(c);
    row[field::PA] = qint64(std::min(200, c + extra(rng)));
    for (int i = 0; i < 8; ++i)
        row[field::FirstPersonality + i] = qint64(personality(rng));
    for (int i = 0; i < 34; ++i)
        row[field::FirstAttribute + i] = qint64(attribute(rng));
    for (int i = 0; i < 15; ++i)
        row[field::FirstPosition + i] = qint64(rating(rng));
    row[field::LFoot] = qint64(rating(rng));
    row[field::RFoot] = qint64(rating(rng));
    row[field::PersonOffset] = QString::number(0x1000 + uid * 85, 16).toUpper().rightJustified(8, '0');
    row[field::PlayerOffset] = QString::number(0x900000 + uid * 78, 16).toUpper().rightJustified(8, '0');
    return row;
}

std::vector<RowValues> &sampleRows()
{
    static std::vector<RowValues> rows = [] {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        std::mt19937 rng(2023);
        QStringList nations, clubs;
        for (int i = 0; i < 180; ++i)
            nations << randomName(rng).left(10);
        for (int i = 0; i < 2000; ++i)
            clubs << randomName(rng) + QStringLiteral(" FC");
        std::vector<RowValues> r;
        r.reserve(kRows);
        for (int uid = 1; uid <= kRows; ++uid)
            r.push_back(randomRow(rng, uid, nations, clubs));
        return r;
    }();
    return rows;
}

PlayerTable &largeTable()
{
    static PlayerTable table;
    if (table.rowCount() == 0) {
        table.reserve(kRows);
        for (const RowValues &row : sampleRows())
            table.appendRow(row);
    }
    return table;
}

// Rows arrive freshly built and moved in, as the row assembly hands them over.
void BM_AppendRows(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RowValues> rows = sampleRows();
        auto owner = std::make_unique<PlayerTable>();
        PlayerTable &table = *owner;
        state.ResumeTiming();
        table.disableControls();
        table.reserve(kRows);
        for (RowValues &row : rows)
            table.appendRow(std::move(row));
        table.enableControls();
        benchmark::DoNotOptimize(table.rowCount());
        state.PauseTiming();
        owner.reset();
        rows.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AppendRows)->Unit(benchmark::kMillisecond);

void BM_ApplyDefaultPanelExpression(benchmark::State &state)
{
    PlayerTable &table = largeTable();
    table.setSortText(QString());
    const QString expression = defaultPanelExpression();
    int count = 0;
    for (auto _ : state) {
        table.setFiltered(false);
        table.setFilterText(expression);
        table.setFiltered(true);
        count = table.recordCount();
        benchmark::DoNotOptimize(count);
    }
    state.counters["records"] = count;
}
BENCHMARK(BM_ApplyDefaultPanelExpression)->Unit(benchmark::kMillisecond);

void sortBench(benchmark::State &state, const QString &sortText, bool filtered)
{
    PlayerTable &table = largeTable();
    table.setFilterText(defaultPanelExpression());
    table.setFiltered(filtered);
    table.setSortText(sortText);
    benchmark::DoNotOptimize(table.recordCount());   // the text keys are made once per column
    for (auto _ : state) {
        table.setSortText(QString());
        table.setSortText(sortText);
        benchmark::DoNotOptimize(table.recordCount());
    }
    state.counters["records"] = table.recordCount();
}

void BM_SortByPA(benchmark::State &state) { sortBench(state, QStringLiteral("PA:D"), false); }
BENCHMARK(BM_SortByPA)->Unit(benchmark::kMillisecond);

void BM_SortByName(benchmark::State &state) { sortBench(state, QStringLiteral("Name:A"), false); }
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

// kestrel-cli's --sort PA:desc,Age:asc,Name: three keys in one sort of the records.
void BM_SortByThreeKeys(benchmark::State &state)
{
    PlayerTable &table = largeTable();
    table.setFiltered(false);
    const std::vector<SortKey> keys{{field::PA, true}, {field::Age, false}, {field::Name, false}};
    table.setSortKeys(keys);
    benchmark::DoNotOptimize(table.recordCount());   // the text keys are made once per column
    for (auto _ : state) {
        table.setSortKeys({});
        table.setSortKeys(keys);
        benchmark::DoNotOptimize(table.recordCount());
    }
    state.counters["records"] = table.recordCount();
}
BENCHMARK(BM_SortByThreeKeys)->Unit(benchmark::kMillisecond);

// The load's last steps: the panel's filter, then PA descending.
void BM_FilterThenSortByPA(benchmark::State &state)
{
    sortBench(state, QStringLiteral("PA:D"), true);
}
BENCHMARK(BM_FilterThenSortByPA)->Unit(benchmark::kMillisecond);

// The first sort by a text column after the rows changed: collation keys for every row.
void BM_SortByNameFirstTime(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        PlayerTable table;
        table.disableControls();
        for (const RowValues &row : sampleRows())
            table.appendRow(row);
        state.ResumeTiming();
        table.setSortText(QStringLiteral("Name:A"));
        benchmark::DoNotOptimize(table.recordCount());
    }
}
BENCHMARK(BM_SortByNameFirstTime)->Unit(benchmark::kMillisecond)->Iterations(3);

// The large save loaded, its Name column built.
PlayerTable &largeSaveTable()
{
    static PlayerTable *table = [] {
        auto *t = new PlayerTable;
        SaveData data;
        RunLog log = kestrel::bench::quietLog();
        loadPlayers(kestrel::bench::LargeSave::get().path(), data, *t, log);
        const int name = field::Name;
        t->buildColumns(std::span<const int>(&name, 1));
        return t;
    }();
    return *table;
}

std::vector<int> allRows(const PlayerTable &table)
{
    std::vector<int> rows(size_t(table.rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

// The first index of the process: ICU's rules for Chinese readings compiled, every character
// folded for the first time, every distinct name folded.
void BM_NameIndexFirstBuild(benchmark::State &state)
{
    const PlayerTable &table = largeSaveTable();
    for (auto _ : state) {
        NameIndex index(table, field::Name);
        state.counters["distinct"] = index.distinctCount();
    }
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_NameIndexFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

// A later index (another table, the same process): every distinct name folded.
void BM_NameIndexBuild(benchmark::State &state)
{
    const PlayerTable &table = largeSaveTable();
    for (auto _ : state) {
        NameIndex index(table, field::Name);
        benchmark::DoNotOptimize(index.distinctCount());
    }
}
BENCHMARK(BM_NameIndexBuild)->Unit(benchmark::kMillisecond);

const char *const kNameQueries[] = {"wl", "wang li", "zhang", "ka", "Ødegård", "ｋａｌｏ"};

// One query over every row of the index: initials, whole syllables, a syllable prefix, Latin
// text with accents and full width.
void BM_NameQuery(benchmark::State &state)
{
    const PlayerTable &table = largeSaveTable();
    static const NameIndex index(table, field::Name);
    const std::vector<int> all = allRows(table);
    const QString text = QString::fromUtf8(kNameQueries[state.range(0)]);
    state.SetLabel(text.toStdString());
    std::vector<int> rows;
    for (auto _ : state) {
        rows = all;
        index.narrow(rows, NameQuery(text));
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["found"] = double(rows.size());
}
BENCHMARK(BM_NameQuery)->DenseRange(0, int(std::size(kNameQueries)) - 1)->Unit(benchmark::kMillisecond);

// `Name matches` as the window's live count runs it: the expression parsed anew, every row's
// text checked against the kept index, the query over every row.
void BM_NameMatchesFilter(benchmark::State &state)
{
    const PlayerTable &table = largeSaveTable();
    const std::vector<int> all = allRows(table);
    std::vector<int> rows = all;
    FilterExpression::parse(QStringLiteral("Name matches 'w'"))->narrow(rows, table.columnLookup());
    for (auto _ : state) {
        rows = all;
        FilterExpression::parse(QStringLiteral("Name matches 'wl'"))->narrow(rows, table.columnLookup());
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["found"] = double(rows.size());
}
BENCHMARK(BM_NameMatchesFilter)->Unit(benchmark::kMillisecond);

} // namespace
