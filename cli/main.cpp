#include "CliSupport.h"
#include "Commands.h"

#include "export/Exporters.h"

#include <QCoreApplication>
#include <csignal>

using namespace kestrel;
using namespace kestrel::cli;

namespace {

const char kCommands[] =
    "Commands:\n"
    "  walk SAVE        the run log of a load: where every section starts, and\n"
    "                   exactly where and why a damaged file stops\n"
    "  players SAVE     the players of a save, filtered, sorted, as CSV, JSON,\n"
    "                   xlsx or a BIFF worksheet\n"
    "  fields           the 70 fields: name, type, width, meaning\n"
    "  progress EARLIER LATER\n"
    "                   two saves of one career compared player by player: who\n"
    "                   grew, who fell, who is new, who is gone\n"
    "  similar SAVE PLAYER\n"
    "                   the players most like one, by standardised attributes or\n"
    "                   position ratings\n"
    "  lineup SAVE (--club NAME | --nation NAME | --filter EXPR)\n"
    "                   the best eleven of a club, a nation or any filter's players\n"
    "  clubs SAVE       one row per club: players, mean age and CA, the best\n"
    "                   eleven's total, the best under-21 player\n"
    "  help [COMMAND]   this help, or the help of COMMAND\n"
    "\n"
    "`kestrel-cli COMMAND --help` shows a command's options. Options take their value\n"
    "as --option VALUE or --option=VALUE; -o - (the default) is standard output.\n"
    "A SAVE of - is read from standard input; a pipe (<(zcat s.sav.gz)) is read to its end.\n"
    "No output ever overwrites a save the command reads, under any name, and no help,\n"
    "message or summary is written onto one (exit 3).\n";

int dispatch(const QString &command, const QStringList &rest)
{
    if (command == u"walk")
        return runWalk(rest);
    if (command == u"players")
        return runPlayers(rest);
    if (command == u"fields")
        return runFields(rest);
    if (command == u"progress")
        return runProgress(rest);
    if (command == u"similar")
        return runSimilar(rest);
    if (command == u"lineup")
        return runLineup(rest);
    if (command == u"clubs")
        return runClubs(rest);
    return -1;
}

// The command line after the program's name: parsed here up to the command, which takes the rest.
int run(QCoreApplication &app, int argc, char *argv[])
{
    CommandParser cmd(QString(), QStringLiteral("Kestrel's command line: reads a save of the 2023 edition of the game "
                                                "and lists its players."));
    cmd.addPositional(QStringLiteral("COMMAND"), QStringLiteral("walk, players, fields, progress, similar, lineup, clubs or help."),
                      QStringLiteral("COMMAND [ARGS...]"));
    cmd.parser().setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QString mainHelp = [&] {
        QString text = cmd.helpText();
        const qsizetype footer = text.indexOf(QLatin1String("\nExit status"));
        return text.left(footer) + u'\n' + QString::fromUtf8(kCommands) + text.mid(footer);
    }();

    try {
        checkArguments(argc, argv);
        const QStringList args = app.arguments().mid(1);
        QStringList positionals;
        // --help and --version before a command are this parser's; the rest is the command's.
        QCommandLineParser &p = cmd.parser();
        if (!p.parse(QStringList{QStringLiteral("kestrel-cli")} + args)) {
            const QStringList unknown = p.unknownOptionNames();
            throw UsageError{unknown.isEmpty() ? p.errorText()
                                               : QStringLiteral("unknown option %1%2")
                                                     .arg(unknown.first().size() == 1 ? u"-" : u"--", unknown.first())};
        }
        if (p.isSet(QStringLiteral("help"))) {
            writeStdout(mainHelp.toUtf8());
            return Success;
        }
        if (p.isSet(QStringLiteral("version"))) {
            writeStdout(QStringLiteral("kestrel-cli %1\n").arg(version()).toUtf8());
            return Success;
        }
        positionals = p.positionalArguments();
        if (positionals.isEmpty())
            throw UsageError{QStringLiteral("no command given")};
        const QString command = positionals.takeFirst();
        if (command == u"help") {
            if (positionals.isEmpty()) {
                writeStdout(mainHelp.toUtf8());
                return Success;
            }
            if (positionals.size() > 1)
                throw UsageError{QStringLiteral("help takes one command")};
            const int code = dispatch(positionals.first(), QStringList{QStringLiteral("--help")});
            if (code < 0)
                throw UsageError{QStringLiteral("unknown command \"%1\"").arg(echoed(positionals.first()))};
            return code;
        }
        const int code = dispatch(command, positionals);
        if (code < 0)
            throw UsageError{QStringLiteral("unknown command \"%1\"").arg(echoed(command))};
        return code;
    } catch (const UsageError &e) {
        printError(QString(), e.message);
        streams::writeMessage(QStringLiteral("usage: kestrel-cli COMMAND [ARGS...]; see kestrel-cli --help"));
        return Usage;
    } catch (const ExportError &e) {
        return outputFailed(QString(), e);
    }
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
        return run(app, argc, argv);
    } catch (const streams::StandardErrorIsASave &) {
        return OutputFailed;   // nothing may be said: standard error is a save the command reads
    }
}
