// savegen: writes the demo save, a large benchmark save, or later seasons of a career.
//   savegen demo OUT
//   savegen large OUT [--persons N] [--players M] [--seed S]
//   savegen progress EARLIER OUT [--seasons N] [--seed S]
//   savegen career FOLDER --seasons N [--from SAVE] [--seed S]
// OUT may be - for standard output. It, and every season a career writes into FOLDER, is written as
// kestrel-cli writes its outputs, through export's one door (never over the save read under any
// name; a regular file replaced only once complete), with kestrel-cli's rule for names and its
// exit codes: 0 success, 1 EARLIER or SAVE could not be loaded, 2 usage error, 3 OUT or FOLDER
// could not be written, 141 the reader of standard output went away.

#include "Progress.h"
#include "SaveGen.h"

#include "export/CommandLine.h"
#include "export/Exporters.h"
#include "export/OutputFile.h"
#include "savefile/SaveReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <system_error>

#ifndef KESTREL_VERSION
// Builds that do not define the version print "unknown" for --version.
#define KESTREL_VERSION "unknown"
#endif

using namespace kestrel;
using namespace kestrel::exitcode;

namespace {

// Thrown while the command line is read; run prints the message and the short usage, then returns
// Usage.
struct UsageError
{
    QString message;
};

// Appended to the parser's own help text for --help.
const char kHelpEnd[] =
    "\nKinds:\n"
    "  demo    a realistic synthetic save (the one ./run opens)\n"
    "  large   a large save for benchmarks; --persons, --players and --seed apply\n"
    "  progress EARLIER OUT\n"
    "          the same career --seasons seasons (default 1) after the save EARLIER\n"
    "  career FOLDER --seasons N\n"
    "          N seasons of one career into FOLDER (made if missing), one save each, named\n"
    "          STEM-yyyy-mm-dd.sav after its game date: season 1 is the demo save (STEM career) or\n"
    "          --from SAVE (STEM its name; when SAVE lies in FOLDER it stays as it is), each next\n"
    "          season the one before a year on, as progress makes it\n"
    "\nOUT and the seasons are written as kestrel-cli writes: never over the save read under any\n"
    "name, a regular file replaced only once complete. Exit status: 0 success, 1 EARLIER or SAVE\n"
    "could not be loaded, 2 usage error, 3 OUT or FOLDER could not be written (or is the save\n"
    "read), 141 the reader of standard output went away.\n";

const char kUsage[] = "usage: savegen demo OUT | savegen large OUT [--persons N] [--players M] [--seed S] | "
                      "savegen progress EARLIER OUT [--seasons N] [--seed S] | "
                      "savegen career FOLDER --seasons N [--from SAVE] [--seed S]; see savegen --help";

// Returns fallback when the option is absent. Otherwise its value must parse as a whole number in
// [min, max], or a UsageError names the option's last name and the allowed range; "--seasons 0"
// passes with min 0 and fails with min 1.
qint64 count(const QCommandLineParser &parser, const QCommandLineOption &option, qint64 fallback, qint64 max,
             qint64 min = 0)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const qint64 v = parser.value(option).toLongLong(&ok);
    if (!ok || v < min || v > max)
        throw UsageError{QStringLiteral("--%1: \"%2\" is not a whole number from %3 to %4")
                             .arg(option.names().constLast(), echoed(parser.value(option)))
                             .arg(min)
                             .arg(max)};
    return v;
}

void printLine(const QString &line)
{
    // Every message goes through the shared message writer with the "savegen: " prefix.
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

// savegen career: the seasons one after the other, each written before the next is made, so that
// one season's recipe and bytes are held at a time.
int writeCareer(const QString &folder, int seasons, const QString &fromPath, quint32 seed)
{
    using namespace kestrel::savegen;
    // One timer is restarted after each phase, so each restart returns the time spent in that
    // phase only.
    QElapsedTimer timer;
    timer.start();
    // Said before the load: a FOLDER that is a file (or anything else but a folder) takes no season.
    const QFileInfo folderInfo(folder);
    // Checked before season 1 is loaded or made, so a bad FOLDER fails fast with 3.
    if (folderInfo.exists() && !folderInfo.isDir()) {
        printLine(QStringLiteral("%1: not a folder").arg(echoed(folder)));
        return OutputFailed;
    }

    EarlierSave first;
    ProtectedFiles protectedFiles;
    try {
        if (fromPath.isEmpty()) {
            // The demo save is written to bytes and read back, so the career starts from exactly
            // what those bytes hold.
            first.bytes = writeSave(demoRecipe());
            first.recipe = recipeFromBytes(first.bytes);   // as progress reads the demo save
        } else {
            first = loadEarlierSave(fromPath);
            // Collects the file that was read, so no season can be written over it under any of
            // its names.
            protectedFiles = loadedSave(fromPath, first.source);
        }
    } catch (const std::exception &e) {
        printLine(QString::fromUtf8(e.what()));
        return LoadFailed;
    }
    const qint64 loadMs = timer.restart();
    const quint16 days = first.recipe.dateDays;
    const quint8 years = first.recipe.dateYears;
    // The game year is a quint8 and each later season adds one. From dateYears 250, at most 5 more
    // seasons fit, so --seasons 7 asks for 6 and is refused as a usage error.
    if (seasons - 1 > 255 - int(years)) {
        printLine(QStringLiteral("%1: its game date %2 moves on at most %3 more season(s); --seasons %4 is too many")
                      .arg(echoed(fromPath), gameDateFrom(days, years).toString(Qt::ISODate))
                      .arg(255 - int(years))
                      .arg(seasons));
        return Usage;
    }

    std::error_code made;
    // Makes FOLDER and any missing parents; an existing folder is not an error here.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), made);
    if (made) {
        printLine(QStringLiteral("%1: cannot make the folder: %2")
                      .arg(echoed(folder), QString::fromStdString(made.message())));
        return OutputFailed;
    }
    const QDir dir(folder);
    // SAVE in FOLDER is season 1 already, under its own name.
    const bool firstStays = !fromPath.isEmpty() && fromPath != u"-"
                            && QFileInfo(fromPath).absoluteDir().canonicalPath() == dir.canonicalPath();
    const QString stem = careerStem(fromPath);
    QStringList targets;
    // Every season's file name is fixed up front from the stem and that season's game date, so the
    // refusal below can check them all before anything is written.
    for (int s = 0; s < seasons; ++s)
        targets.push_back(dir.filePath(seasonFileName(stem, gameDateFrom(days, quint8(years + s)))));

    qint64 progressMs = 0, bytesMs = 0, filesMs = 0;
    // Reports one written season, numbering seasons from 1 for the message.
    auto written = [&](int s, qint64 size) {
        printLine(QStringLiteral("%1: season %2 of %3, %4 bytes, game date %5")
                      .arg(echoed(targets[s]))
                      .arg(s + 1)
                      .arg(seasons)
                      .arg(size)
                      .arg(gameDateFrom(days, quint8(years + s)).toString(Qt::ISODate)));
    };
    try {
        // Every name is refused before a season is written when it already is the save read.
        for (int s = firstStays ? 1 : 0; s < seasons; ++s)
            refuseProtected(targets[s], protectedFiles);
        if (firstStays) {
            printLine(QStringLiteral("%1: season 1 of %2, kept as it is").arg(echoed(fromPath)).arg(seasons));
        } else {
            writeOutput(targets[0], first.bytes, protectedFiles);
            written(0, first.bytes.size());
            filesMs += timer.restart();
        }
        // The career takes the recipe over, and first is cleared so season 1's bytes are not held
        // while later seasons are made.
        Career career(std::move(first.recipe), seed);
        first = EarlierSave{};
        // Each season is made, turned into bytes and written before the next, and the first write
        // that fails ends the run with earlier seasons left in place.
        for (int s = 1; s < seasons; ++s) {
            career.next();
            progressMs += timer.restart();
            const QByteArray bytes = writeSave(career.season());
            bytesMs += timer.restart();
            writeOutput(targets[s], bytes, protectedFiles);
            written(s, bytes.size());
            filesMs += timer.restart();
        }
    } catch (const ExportError &e) {
        return outputFailed(e);
    }
    printLine(QStringLiteral("%1: %2 season(s); season 1 %3 ms, progress %4 ms, bytes %5 ms, files %6 ms")
                  .arg(echoed(folder))
                  .arg(seasons)
                  .arg(loadMs)
                  .arg(progressMs)
                  .arg(bytesMs)
                  .arg(filesMs));
    return Success;
}

// Parses and checks the command line first, with every usage problem ending in 2. Then career goes
// to writeCareer, progress loads, advances and writes, and demo or large build a recipe and write
// it.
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
                                  QStringLiteral("large: the random seed (default 1); progress and career: the seed of "
                                                 "the seasons' changes (default 7)."),
                                  QStringLiteral("S"));
    const QCommandLineOption seasons(QStringList{QStringLiteral("seasons")},
                                     QStringLiteral("progress: seasons after EARLIER (default 1); career: seasons "
                                                    "written, 1 to 100."),
                                     QStringLiteral("N"));
    const QCommandLineOption from(QStringList{QStringLiteral("from")},
                                  QStringLiteral("career: season 1 (default: the demo save); - is standard input."),
                                  QStringLiteral("SAVE"));
    // Registered through one list so every option shows up in the help text.
    for (const QCommandLineOption *o : {&help, &version, &persons, &players, &seed, &seasons, &from})
        parser.addOption(*o);
    parser.addPositionalArgument(QStringLiteral("KIND"),
                                 QStringLiteral("demo, large, progress EARLIER, or career (then FOLDER instead of OUT)."));
    parser.addPositionalArgument(QStringLiteral("OUT"), QStringLiteral("The file to write; - is standard output."));

    QString kind, out, earlier;
    SaveRecipe recipe;
    qint64 progressSeasons = 0;
    quint32 progressSeed = 7;
    QElapsedTimer timer;
    timer.start();
    try {
        // Arguments that are not valid text are refused before parsing.
        const QString notText = argumentNotText(argc, argv);
        if (!notText.isEmpty())
            throw UsageError{notText};
        if (!parser.parse(app.arguments())) {
            const QStringList unknown = parser.unknownOptionNames();
            // An unknown option is echoed with one dash for a single-letter name and two
            // otherwise.
            throw UsageError{unknown.isEmpty() ? parser.errorText()
                                               : QStringLiteral("unknown option %1%2")
                                                     .arg(unknown.first().size() == 1 ? u"-" : u"--", echoed(unknown.first()))};
        }
        const QStringList args = parser.positionalArguments();
        // The one save savegen reads: standard output and standard error never land on it.
        streams::nameSaves(args.value(0) == u"progress"                        ? args.mid(1, 1)
                           : args.value(0) == u"career" && parser.isSet(from) ? QStringList{parser.value(from)}
                                                                               : QStringList());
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
            // For progress, --seasons 0 passes count and is raised to 1.
            progressSeasons = std::max<qint64>(count(parser, seasons, 1, 100), 1);
            earlier = args[1];
            out = args[2];
        } else if (kind == u"career") {
            if (args.size() != 2)
                throw UsageError{QStringLiteral("career needs FOLDER (and --seasons N)")};
            if (!parser.isSet(seasons))
                throw UsageError{QStringLiteral("career needs --seasons N")};
            // For career, --seasons must be present and from 1 to 100.
            progressSeasons = count(parser, seasons, 1, 100, 1);
            out = args[1];
            if (out == u"-")
                throw UsageError{QStringLiteral("career writes a file per season into FOLDER, not to standard output")};
            earlier = parser.value(from);
            if (parser.isSet(from) && earlier.isEmpty())
                throw UsageError{QStringLiteral("--from: an empty file name (use - for standard input)")};
        } else {
            if (parser.isSet(seasons))
                throw UsageError{QStringLiteral("--seasons is for progress and career")};
            if (args.size() != 2)
                throw UsageError{QStringLiteral("expected KIND and OUT, got %1 arguments").arg(args.size())};
            out = args[1];
        }
        if (parser.isSet(from) && kind != u"career")
            throw UsageError{QStringLiteral("--from is for career")};
        // An empty OUT, or an empty EARLIER for progress, is a usage error; "-" is the way to name
        // standard output.
        if (out.isEmpty() || (kind == u"progress" && earlier.isEmpty()))
            throw UsageError{QStringLiteral("an empty file name (use - for standard output)")};
        if (kind == u"demo") {
            if (parser.isSet(persons) || parser.isSet(players) || parser.isSet(seed))
                throw UsageError{QStringLiteral("--persons, --players and --seed are for large")};
            recipe = demoRecipe();
        } else if (kind == u"large") {
            // Counts up to 20,000,000 are allowed; the seed must fit in 32 bits.
            recipe = largeRecipe(int(count(parser, persons, 200000, 20000000)),
                                 int(count(parser, players, 100000, 20000000)),
                                 quint32(count(parser, seed, 1, qint64(UINT32_MAX))));
        } else if (kind == u"progress" || kind == u"career") {
            if (parser.isSet(persons) || parser.isSet(players))
                throw UsageError{QStringLiteral("--persons and --players are for large")};
            // The seed of the seasons' changes, 7 when not given.
            progressSeed = quint32(count(parser, seed, 7, qint64(UINT32_MAX)));
        } else {
            throw UsageError{QStringLiteral("unknown kind \"%1\" (demo, large, progress or career)").arg(echoed(kind))};
        }
    } catch (const UsageError &e) {
        printLine(e.message);
        printLine(QString::fromUtf8(kUsage));
        return Usage;
    } catch (const ExportError &e) {   // --help or --version could not be written
        return outputFailed(e);
    }

    if (kind == u"career")
        return writeCareer(out, int(progressSeasons), earlier, progressSeed);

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
            later = laterSave(earlier, int(progressSeasons), progressSeed);
        } catch (const std::exception &e) {
            printLine(QString::fromUtf8(e.what()));
            return LoadFailed;
        }
        try {
            // The check repeats against the file the load actually read.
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

    // Time since the timer started: parsing plus building the recipe.
    const qint64 recipeMs = timer.restart();
    const QByteArray bytes = writeSave(recipe);
    const qint64 writeMs = timer.restart();
    try {
        // demo and large read no save, so nothing is protected.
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
    // With SIGPIPE ignored, a write to a closed pipe fails with an error instead of ending the
    // process, and outputFailed can return 141.
    std::signal(SIGPIPE, SIG_IGN);
    // Before anything opens a file; the arguments are kept for the standard streams' guard.
    streams::guard(argc, argv);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("savegen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTREL_VERSION));
    try {
        return run(app, argc, argv);
    } catch (const streams::StandardErrorIsASave &) {
        // Thrown when standard error is found to be the save savegen reads, so even a message
        // could overwrite it.
        return OutputFailed;   // nothing may be said: standard error is the save savegen reads
    }
}
