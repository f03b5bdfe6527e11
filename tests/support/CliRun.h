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
    int signal = 0;      // the signal that ended it (runOnTerminal), 0 when it ended by itself
    QByteArray out, err;
    QByteArray terminal;   // what the pseudo-terminal of runOnTerminal showed, byte for byte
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
// The same with the test's environment changed by `environment`: "NAME=VALUE" sets NAME, "NAME"
// alone takes it away.
CliRun runProgram(const QString &program, const QStringList &args, const QString &stdoutFile,
                  const QStringList &environment);
CliRun kestrelCli(const QStringList &args, const QString &stdoutFile = {});
CliRun kestrelCliWith(const QStringList &environment, const QStringList &args);
CliRun savegen(const QStringList &args, const QString &stdoutFile = {});

// A pseudo-terminal for runOnTerminal.
struct Terminal
{
    unsigned short columns = 80;
    bool standardOutput = false;    // standard output on the terminal too; else a pipe, kept in out
    QStringList environment = {};   // as runProgram's
    // When the program stops itself (SIGSTOP): this signal is sent, then SIGCONT. The program
    // must stop before it writes more than the terminal and the pipe hold (a few KiB).
    int signalWhenStopped = 0;
};
// Runs `program` with standard error (and standard output when asked) on a new pseudo-terminal
// of its own session (its controlling terminal; raw, so the bytes arrive as written) and
// standard input from /dev/null; what the terminal showed is in `terminal`. Waits as long as the
// program runs.
CliRun runOnTerminal(const QString &program, const QStringList &args, const Terminal &terminal);

// Standard output is a pipe whose reader is gone before the program starts: its first write
// meets the closed end, however fast or slow either side is.
CliRun runIntoClosedPipe(const QString &program, const QStringList &args);

// The lines of a CSV text: CRLF or LF ends, no last empty line.
QList<QByteArray> csvLines(const QByteArray &csv);

} // namespace kestrel::support
