#pragma once

#include "SaveGen.h"
#include "savefile/RunLog.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace kestrel::bench {

// The large save (savegen's default large world), written once per process into a temporary
// folder that also takes the benchmarks' output files.
class LargeSave
{
public:
    static const LargeSave &get()
    {
        static const LargeSave save;
        return save;
    }
    const QString &path() const { return m_path; }
    const QByteArray &bytes() const { return m_bytes; }
    QString tempPath(const QString &name) const { return m_dir.filePath(name); }

private:
    LargeSave()
    {
        if (!m_dir.isValid())
            std::abort();
        m_path = m_dir.filePath(QStringLiteral("large.sav"));
        m_bytes = savegen::writeSave(savegen::largeRecipe());
        if (!savegen::writeFile(m_path, m_bytes))
            std::abort();
    }

    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_bytes;
};

// A run log whose ticks stand still: the benchmarks measure the work, not the clock.
inline RunLog quietLog() { return RunLog([] { return 0u; }); }

// Reading the large save into memory, the yardstick of the walk and the load: QFile::readAll (the
// obvious way, and far slower on Qt 6.4) and the reader's own way, one read request into a buffer
// of the file's size.
inline void readWholeFile(benchmark::State &state, bool oneRequest)
{
    const LargeSave &save = LargeSave::get();
    for (auto _ : state) {
        QFile f(save.path());
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the large save");
            return;
        }
        QByteArray bytes;
        if (oneRequest) {
            bytes = QByteArray(f.size(), Qt::Uninitialized);
            benchmark::DoNotOptimize(f.read(bytes.data(), bytes.size()));
        } else {
            bytes = f.readAll();
        }
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetBytesProcessed(state.iterations() * save.bytes().size());
}

// Prints VmHWM, the peak resident size of this process image in KiB (unlike getrusage's ru_maxrss
// it does not carry over the peak of the benchmark process that started this one); returns the
// exit code of a --peak child.
inline int printPeakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) {
            std::printf("%s\n", line.mid(6).trimmed().split(' ').first().constData());
            return 0;
        }
    return 1;
}

} // namespace kestrel::bench
