// savegen: writes the demo save or a large benchmark save.
//   savegen demo OUT
//   savegen large OUT [--persons N] [--players M] [--seed S]
//   savegen progress EARLIER OUT [--seasons N]
// OUT may be - for standard output. It is written as kestrel-cli writes its outputs, through
// export's one door (never over the save EARLIER under any name; a regular file replaced only once
// complete), with kestrel-cli's rule for names and its exit codes: 0 success, 1 EARLIER could not
// be loaded, 2 usage error, 3 OUT could not be written, 141 the reader of standard output went away.

#include "Progress.h"
#include "SaveGen.h"

#include "export/CommandLine.h"
#include "export/Exporters.h"
#include "export/OutputFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <csignal>

#ifndef KESTREL_VERSION
#define KESTREL_VERSION "unknown"
#endif

using namespace kestrel;
using namespace kestrel::exitcode;

namespace {

struct UsageError
{
    QString message;
};

const char kHelpEnd[] =
    "\nKinds:\n"
    "  demo    a realistic synthetic save (the one ./run opens)\n"
    "  large   a large save for benchmarks; --persons, --players and --seed apply\n"
    "  progress EARLIER OUT\n"
    "          the same career --seasons seasons (default 1) after the save EARLIER\n"
    "\nOUT is written as kestrel-cli writes: never over EARLIER under any name, a regular file\n"
    "replaced only once complete. Exit status: 0 success, 1 EARLIER could not be loaded,\n"
    "2 usage error, 3 OUT could not be written (or is EARLIER), 141 the reader of standard\n"
    "output went away.\n";

qint64 count(const QCommandLineParser &parser, const QCommandLineOption &option, qint64 fallback, qint64 max)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const qint64 v = parser.value(option).toLongLong(&ok);
    if (!ok || v < 0 || v > max)
        throw UsageError{QStringLiteral("--%1: \"%2\" is not a whole number from 0 to %3")
                             .arg(option.names().constLast(), echoed(parser.value(option)))
                             .arg(max)};
    return v;
}

void printLine(const QString &line)
{
    streams::writeMessage(QStringLiteral("savegen: ") + line);
}

// A failed or refused write: a closed pipe quietly (141), anything else with its reason (3).
int outputFailed(const ExportError &error)
{
    if (error.kind() == ExportErrorKind::ClosedPipe)
        return ClosedPipe;
    printLine(error.message());
    return OutputFailed;
}

int run(QCoreApplication &app, int argc, char *argv[])
{
    using namespace kestrel::savegen;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a synthetic save of the 2023 edition's layout."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption persons(QStringList{QStringLiteral("persons")},
                                     QStringLiteral("large: the number of persons (default 200000)."), QStringLiteral("N"));
    const QCommandLineOption players(QStringList{QStringLiteral("players")},
                                     QStringLiteral("large: the number of players (default 100000)."), QStringLiteral("M"));
    const QCommandLineOption seed(QStringList{QStringLiteral("seed")},
                                  QStringLiteral("large: the random seed (default 1)."), QStringLiteral("S"));
    const QCommandLineOption seasons(QStringList{QStringLiteral("seasons")},
                                     QStringLiteral("progress: seasons after EARLIER (default 1)."), QStringLiteral("N"));
    for (const QCommandLineOption *o : {&help, &version, &persons, &players, &seed, &seasons})
        parser.addOption(*o);
    parser.addPositionalArgument(QStringLiteral("KIND"), QStringLiteral("demo, large or progress EARLIER."));
    parser.addPositionalArgument(QStringLiteral("OUT"), QStringLiteral("The file to write; - is standard output."));

    QString kind, out, earlier;
    SaveRecipe recipe;
    qint64 progressSeasons = 0;
    QElapsedTimer timer;
    timer.start();
    try {
        const QString notText = argumentNotText(argc, argv);
        if (!notText.isEmpty())
            throw UsageError{notText};
        if (!parser.parse(app.arguments())) {
            const QStringList unknown = parser.unknownOptionNames();
            throw UsageError{unknown.isEmpty() ? parser.errorText()
                                               : QStringLiteral("unknown option %1%2")
                                                     .arg(unknown.first().size() == 1 ? u"-" : u"--", echoed(unknown.first()))};
        }
        const QStringList args = parser.positionalArguments();
        // The one save savegen reads: standard output and standard error never land on it.
        streams::nameSaves(args.value(0) == u"progress" ? args.mid(1, 1) : QStringList());
        if (parser.isSet(help)) {
            streams::writeStandardOutput((parser.helpText() + QString::fromUtf8(kHelpEnd)).toUtf8());
            return Success;
        }
        if (parser.isSet(version)) {
            streams::writeStandardOutput(QByteArray("savegen " KESTREL_VERSION "\n"));
            return Success;
        }
        kind = args.value(0);
        if (kind == u"progress") {
            if (args.size() != 3)
                throw UsageError{QStringLiteral("progress needs EARLIER and OUT")};
            progressSeasons = std::max<qint64>(count(parser, seasons, 1, 100), 1);
            earlier = args[1];
            out = args[2];
        } else {
            if (parser.isSet(seasons))
                throw UsageError{QStringLiteral("--seasons is for progress")};
            if (args.size() != 2)
                throw UsageError{QStringLiteral("expected KIND and OUT, got %1 arguments").arg(args.size())};
            out = args[1];
        }
        if (out.isEmpty() || (kind == u"progress" && earlier.isEmpty()))
            throw UsageError{QStringLiteral("an empty file name (use - for standard output)")};
        if (kind == u"demo") {
            if (parser.isSet(persons) || parser.isSet(players) || parser.isSet(seed))
                throw UsageError{QStringLiteral("--persons, --players and --seed are for large")};
            recipe = demoRecipe();
        } else if (kind == u"large") {
            recipe = largeRecipe(int(count(parser, persons, 200000, 20000000)),
                                 int(count(parser, players, 100000, 20000000)),
                                 quint32(count(parser, seed, 1, qint64(UINT32_MAX))));
        } else if (kind != u"progress") {
            throw UsageError{QStringLiteral("unknown kind \"%1\" (demo, large or progress)").arg(echoed(kind))};
        }
    } catch (const UsageError &e) {
        printLine(e.message);
        printLine(QStringLiteral("usage: savegen demo OUT | savegen large OUT [--persons N] [--players M] [--seed S] | "
                                 "savegen progress EARLIER OUT [--seasons N]; see savegen --help"));
        return Usage;
    } catch (const ExportError &e) {   // --help or --version could not be written
        return outputFailed(e);
    }

    if (kind == u"progress") {
        try {
            // Refused before the load when OUT already is the earlier save; the write checks again
            // against the file the load read.
            refuseProtected(out, saveBeforeLoad(earlier));
        } catch (const ExportError &e) {
            return outputFailed(e);
        }
        LaterSave later;
        try {
            later = laterSave(earlier, int(progressSeasons));
        } catch (const std::exception &e) {
            printLine(QString::fromUtf8(e.what()));
            return LoadFailed;
        }
        try {
            writeOutput(out, later.bytes, loadedSave(earlier, later.earlierSource));
        } catch (const ExportError &e) {
            return outputFailed(e);
        }
        printLine(QStringLiteral("%1: %2 players, %3 season(s) after %4")
                      .arg(echoed(out))
                      .arg(later.players)
                      .arg(progressSeasons)
                      .arg(echoed(earlier)));
        return Success;
    }

    const qint64 recipeMs = timer.restart();
    const QByteArray bytes = writeSave(recipe);
    const qint64 writeMs = timer.restart();
    try {
        writeOutput(out, bytes, ProtectedFiles());
    } catch (const ExportError &e) {
        return outputFailed(e);
    }
    printLine(QStringLiteral("%1: %2 bytes, %3 persons, %4 players, %5 clubs, %6 nations, %7 names; "
                             "world %8 ms, bytes %9 ms, file %10 ms")
                  .arg(echoed(out))
                  .arg(bytes.size())
                  .arg(recipe.persons.size())
                  .arg(recipe.players.size())
                  .arg(recipe.clubs.size())
                  .arg(recipe.nations.size())
                  .arg(recipe.names.size())
                  .arg(recipeMs)
                  .arg(writeMs)
                  .arg(timer.elapsed()));
    return Success;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    // Before anything opens a file; the arguments are kept for the standard streams' guard.
    streams::guard(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("savegen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTREL_VERSION));
    try {
        return run(app, argc, argv);
    } catch (const streams::StandardErrorIsASave &) {
        return OutputFailed;   // nothing may be said: standard error is the save savegen reads
    }
}
