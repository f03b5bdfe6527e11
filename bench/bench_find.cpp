// The find bar on the large save, through the table's narrowing as the window runs it (the
// panel's default filter, sorted by PA descending): the first keystroke, which builds the Name
// column and folds every name, and the keystrokes after it over the folded names. The first
// keystroke is timed twice: once with ICU's rules for Chinese still to compile (only the first
// benchmark of the process can see that; the window compiles them in the background after a
// load) and once with them compiled.

#include "LargeSave.h"
#include "playertable/LoadPath.h"
#include "playertable/NameFind.h"
#include "playertable/PanelFilter.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kestrel;

namespace {

using kestrel::bench::LargeSave;
using kestrel::bench::quietLog;

struct Loaded
{
    SaveData data;
    PlayerTable table;
    std::shared_ptr<NameFind> find;

    // A fresh load: no column built beyond the filter's and the sort's, no name folded.
    static std::unique_ptr<Loaded> load()
    {
        auto l = std::make_unique<Loaded>();
        RunLog log = quietLog();
        loadPlayers(LargeSave::get().path(), l->data, l->table, log);
        l->table.setFilterText(defaultPanelExpression());
        l->table.setFiltered(true);
        l->table.setSortText(QStringLiteral("PA:D"));
        benchmark::DoNotOptimize(l->table.recordCount());
        l->find = std::make_shared<NameFind>(l->table, field::Name);
        return l;
    }

    // One keystroke: the bar's text is `text`; the count the window shows.
    int type(const QString &text)
    {
        find->setQuery(text);
        if (find->isEmpty())
            table.setNarrowing({});
        else
            table.setNarrowing([f = find](std::vector<int> &records) { f->narrow(records); });
        return table.recordCount();
    }
};

// A Chinese name by its pinyin and a European one, letter by letter.
const QStringList &keystrokes()
{
    static const QStringList texts{u"w"_qs,      u"wa"_qs,      u"wan"_qs,     u"wang"_qs,  u"wang "_qs,
                                   u"wang l"_qs, u"wang le"_qs, u"wang lei"_qs, u"l"_qs,    u"lu"_qs,
                                   u"luk"_qs,    u"luka"_qs,    u"luka m"_qs,  u"luka mo"_qs};
    return texts;
}

void firstKeystroke(benchmark::State &state)
{
    int found = 0, panel = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Loaded> l = Loaded::load();
        panel = l->table.recordCount();
        state.ResumeTiming();
        found = l->type(keystrokes().front());
        state.PauseTiming();
        l.reset();
        state.ResumeTiming();
    }
    state.counters["panel_rows"] = panel;
    state.counters["found"] = found;
}

// First in the file: the process has not compiled ICU's Chinese rules yet.
void BM_FindFirstKeystrokeIcuCold(benchmark::State &state)
{
    firstKeystroke(state);
}
BENCHMARK(BM_FindFirstKeystrokeIcuCold)->Iterations(1)->Unit(benchmark::kMillisecond);

// As in the window, whose load has the rules compiled in the background meanwhile.
void BM_FindFirstKeystroke(benchmark::State &state)
{
    const NameKeys warm(QStringView(u"吴磊"));
    benchmark::DoNotOptimize(warm.pinyin());
    firstKeystroke(state);
}
BENCHMARK(BM_FindFirstKeystroke)->Iterations(5)->Unit(benchmark::kMillisecond);

// Each later keystroke: the next text over the names folded once.
void BM_FindLaterKeystroke(benchmark::State &state)
{
    static const std::unique_ptr<Loaded> l = [] {
        auto loaded = Loaded::load();
        loaded->type(u"w"_qs);
        return loaded;
    }();
    const QStringList &texts = keystrokes();
    qsizetype k = 1;
    int found = 0;
    for (auto _ : state) {
        found = l->type(texts[k]);
        k = (k + 1) % texts.size();
    }
    state.counters["folded_names"] = l->find->foldedNames();
    state.counters["found_last"] = found;
}
BENCHMARK(BM_FindLaterKeystroke)->Unit(benchmark::kMillisecond);

// Esc: the narrowing dropped, the filtered and sorted records given back.
void BM_FindClose(benchmark::State &state)
{
    static const std::unique_ptr<Loaded> l = Loaded::load();
    for (auto _ : state) {
        state.PauseTiming();
        l->type(u"wang"_qs);
        state.ResumeTiming();
        benchmark::DoNotOptimize(l->type(QString()));
    }
}
BENCHMARK(BM_FindClose)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
