// Scouting on the large save (savegen's large world, about 100,000 players) in the window:
// a keystroke in the free filter to its updated count, and Enter on a grid row to the painted
// player profile. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "LargeSave.h"
#include "scoutingview/ScoutingActions.h"
#include "TestAndroidunt.h"
#include "scoutingview/FreeFilterDialog.h"
#include "scoutingview/ProfileDialog.h"
#include "playertable/PanelFilter.h"
#include "scouting/FreeFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>

using namespace kestrel;

namespace {

// The window with the large save loaded through its own LoadDb, once per process.
TForm1 &loadedWindow()
{
    static TForm1 *window = [] {
        auto *w = new TForm1;
        w->resize(1200, 800);
        w->show();
        testAndroidunt().selectedSavePath = bench::LargeSave::get().path();
        w->LoadDb();
        QCoreApplication::processEvents();
        return w;
    }();
    return *window;
}

// What a user types for the young left-footed centre-backs, one prefix per keystroke.
QStringList keystrokes()
{
    const QString text = scouting::exampleFilters().front().expression;
    QStringList prefixes;
    for (qsizetype n = 1; n <= text.size(); ++n)
        prefixes << text.left(n);
    return prefixes;
}

// The dialog's whole reaction to a keystroke: check, count over the panel's rows, labels.
void BM_FreeFilterKeystroke(benchmark::State &state)
{
    TForm1 &w = loadedWindow();
    auto *dialog = scouting::openFreeFilter(w.featureContext());
    const QStringList prefixes = keystrokes();
    qsizetype k = 0;
    for (auto _ : state) {
        dialog->edit()->setText(prefixes[k]);
        benchmark::DoNotOptimize(dialog->count());
        k = (k + 1) % prefixes.size();
    }
    state.counters["rows"] = w.FDMemTable1.rowCount();
    state.counters["panel_rows"] = w.FDMemTable1.recordCount();
    dialog->reject();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_FreeFilterKeystroke)->Unit(benchmark::kMillisecond);

// The core count alone for the complete expression (the keystroke that evaluates most).
void BM_FreeFilterCountComplete(benchmark::State &state)
{
    TForm1 &w = loadedWindow();
    scouting::FilterCounter counter(w.FDMemTable1, defaultPanelExpression());
    const QString text = scouting::exampleFilters().front().expression;
    for (auto _ : state)
        benchmark::DoNotOptimize(counter.count(text));
}
BENCHMARK(BM_FreeFilterCountComplete)->Unit(benchmark::kMillisecond);

// Opening the dialog: the rows passing the panel are found once, columns copied as read.
void BM_FreeFilterOpen(benchmark::State &state)
{
    TForm1 &w = loadedWindow();
    for (auto _ : state) {
        auto *dialog = scouting::openFreeFilter(w.featureContext());
        benchmark::DoNotOptimize(dialog->count());
        delete dialog;
    }
}
BENCHMARK(BM_FreeFilterOpen)->Unit(benchmark::kMillisecond);

// Enter on a grid row to the profile painted: the key reaches the grid, the dialog is built,
// filled and grabbed (which paints every child).
void BM_EnterToPaintedProfile(benchmark::State &state)
{
    TForm1 &w = loadedWindow();
    w.TabControl1->setCurrentWidget(w.TabItem2);
    int record = 0;
    for (auto _ : state) {
        w.Grid1->setCurrentIndex(w.BindSourceDB1->index(record, 1));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Grid1, &enter);
        auto *dialog = w.findChild<dialogs::ProfileDialog *>();
        if (!dialog) {
            state.SkipWithError("no profile opened");
            return;
        }
        benchmark::DoNotOptimize(dialog->grab().size());
        delete dialog;
        record = (record + 97) % std::max(1, w.FDMemTable1.recordCount());
    }
}
BENCHMARK(BM_EnterToPaintedProfile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
