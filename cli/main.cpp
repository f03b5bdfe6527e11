// kestrel-cli: every command in one table, dispatched by the command line (Command.h).
#include "Commands.h"

#include <QCoreApplication>
#include <csignal>

using namespace kestrel;
using namespace kestrel::cli;

namespace {

// The commands in the order `kestrel-cli help` lists them (help itself comes last).
std::vector<Command> commands()
{
    return {walkCommand(), playersCommand(), fieldsCommand(), progressCommand(), similarCommand(), lineupCommand(),
            clubsCommand(), historyCommand()};
}

} // namespace

int main(int argc, char *argv[])
{
    // A closed pipe is an error of the write (EPIPE): the command stops quietly with exit 141,
    // as a shell reports a process that SIGPIPE ended, after its own clean-up.
    std::signal(SIGPIPE, SIG_IGN);
    // Before anything opens a file; the arguments are kept for the standard streams' guard.
    streams::guard(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrel-cli"));
    QCoreApplication::setApplicationVersion(version());
    try {
        return runCommandLine(commands(), argc, argv);
    } catch (const streams::StandardErrorIsASave &) {
        return OutputFailed;   // nothing may be said: standard error is a save the command reads
    }
}
