#include "Commands.h"

#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveError.h"
#include "savefile/SaveReader.h"

#include <cstdio>

using namespace kestrel;

namespace {

void printLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
}

QString summary(const SaveData &data, bool complete)
{
    return QStringLiteral("persons %1, players %2, clubs %3, nations %4, names %5; the walk %6 at %7")
        .arg(data.persons.size())
        .arg(data.players.size())
        .arg(data.clubs.size())
        .arg(data.nations.size())
        .arg(data.names.size())
        .arg(complete ? QStringLiteral("read the index tables and ended")
                      : QStringLiteral("stopped early"))
        .arg(data.position < 0 ? QStringLiteral("-0x") + RunLog::hex(quint64(-data.position))
                               : QStringLiteral("0x") + RunLog::hex(quint64(data.position)));
}

} // namespace

// Loads SAVE the way the window's confirm button does and prints the run log as it is written.
int runWalk(const QStringList &args)
{
    if (args.size() != 1 || args.first().isEmpty() || args.first().startsWith(QLatin1Char('-'))) {
        std::fputs("usage: kestrel-cli walk SAVE\n", stderr);
        return 2;
    }

    RunLog log;
    log.setSink([](const QString &line) { printLine(stdout, line); });
    SaveData data;
    int code = 0;
    QString reason;
    try {
        readSave(args.first(), data, log);
    } catch (const SaveFileError &e) {
        std::fflush(stdout);
        printLine(stderr, QStringLiteral("kestrel-cli: %1: %2").arg(args.first(), e.what_()));
        return 2;
    } catch (const SaveError &e) {
        code = 1;
        reason = e.message();
    }
    std::fflush(stdout);
    printLine(stderr, summary(data, code == 0));
    if (!data.clubSectionEnd.isEmpty())
        printLine(stderr, QStringLiteral("note: the club section ended early (the walk went on): ")
                              + data.clubSectionEnd);
    if (code != 0)
        printLine(stderr, QStringLiteral("kestrel-cli: the walk ended early: ") + reason);
    return code;
}
