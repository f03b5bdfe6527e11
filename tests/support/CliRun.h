#pragma once
// Runs kestrel-cli, savegen or any program the way a shell would and keeps what it wrote.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrel::support {

struct CliRun
{
    int exitCode = -1;   // -1: the program did not start, or did not end by itself
    QByteArray out, err;
    QString errText() const { return QString::fromUtf8(err); }
    // Standard output as text, one entry a line, empty lines left out.
    QStringList outLines() const { return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts); }
};

// The built programs.
QString kestrelCliPath();
QString savegenPath();

// Waits as long as the program runs (ctest's timeout ends a hang): no run fails for being slow.
// `stdoutFile`: a file (or device) standard output goes to instead of a pipe.
CliRun runProgram(const QString &program, const QStringList &args, const QString &stdoutFile = {});
CliRun kestrelCli(const QStringList &args, const QString &stdoutFile = {});
CliRun savegen(const QStringList &args, const QString &stdoutFile = {});

// Standard output is a pipe whose reader is gone before the program starts: its first write
// meets the closed end, however fast or slow either side is.
CliRun runIntoClosedPipe(const QString &program, const QStringList &args);

// The lines of a CSV text: CRLF or LF ends, no last empty line.
QList<QByteArray> csvLines(const QByteArray &csv);

} // namespace kestrel::support
