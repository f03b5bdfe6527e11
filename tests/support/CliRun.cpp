/*
 * Runs the kestrel command-line program and savegen as child processes for tests, recording exit
 * code, signal, standard output and standard error in a CliRun. runProgram goes through QProcess,
 * optionally sending stdout to a file and editing the inherited environment with "NAME=value" or
 * bare "NAME" entries. runOnTerminal forks the program onto a pseudo-terminal, with stdin from
 * /dev/null and stderr on the terminal. Its stdout goes to the terminal or to a separate pipe, and
 * a signal can be delivered once the child stops. Both streams are read to their ends before the
 * child is reaped. runIntoClosedPipe gives the program a stdout with no reader, and csvLines
 * splits captured output into lines.
 */
#include "CliRun.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kestrel::support {

namespace {

CliRun finished(QProcess &process)
{
    CliRun run;
    // There is no time limit. A failed start or a crash returns the default CliRun with out and
    // err unread.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QProcessEnvironment changed(const QStringList &changes)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &change : changes) {
        // Entries split at the first '=', so a value may itself contain '='. An entry without '='
        // removes that variable.
        const qsizetype equals = change.indexOf(u'=');
        if (equals < 0)
            environment.remove(change);
        else
            environment.insert(change.left(equals), change.mid(equals + 1));
    }
    return environment;
}

// Null-terminated pointers into `strings`, for execve.
std::vector<char *> pointers(std::vector<QByteArray> &strings)
{
    // The pointers stay valid only while strings lives and is not resized.
    std::vector<char *> p;
    for (QByteArray &s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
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

CliRun runProgram(const QString &program, const QStringList &args, const QString &stdoutFile,
                  const QStringList &environment)
{
    QProcess process;
    process.setProcessEnvironment(changed(environment));
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.start(program, args);
    return finished(process);
}

CliRun kestrelCli(const QStringList &args, const QString &stdoutFile)
{
    return runProgram(kestrelCliPath(), args, stdoutFile);
}

CliRun kestrelCliWith(const QStringList &environment, const QStringList &args)
{
    return runProgram(kestrelCliPath(), args, QString(), environment);
}

CliRun runOnTerminal(const QString &program, const QStringList &args, const Terminal &terminal)
{
    // Everything the child needs is made before the fork: after it, only calls that are safe there.
    std::vector<QByteArray> argStrings{QFile::encodeName(program)};
    for (const QString &a : args)
        argStrings.push_back(QFile::encodeName(a));
    std::vector<QByteArray> envStrings;
    for (const QString &e : changed(terminal.environment).toStringList())
        envStrings.push_back(e.toUtf8());
    std::vector<char *> argv = pointers(argStrings), envp = pointers(envStrings);

    CliRun run;
    // Raw mode keeps the terminal from rewriting output, so run.terminal holds the bytes as the
    // program wrote them. The size is terminal.columns wide by 24 rows.
    termios raw{};
    ::cfmakeraw(&raw);
    winsize size{};
    size.ws_col = terminal.columns;
    size.ws_row = 24;
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, &raw, &size) != 0)
        return run;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    int output[2] = {-1, -1};
    // If the pipe cannot be made, stdout falls back to the terminal, as the dup2 below chooses.
    if (!terminal.standardOutput && ::pipe2(output, O_CLOEXEC) != 0)
        output[0] = output[1] = -1;
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child inherits the parent's signal mask and handlers, so they are reset to defaults
        // before exec.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            ::signal(sig, SIG_DFL);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(input, STDIN_FILENO);
        ::dup2(terminal.standardOutput || output[1] < 0 ? slave : output[1], STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(input);
    if (output[1] >= 0)
        ::close(output[1]);
    if (pid < 0) {
        ::close(master);
        if (output[0] >= 0)
            ::close(output[0]);
        return run;
    }

    int status = 0;
    bool reaped = false;
    // This waits for the child to stop, then sends the requested signal followed by SIGCONT so the
    // stopped process resumes and handles it. If the child ended instead, status already holds its
    // end and the later wait is skipped.
    if (terminal.signalWhenStopped != 0) {
        pid_t r;
        do
            r = ::waitpid(pid, &status, WUNTRACED);
        while (r < 0 && errno == EINTR);
        if (r == pid && WIFSTOPPED(status)) {
            ::kill(pid, terminal.signalWhenStopped);
            ::kill(pid, SIGCONT);
        } else {
            reaped = r == pid;
        }
    }

    // Both streams to their ends: the terminal's ends (EIO) once no process holds it any more.
    pollfd fds[2] = {{master, POLLIN, 0}, {output[0], POLLIN, 0}};
    QByteArray *into[2] = {&run.terminal, &run.out};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, n);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    if (!reaped) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // A normal exit fills exitCode, and a killing signal fills signal instead.
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

CliRun savegen(const QStringList &args, const QString &stdoutFile)
{
    return runProgram(savegenPath(), args, stdoutFile);
}

CliRun runIntoClosedPipe(const QString &program, const QStringList &args)
{
    // The read end is closed before the start, so the program's first write to stdout fails with
    // EPIPE or raises SIGPIPE.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    ::close(ends[0]);
    const int writeEnd = ends[1];
    QProcess process;
    // This runs in the child between fork and exec. dup2 puts the write end on fd 1 without
    // close-on-exec, so it survives exec.
    process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    process.start(program, args);
    CliRun run = finished(process);
    ::close(writeEnd);
    return run;
}

QList<QByteArray> csvLines(const QByteArray &csv)
{
    // Drops the empty piece left by a final newline and strips the '\r' of CRLF endings.
    QList<QByteArray> lines = csv.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

} // namespace kestrel::support
