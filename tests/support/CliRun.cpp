#include "CliRun.h"

#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace kestrel::support {

namespace {

CliRun finished(QProcess &process)
{
    CliRun run;
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

QString kestrelCliPath()
{
    return QStringLiteral(KESTREL_CLI);
}

QString savegenPath()
{
    return QStringLiteral(KESTREL_SAVEGEN);
}

CliRun runProgram(const QString &program, const QStringList &args, const QString &stdoutFile)
{
    QProcess process;
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.start(program, args);
    return finished(process);
}

CliRun kestrelCli(const QStringList &args, const QString &stdoutFile)
{
    return runProgram(kestrelCliPath(), args, stdoutFile);
}

CliRun savegen(const QStringList &args, const QString &stdoutFile)
{
    return runProgram(savegenPath(), args, stdoutFile);
}

CliRun runIntoClosedPipe(const QString &program, const QStringList &args)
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

QList<QByteArray> csvLines(const QByteArray &csv)
{
    QList<QByteArray> lines = csv.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

} // namespace kestrel::support
