// The window's "确认" on the large save to the first painted grid, offscreen, against reading the
// same file into fresh memory (a new buffer each time, as a process that starts would).
//
// Run with QT_QPA_PLATFORM=offscreen (scripts/bench sets it).

#include "LargeSave.h"
#include "StartUp.h"
#include "TestAndroidunt.h"
#include "windowkit/LongWork.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

using kestrel::bench::LargeSave;

namespace {

// read(2) into a fresh buffer of the file's size, freed afterwards: every iteration pays the page
// faults of new memory, as the C program of the process measurements does.
void BM_ReadIntoFreshMemory(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(LargeSave::get().path());
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY);
        struct stat st{};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            state.SkipWithError("cannot open the large save");
            return;
        }
        char *buffer = static_cast<char *>(std::malloc(size_t(st.st_size)));
        size_t got = 0;
        while (got < size_t(st.st_size)) {
            const ssize_t n = ::read(fd, buffer + got, size_t(st.st_size) - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer[got / 2]);
        std::free(buffer);
    }
    state.SetBytesProcessed(state.iterations() * LargeSave::get().bytes().size());
}
BENCHMARK(BM_ReadIntoFreshMemory)->Unit(benchmark::kMillisecond);

// One window for every iteration, as a person opens save after save; each press of "确认" loads
// the clicked save, applies the panel's filter, sorts by PA and shows the grid, which is then
// painted into a pixmap.
void BM_WindowConfirmToPaintedGrid(benchmark::State &state)
{
    auto window = std::make_unique<TForm1>();
    window->resize(1024, 700);
    window->show();
    QApplication::processEvents();
    testAndroidunt().selectedSavePath = LargeSave::get().path();
    int records = 0;
    for (auto _ : state) {
        window->ROKClick(nullptr);
        QApplication::processEvents();
        const QPixmap painted = window->Grid1->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        records = window->FDMemTable1.recordCount();
    }
    state.counters["records"] = records;
}
BENCHMARK(BM_WindowConfirmToPaintedGrid)->Unit(benchmark::kMillisecond);

// 取消 in the middle of a load of the large save (halfway through its persons), over the same
// window showing that save: the time from the click to the window usable again (the load
// unwound, the previous rows, sort and caption left, the notice shown, events processed). The
// click itself is taken between two steps, at most LongWorkTiming::refreshEvery after it is made.
void BM_WindowCancelToUsable(benchmark::State &state)
{
    auto window = std::make_unique<TForm1>();
    window->resize(1024, 700);
    window->show();
    QApplication::processEvents();
    testAndroidunt().selectedSavePath = LargeSave::get().path();
    window->ROKClick(nullptr);
    std::chrono::steady_clock::time_point clicked;
    kestrel::LongWorkTiming timing;
    timing.showAfter = 0;
    timing.stepped = [&](const QString &phase, qint64 done, qint64 total) {
        QWidget *dialog = kestrel::longWorkDialog();
        if (!dialog || phase != QStringLiteral("检查球员") || done * 2 < total || !dialog->isEnabled())
            return;
        if (auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("LongWorkCancel")); cancel && cancel->isEnabled()) {
            clicked = std::chrono::steady_clock::now();
            cancel->click();
        }
    };
    const kestrel::LongWorkTimingScope scope(timing);
    for (auto _ : state) {
        window->ROKClick(nullptr);
        QApplication::processEvents();
        const auto usable = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(usable - clicked).count());
    }
    state.counters["records"] = window->FDMemTable1.recordCount();
}
BENCHMARK(BM_WindowCancelToUsable)->Unit(benchmark::kMillisecond)->UseManualTime();

// `kestrel SAVE` within the process: the arguments read, a new window built and shown with the
// large save opened as the browser and "确认" would, to the first painted grid (QApplication and
// the process's own start are not counted).
void BM_StartWithSaveToPaintedGrid(benchmark::State &state)
{
    const auto request = kestrel::startup::parseArguments({QFile::encodeName(LargeSave::get().path())});
    int records = 0;
    for (auto _ : state) {
        std::unique_ptr<TForm1> window = kestrel::startup::startWindow(request);
        QApplication::processEvents();
        const QPixmap painted = window->Grid1->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        records = window->FDMemTable1.recordCount();
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = records;
}
BENCHMARK(BM_StartWithSaveToPaintedGrid)->Unit(benchmark::kMillisecond);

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
