#pragma once
// Runs a built program the way a shell would and keeps what it wrote.

#include <QProcess>
#include <QString>
#include <QStringList>

struct CliRun
{
    int exitCode = -1;
    QByteArray out, err;
    QString errText() const { return QString::fromUtf8(err); }
};

// `stdoutFile`: a file (or device) standard output goes to instead of a pipe.
inline CliRun runProgram(const QString &program, const QStringList &args, const QString &stdoutFile = {})
{
    QProcess process;
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.start(program, args);
    CliRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline CliRun kestrelCli(const QStringList &args, const QString &stdoutFile = {})
{
    return runProgram(QStringLiteral(KESTREL_CLI), args, stdoutFile);
}
