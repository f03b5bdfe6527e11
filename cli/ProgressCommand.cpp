// kestrel-cli progress EARLIER LATER: the players of two saves of one career, matched by UID,
// with their earlier values and changes.
#include "CliSupport.h"
#include "Commands.h"
#include "TableOrder.h"

#include "export/Exporters.h"
#include "export/JsonExport.h"
#include "export/OutputFile.h"
#include "export/XlsxExport.h"
#include "progress/ProgressTable.h"

#include <QCommandLineParser>

using namespace kestrel;
using namespace kestrel::cli;
using namespace kestrel::progress;

namespace {

const QString kCommand = QStringLiteral("progress");
const QString kDefaultColumns = QStringLiteral("Name,Age,Status,Club,Club0,CA,CA0,dCA,PA,dPA");

// Where the progress fields are listed, as the messages say it.
const QString kFieldsHint = QStringLiteral("the player fields, Status, Club0, <name>0 and d<name>: docs/fields.md");

// "Name,dCA" or "all": field positions in the order given.
std::vector<int> progressColumns(const QString &list)
{
    if (list.trimmed().compare(u"all", Qt::CaseInsensitive) != 0) {
        for (const QString &part : list.split(u','))
            if (part.trimmed().isEmpty())
                throw UsageError{QStringLiteral("--columns: an empty field name")};
    }
    return parseColumns(list, progressFields(), kFieldsHint);
}

// "dCA:desc,Age:asc,Name": the keys as the players command takes them, over the progress fields.
std::vector<SortKey> progressSortKeys(const QString &text)
{
    return parseSortKeys(text, progressFields(), kFieldsHint);
}

} // namespace

int runProgress(const QStringList &args)
{
    CommandParser cmd(kCommand,
                      QStringLiteral("Compares two saves of one career: one row per player matched by UID, with the later\n"
                                     "save's fields, Status (both, new, gone), Club0 and, for Age, CA, PA, the personality\n"
                                     "ratings, the attributes, the position and foot ratings, the earlier value <name>0 and\n"
                                     "the change d<name> (docs/fields.md). Saves given in the wrong order are compared the\n"
                                     "right way round; the notes go to standard error."),
                      2);
    cmd.addPositional(QStringLiteral("EARLIER"), QStringLiteral("The earlier save; - is standard input."));
    cmd.addPositional(QStringLiteral("LATER"), QStringLiteral("The later save; - is standard input."));
    const QCommandLineOption filter(QStringList{QStringLiteral("filter")},
        QStringLiteral("Keep the rows that pass EXPR, in the table's filter language, e.g. \"dCA >= 10 and Age <= 21\". "
                       "An empty value (new and gone players have no changes) passes no comparison."), QStringLiteral("EXPR"));
    const QCommandLineOption status(QStringList{QStringLiteral("status")},
        QStringLiteral("both, new, gone or all (default)."), QStringLiteral("STATUS"));
    const QCommandLineOption sort(QStringList{QStringLiteral("sort")},
        QStringLiteral("Keys separated by commas, the first first: FIELD, FIELD:asc or FIELD:desc (also :A, :D), "
                       "e.g. Age:asc,dCA:desc. Default: dCA:desc."), QStringLiteral("KEYS"));
    const QCommandLineOption columns(QStringList{QStringLiteral("columns")},
        QStringLiteral("Field names separated by commas, in the order given, or all. Default: %1.").arg(kDefaultColumns),
        QStringLiteral("LIST"));
    const QCommandLineOption format(QStringList{QStringLiteral("format")},
        QStringLiteral("csv, json, xlsx or xls. Default: the --output file's extension, else csv; xlsx and xls need --output."), QStringLiteral("FORMAT"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write to FILE; - is standard output (the default). Neither save is ever overwritten."), QStringLiteral("FILE"));
    const QCommandLineOption noTitle(QStringList{QStringLiteral("no-title")},
        QStringLiteral("Leave out the title line (csv) or row (xls, xlsx)."));
    for (const QCommandLineOption *o : {&filter, &status, &sort, &columns, &format, &output, &noTitle})
        cmd.addOption(*o);

    ProgressQuery query;
    std::vector<SortKey> sortKeys;
    TableFormat fmt = TableFormat::Csv;
    QString target = QStringLiteral("-");
    std::vector<int> shownColumns;
    try {
        if (!cmd.parse(args, 2))
            return Success;
        QCommandLineParser &p = cmd.parser();
        const QStringList positionals = p.positionalArguments();
        if (positionals.size() != 2 || positionals[0].isEmpty() || positionals[1].isEmpty())
            throw UsageError{QStringLiteral("give the earlier and the later save")};
        if (positionals[0] == u"-" && positionals[1] == u"-")
            throw UsageError{QStringLiteral("standard input (-) can be only one of the saves; give the other by its name")};
        query.earlierPath = positionals[0];
        query.laterPath = positionals[1];
        query.filter = p.value(filter);
        if (p.isSet(status) && !parseStatusChoice(p.value(status), query.status))
            throw UsageError{QStringLiteral("--status: unknown status %1 (both, new, gone or all)").arg(echoed(p.value(status)))};
        sortKeys = progressSortKeys(p.isSet(sort) ? p.value(sort) : QStringLiteral("dCA:desc"));
        shownColumns = progressColumns(p.isSet(columns) ? p.value(columns) : kDefaultColumns);
        if (p.isSet(output))
            target = p.value(output);
        if (target.isEmpty())
            throw UsageError{QStringLiteral("--output: an empty file name (use - for standard output)")};
        if (p.isSet(format) && p.value(format).isEmpty())
            throw UsageError{QStringLiteral("--format: an empty format (csv, json, xlsx or xls)")};
        fmt = outputFormat(p.value(format), target);
        if ((fmt == TableFormat::Xlsx || fmt == TableFormat::Xls) && !p.isSet(output))
            throw UsageError{QStringLiteral("--format %1 needs --output FILE").arg(tableFormatName(fmt))};
        // The filter is checked before the loads.
        PlayerTable check(progressFields());
        query.sort = check.sortKeyText(sortKeys.front());
        applyQuery(check, query.filter, query.status, query.sort);
    } catch (const UsageError &e) {
        printError(kCommand, e.message);
        printError(kCommand, QStringLiteral("see kestrel-cli progress --help"));
        return Usage;
    } catch (const FilterError &e) {
        printError(kCommand, filterErrorMessage(e, kFieldsHint));
        return Usage;
    } catch (const TableError &e) {
        printError(kCommand, QStringLiteral("--filter: ") + e.message());
        return Usage;
    } catch (const ExportError &e) {
        return outputFailed(kCommand, e);
    }

    // Refused before the loads when the output already is one of the saves (standard output
    // included); the write checks again against the files the loads read.
    try {
        ProtectedFiles saves = saveBeforeLoad(query.earlierPath);
        saves.add(saveBeforeLoad(query.laterPath));
        refuseProtected(target, saves);
    } catch (const ExportError &e) {
        return outputFailed(kCommand, e);
    }

    Progress progress;
    try {
        progress = queryProgress(query);
        // The table sorts by every key at once.
        progress.table = sortTable(std::move(progress.table), sortKeys, shownColumns);
    } catch (const ProgressLoadError &e) {
        printError(kCommand, QStringLiteral("the load of %1 did not complete: %2").arg(e.path(), e.message()));
        return LoadFailed;
    }
    for (const QString &note : progress.report.notes())
        printError(kCommand, note);
    printError(kCommand, progress.report.summary());

    PlayerTable &table = *progress.table;
    ExportOptions options;
    options.order = shownColumns;
    options.writeTitle = !cmd.parser().isSet(noTitle);
    ProtectedFiles saves = loadedSave(query.earlierPath, progress.earlierSource);
    saves.add(loadedSave(query.laterPath, progress.laterSource));
    try {
        writeTable(fmt, table, options, target, saves);
    } catch (const ExportError &e) {
        return outputFailed(kCommand, e);
    } catch (const std::exception &e) {
        printError(kCommand, QString::fromUtf8(e.what()));
        return OutputFailed;
    }
    return Success;
}
