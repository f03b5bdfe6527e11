// savegen: writes the demo save or a large benchmark save.
//   savegen demo OUT
//   savegen large OUT [--persons N] [--players M] [--seed S]
//   savegen progress EARLIER OUT [--seasons N]
// OUT may be - for standard output. Exit 0 on success, 2 on a usage error, 3 when OUT cannot be
// written (the exit codes of kestrel-cli).

#include "Progress.h"
#include "SaveGen.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#ifndef KESTREL_VERSION
#define KESTREL_VERSION "unknown"
#endif

namespace {

enum Exit { Success = 0, Usage = 2, OutputFailed = 3 };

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
    "\nExit status: 0 success, 2 usage error, 3 OUT could not be written.\n";

bool writeAll(int fd, const QByteArray &bytes, QString *error)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

qint64 count(const QCommandLineParser &parser, const QCommandLineOption &option, qint64 fallback, qint64 max)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const qint64 v = parser.value(option).toLongLong(&ok);
    if (!ok || v < 0 || v > max)
        throw UsageError{QStringLiteral("--%1: \"%2\" is not a whole number from 0 to %3")
                             .arg(option.names().constLast(), parser.value(option)).arg(max)};
    return v;
}

void printLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char **argv)
{
    using namespace kestrel::savegen;
    std::signal(SIGPIPE, SIG_IGN);
    // A closed standard stream gets a read-only placeholder: no file opened later lands on it.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDONLY) != fd)
            break;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("savegen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTREL_VERSION));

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
    parser.addPositionalArgument(QStringLiteral("KIND"), QStringLiteral("demo or large."));
    parser.addPositionalArgument(QStringLiteral("OUT"), QStringLiteral("The file to write; - is standard output."));

    QString kind, out;
    SaveRecipe recipe;
    QElapsedTimer timer;
    timer.start();
    try {
        if (!parser.parse(app.arguments())) {
            const QStringList unknown = parser.unknownOptionNames();
            throw UsageError{unknown.isEmpty() ? parser.errorText()
                                               : QStringLiteral("unknown option %1%2")
                                                     .arg(unknown.first().size() == 1 ? u"-" : u"--", unknown.first())};
        }
        if (parser.isSet(help)) {
            QString text = parser.helpText() + QString::fromUtf8(kHelpEnd);
            QString error;
            return writeAll(STDOUT_FILENO, text.toUtf8(), &error) ? Success : OutputFailed;
        }
        if (parser.isSet(version)) {
            QString error;
            return writeAll(STDOUT_FILENO, QByteArray("savegen " KESTREL_VERSION "\n"), &error) ? Success
                                                                                                : OutputFailed;
        }
        const QStringList args = parser.positionalArguments();
        if (args.value(0) == u"progress") {
            if (args.size() != 3)
                throw UsageError{QStringLiteral("progress needs EARLIER and OUT")};
            const qint64 n = count(parser, seasons, 1, 100);
            QString error;
            qint64 written = 0;
            const int code = writeProgressSave(args[1], args[2], int(std::max<qint64>(n, 1)), &error, &written);
            if (code != 0) {
                printLine(stderr, QStringLiteral("savegen: ") + error);
                return code;
            }
            printLine(stderr, QStringLiteral("savegen: %1: %2 players, %3 season(s) after %4").arg(args[2]).arg(written).arg(n).arg(args[1]));
            return Success;
        }
        if (parser.isSet(seasons))
            throw UsageError{QStringLiteral("--seasons is for progress")};
        if (args.size() != 2)
            throw UsageError{QStringLiteral("expected KIND and OUT, got %1 arguments").arg(args.size())};
        kind = args[0];
        out = args[1];
        if (out.isEmpty())
            throw UsageError{QStringLiteral("OUT is empty (use - for standard output)")};
        if (kind == u"demo") {
            if (parser.isSet(persons) || parser.isSet(players) || parser.isSet(seed))
                throw UsageError{QStringLiteral("--persons, --players and --seed are for large")};
            recipe = demoRecipe();
        } else if (kind == u"large") {
            recipe = largeRecipe(int(count(parser, persons, 200000, 20000000)),
                                 int(count(parser, players, 100000, 20000000)),
                                 quint32(count(parser, seed, 1, qint64(UINT32_MAX))));
        } else {
            throw UsageError{QStringLiteral("unknown kind \"%1\" (demo or large)").arg(kind)};
        }
    } catch (const UsageError &e) {
        printLine(stderr, QStringLiteral("savegen: ") + e.message);
        printLine(stderr, QStringLiteral("usage: savegen demo OUT | savegen large OUT [--persons N] [--players M] "
                                         "[--seed S]; see savegen --help"));
        return Usage;
    }

    const qint64 recipeMs = timer.restart();
    SaveLayout layout;
    const QByteArray bytes = writeSave(recipe, &layout);
    const qint64 writeMs = timer.restart();

    QString error;
    const bool written = out == u"-" ? writeAll(STDOUT_FILENO, bytes, &error) : writeFile(out, bytes, &error);
    if (!written) {
        printLine(stderr, QStringLiteral("savegen: cannot write %1: %2").arg(out, error));
        return OutputFailed;
    }
    printLine(stderr, QStringLiteral("savegen: %1: %2 bytes, %3 persons, %4 players, %5 clubs, %6 nations, %7 names; "
                                     "world %8 ms, bytes %9 ms, file %10 ms")
                          .arg(out).arg(bytes.size()).arg(recipe.persons.size()).arg(recipe.players.size())
                          .arg(recipe.clubs.size()).arg(recipe.nations.size()).arg(recipe.names.size())
                          .arg(recipeMs).arg(writeMs).arg(timer.elapsed()));
    return Success;
}
