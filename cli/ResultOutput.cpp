/*
 * Helpers shared by the commands that write a table: loading a save with readable failure
 * messages, checking a player filter, reading and checking the output options, writing the result,
 * and resolving a --columns list. The order of calls is: OutputOptions::read, then refuseSave (or
 * refuseSaveAndLoad) before loading, then write. loadForCommand fills a ProtectedFiles with the
 * file it read, and write receives that same set. Every failure either throws UsageError or prints
 * through printError and returns an exit code, with Success meaning nothing went wrong.
 */
#include "ResultOutput.h"

#include "TableOrder.h"
#include "export/OutputFile.h"
#include "playertable/FilterExpression.h"
#include "playertable/LoadPath.h"
#include "savefile/LoadMessages.h"
#include "savefile/SaveData.h"

namespace kestrel::cli {

int loadForCommand(const QString &command, const QString &save, PlayerTable &table, ProtectedFiles &saves)
{
    // Only data.source outlives this call; it ends up in `saves`, which names the file that was
    // read.
    SaveData data;
    RunLog log;
    // SaveError is caught before std::exception so that save faults get describeLoadFailure's
    // summary and detail lines; any other exception is reported as an unreadable player record.
    // Both paths return LoadFailed.
    try {
        loadPlayers(save, data, table, log);
    } catch (const SaveError &e) {
        const LoadFailureText text = describeLoadFailure(e, MessageLanguage::English);
        printError(command, QStringLiteral("the load of %1 did not complete: %2").arg(save, text.summary));
        printError(command, QStringLiteral("detail: ") + text.detail);
        return LoadFailed;
    } catch (const std::exception &e) {
        printError(command, QStringLiteral("the load of %1 did not complete: a player record could not be "
                                           "read: %2").arg(save, QString::fromUtf8(e.what())));
        return LoadFailed;
    }
    // An assignment, not an add: after a successful load, `saves` names exactly this one save.
    saves = loadedSave(save, data.source);
    return Success;
}

void checkPlayerFilter(const QString &text)
{
    try {
        // The parse only validates the text; its result is discarded, and a FilterError becomes a
        // UsageError carrying the player-fields hint.
        FilterExpression::parse(text);
    } catch (const FilterError &e) {
        throw UsageError{filterErrorMessage(e, playerFieldsHint())};
    }
}

OutputOptions::OutputOptions()
    : m_format(QStringList{QStringLiteral("format")},
               QStringLiteral("csv, json, xlsx (Office Open XML) or xls (BIFF worksheet). Default: the --output "
                              "file's extension (.csv, .json, .xlsx, .xls), else csv; xlsx and xls need --output."),
               QStringLiteral("FORMAT"))
    , m_output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
               QStringLiteral("Write to FILE; - is standard output (the default). A regular file is replaced only "
                              "once complete; the loaded save is never overwritten."),
               QStringLiteral("FILE"))
    , m_noTitle(QStringList{QStringLiteral("no-title")}, QStringLiteral("Leave out the title line (csv) or row (xls, xlsx)."))
    , m_bom(QStringList{QStringLiteral("bom")}, QStringLiteral("Begin the CSV with a UTF-8 byte-order mark (for Excel)."))
{
}

void OutputOptions::addTo(CommandParser &cmd) const
{
    for (const QCommandLineOption *o : {&m_format, &m_output, &m_noTitle, &m_bom})
        cmd.addOption(*o);
}

void OutputOptions::read(QCommandLineParser &p)
{
    // Without -o, `output` keeps its default "-", which means standard output.
    if (p.isSet(m_output))
        output = p.value(m_output);
    // An explicit "-o ''" reaches here as an empty name and is refused.
    if (output.isEmpty())
        throw UsageError{QStringLiteral("--output: an empty file name (use - for standard output)")};
    // An empty --format is refused here, before outputFormat would fall back to the extension or
    // to csv.
    if (p.isSet(m_format) && p.value(m_format).isEmpty())
        throw UsageError{QStringLiteral("--format: an empty format (csv, json, xlsx or xls)")};
    format = outputFormat(p.value(m_format), output);
    // This tests p.isSet rather than the value of `output`, so "-o -" satisfies it but the default
    // "-" does not.
    if ((format == TableFormat::Xls || format == TableFormat::Xlsx) && !p.isSet(m_output))
        throw UsageError{QStringLiteral("--format %1 needs --output FILE (-o - for standard output)")
                             .arg(tableFormatName(format))};
    title = !p.isSet(m_noTitle);
    bom = p.isSet(m_bom);
    // The check runs after the format is resolved, so "--bom -o out.xlsx" fails even without
    // --format.
    if (bom && format != TableFormat::Csv)
        throw UsageError{QStringLiteral("--bom is for --format csv")};
}

int OutputOptions::refuseSave(const QString &command, const QString &save) const
{
    try {
        // Any ExportError from the check is printed by outputFailed, and its code is returned.
        refuseProtected(output, saveBeforeLoad(save));
    } catch (const ExportError &e) {
        return outputFailed(command, e);
    }
    return Success;
}

int OutputOptions::refuseSaveAndLoad(const QString &command, const QString &save, PlayerTable &table,
                                     ProtectedFiles &saves) const
{
    // A non-zero code from refuseSave returns at once, and the load is never attempted.
    if (const int code = refuseSave(command, save))
        return code;
    return loadForCommand(command, save, table, saves);
}

int OutputOptions::write(const QString &command, PlayerTable &table, const std::vector<int> &columns,
                         const ProtectedFiles &saves) const
{
    // The column order passes through unchanged; the table supplies the row order.
    ExportOptions options;
    options.order = columns;
    options.writeTitle = title;
    options.bom = bom;
    try {
        // ExportError gets outputFailed's wording; any other std::exception prints its what() text
        // and returns OutputFailed.
        writeTable(format, table, options, output, saves);
    } catch (const ExportError &e) {
        return outputFailed(command, e);
    } catch (const std::exception &e) {
        printError(command, QString::fromUtf8(e.what()));
        return OutputFailed;
    }
    return Success;
}

std::vector<int> resultColumns(const QString &list, const std::vector<FieldDef> &fields)
{
    // "all" skips this check. Otherwise "Name,,Age", a trailing comma or an empty list is refused
    // here as "an empty field name", before parseColumns runs.
    if (list.trimmed().compare(u"all", Qt::CaseInsensitive) != 0) {
        for (const QString &part : list.split(u','))
            if (part.trimmed().isEmpty())
                throw UsageError{QStringLiteral("--columns: an empty field name")};
    }
    // A field list counts as player-based when it has at least kFieldCount entries and starts with
    // the player fields' first name. The hint then lists only the extra fields, for example "…;
    // also Slot, Rating, Score" for lineup.
    const bool playerBased = fields.size() >= size_t(kFieldCount) && fields[0].name == playerFields()[0].name;
    QStringList own;
    for (size_t i = playerBased ? size_t(kFieldCount) : 0; i < fields.size(); ++i)
        own << fields[i].name;
    const QString hint = playerBased
        ? QStringLiteral("%1; also %2").arg(playerFieldsHint(), own.join(QStringLiteral(", ")))
        : QStringLiteral("the fields: %1").arg(own.join(QStringLiteral(", ")));
    return parseColumns(list, fields, hint);
}

} // namespace kestrel::cli
