// kestrel-cli walk SAVE: the run log of a load.
#include "Commands.h"

#include "export/Exporters.h"
#include "export/OutputFile.h"
#include "savefile/LoadMessages.h"
#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveError.h"
#include "savefile/SaveReader.h"

#include <optional>

namespace kestrel::cli {

namespace {

const QString kCommand = QStringLiteral("walk");

QString summary(const SaveData &data, bool complete)
{
    return QStringLiteral("persons %1, players %2, clubs %3, nations %4, names %5; the walk %6 at %7")
        .arg(data.personCount())
        .arg(data.playerCount())
        .arg(data.clubs.size())
        .arg(data.nations.size())
        .arg(data.names.size())
        .arg(complete ? QStringLiteral("read the index tables and ended")
                      : QStringLiteral("stopped early"))
        .arg(data.position < 0 ? QStringLiteral("-0x") + RunLog::hex(quint64(-data.position))
                               : QStringLiteral("0x") + RunLog::hex(quint64(data.position)));
}

// Loads SAVE the way the window's confirm button does and writes the run log: to standard output
// line by line as it is written, or to FILE once the walk is over.
int walk(const QString &save, const QString &target)
{
    // Standard output gets every line as the log writes it; the first failed write is kept and
    // ends the command with exit 3 once the walk is over.
    const bool toStdout = target == u"-";
    QByteArray collected;
    std::optional<ExportError> writeError;
    RunLog log;
    log.setSink([&](const QString &line) {
        const QByteArray bytes = line.toUtf8() + '\n';
        if (!toStdout) {
            collected += bytes;
            return;
        }
        if (writeError)
            return;
        try {
            writeStdout(bytes);
        } catch (const ExportError &e) {
            writeError = e;
        }
    });

    SaveData data;
    int code = Success;
    std::optional<SaveError> failure;
    bool unreadable = false;   // SaveFileError: nothing was walked
    try {
        readSave(save, data, log);
    } catch (const SaveError &e) {
        failure = e;
        unreadable = dynamic_cast<const SaveFileError *>(&e) != nullptr;
        code = LoadFailed;
    }
    if (!toStdout && !writeError) {
        try {
            writeTarget(target, collected, loadedSave(save, data.source));
        } catch (const ExportError &e) {
            writeError = e;
        }
    }
    if (writeError && writeError->kind() == ExportErrorKind::ClosedPipe)
        return ClosedPipe;   // the reader went away: nothing more to say to anyone

    // The human message first, the technical detail after.
    if (failure) {
        const LoadFailureText text = unreadable
            ? describeLoadFailure(SaveFileError(failure->offset(), failure->what_()), MessageLanguage::English)
            : describeLoadFailure(*failure, MessageLanguage::English);
        printError(kCommand, QStringLiteral("%1: %2").arg(save, text.summary));
    }
    if (!data.clubSectionEnd.isEmpty())
        printError(kCommand, QStringLiteral("note: the club section ended early (the walk went on): ")
                                 + data.clubSectionEnd);
    if (!unreadable)
        printError(QString(), summary(data, !failure));
    if (failure)
        printError(kCommand, QStringLiteral("the walk ended early: ") + failure->message());
    if (writeError)
        return outputFailed(kCommand, *writeError);
    return code;
}

} // namespace

Command walkCommand()
{
    return Command{
        .name = kCommand,
        .summary = QStringLiteral("the run log of a load: where every section starts, and exactly where and why a "
                                  "damaged file stops"),
        .description = QStringLiteral("Walks SAVE the way the window's load does and writes the run log: where every\n"
                                      "section starts, and exactly where and why a damaged file stops. A summary\n"
                                      "goes to standard error."),
        .arguments = {{.name = QStringLiteral("SAVE"), .save = true}},
        .output = Output::File,
        .prepare = [](const Invocation &) -> Run {
            return [](Invocation &inv) { return walk(inv.arguments.first(), inv.target); };
        },
    };
}

} // namespace kestrel::cli
