// fuzz_replay FILE...: runs files through the fuzzers' load path and prints how each load ended,
// its rows and records, and the time it took. For triage of findings and for timing a corpus.
#include "LoadHarness.h"

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    double slowest = 0;
    const char *slowestFile = "";
    for (int i = 1; i < argc; ++i) {
        QFile file(QString::fromLocal8Bit(argv[i]));
        if (!file.open(QIODevice::ReadOnly)) {
            // A running fuzzer replaces corpus files as it shortens them.
            std::fprintf(stderr, "fuzz_replay: cannot open %s, skipped\n", argv[i]);
            continue;
        }
        const QByteArray bytes = file.readAll();
        QElapsedTimer timer;
        timer.start();
        const kestrel::fuzz::LoadRun run = kestrel::fuzz::runLoadPath(bytes);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (ms > slowest) {
            slowest = ms;
            slowestFile = argv[i];
        }
        std::printf("%s\t%lld bytes\t%.2f ms\t%s\trows %d\trecords %d\tcsv %lld\tbiff %lld\t%s\n", argv[i],
                    static_cast<long long>(bytes.size()), ms, kestrel::fuzz::outcomeName(run.outcome), run.rows,
                    run.records, static_cast<long long>(run.csvSize), static_cast<long long>(run.biffSize),
                    run.message.toUtf8().constData());
    }
    if (argc > 2)
        std::printf("slowest: %s %.2f ms\n", slowestFile, slowest);
    return 0;
}
