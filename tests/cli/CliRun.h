#pragma once
// Runs a built program the way a shell would and keeps what it wrote.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

struct CliRun
{
    int exitCode = -1;
    QByteArray out, err;
    QString errText() const { return QString::fromUtf8(err); }
};

// Waits as long as the program runs (ctest's timeout ends a hang): no run fails for being slow.
inline CliRun finished(QProcess &process)
{
    CliRun run;
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// `stdoutFile`: a file (or device) standard output goes to instead of a pipe.
inline CliRun runProgram(const QString &program, const QStringList &args, const QString &stdoutFile = {})
{
    QProcess process;
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.start(program, args);
    return finished(process);
}

// Standard output is a pipe whose reader is gone before the program starts: its first write
// meets the closed end, however fast or slow either side is.
inline CliRun runIntoClosedPipe(const QString &program, const QStringList &args)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    ::close(ends[0]);
    const int writeEnd = ends[1];
    QProcess process;
    process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    process.start(program, args);
    CliRun run = finished(process);
    ::close(writeEnd);
    return run;
}

inline CliRun kestrelCli(const QStringList &args, const QString &stdoutFile = {})
{
    return runProgram(QStringLiteral(KESTREL_CLI), args, stdoutFile);
}
