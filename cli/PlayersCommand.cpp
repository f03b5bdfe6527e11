#include "CliSupport.h"
#include "Commands.h"
#include "ResultOutput.h"
#include "TableOrder.h"

#include "export/Exporters.h"
#include "export/OutputFile.h"
#include "playertable/FilterExpression.h"

#include <memory>

using namespace kestrel;
using namespace kestrel::cli;

namespace {

const QString kCommand = QStringLiteral("players");
const QString kDefaultColumns = QStringLiteral("Name,Nation,Age,Club,Position,CA,PA");
const QString kDefaultSort = QStringLiteral("PA:desc");

struct Options
{
    QString save;
    QString filter;
    std::vector<SortKey> sort;
    std::vector<int> columns;
    TableFormat format = TableFormat::Csv;
    QString output = QStringLiteral("-");
    bool title = true;
    bool bom = false;
};

} // namespace

int runPlayers(const QStringList &args)
{
    CommandParser cmd(kCommand,
                      QStringLiteral("Loads SAVE and writes its players, one record per row: the shown fields of the\n"
                                     "records that pass the filter, in the sorted order."),
                      1);
    cmd.addPositional(QStringLiteral("SAVE"), QStringLiteral("The save file to read; - is standard input. A pipe is read to its end."));
    const QCommandLineOption filter(QStringList{QStringLiteral("filter")},
        QStringLiteral("Keep the rows that pass EXPR, in the table's filter language, e.g. \"PA >= 150 and Club like '%United%'\" (docs/filter-language.md). Default: every row."), QStringLiteral("EXPR"));
    const QCommandLineOption sort(QStringList{QStringLiteral("sort")},
        QStringLiteral("Sort keys separated by commas, the first key first, each FIELD, FIELD:asc or FIELD:desc (also :A, :D), e.g. PA:desc,Age:asc,Name. A key without a direction sorts ascending; ties keep the save's order. Default: %1.").arg(kDefaultSort), QStringLiteral("KEYS"));
    const QCommandLineOption columns(QStringList{QStringLiteral("columns")},
        QStringLiteral("Field names separated by commas, written in the order given, or all for the 70 fields. Default: %1.").arg(kDefaultColumns), QStringLiteral("LIST"));
    const QCommandLineOption format(QStringList{QStringLiteral("format")},
        QStringLiteral("csv, json, xlsx (Office Open XML) or xls (BIFF worksheet). Default: the --output file's extension (.csv, .json, .xlsx, .xls), else csv; xlsx and xls need --output."), QStringLiteral("FORMAT"));
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write to FILE; - is standard output (the default). A regular file is replaced only once complete; the loaded save is never overwritten, under any name (standard output included)."),
        QStringLiteral("FILE"));
    const QCommandLineOption noTitle(QStringList{QStringLiteral("no-title")},
        QStringLiteral("Leave out the title line (csv) or row (xls, xlsx)."));
    const QCommandLineOption bom(QStringList{QStringLiteral("bom")},
        QStringLiteral("Begin the CSV with a UTF-8 byte-order mark (for Excel)."));
    for (const QCommandLineOption *o : {&filter, &sort, &columns, &format, &output, &noTitle, &bom})
        cmd.addOption(*o);

    Options options;
    std::unique_ptr<FilterExpression> parsedFilter;
    try {
        if (!cmd.parse(args, 1))
            return Success;
        QCommandLineParser &p = cmd.parser();
        const QStringList positionals = p.positionalArguments();
        if (positionals.isEmpty() || positionals.first().isEmpty())
            throw UsageError{QStringLiteral("no save file given")};
        options.save = positionals.first();
        options.filter = p.value(filter);
        options.sort = parseSortKeys(p.isSet(sort) ? p.value(sort) : kDefaultSort);
        options.columns = parseColumns(p.isSet(columns) ? p.value(columns) : kDefaultColumns);
        if (p.isSet(output))
            options.output = p.value(output);
        if (options.output.isEmpty())
            throw UsageError{QStringLiteral("--output: an empty file name (use - for standard output)")};
        if (p.isSet(format) && p.value(format).isEmpty())
            throw UsageError{QStringLiteral("--format: an empty format (csv, json, xlsx or xls)")};
        options.format = outputFormat(p.value(format), options.output);
        options.title = !p.isSet(noTitle);
        options.bom = p.isSet(bom);
        const bool sheet = options.format == TableFormat::Xls || options.format == TableFormat::Xlsx;
        if (sheet && !p.isSet(output))
            throw UsageError{QStringLiteral("--format %1 needs --output FILE (-o - for standard output)")
                                 .arg(tableFormatName(options.format))};
        if (options.bom && options.format != TableFormat::Csv)
            throw UsageError{QStringLiteral("--bom is for --format csv")};
        try {
            parsedFilter = FilterExpression::parse(options.filter);   // checked before the load
        } catch (const FilterError &e) {
            throw UsageError{filterErrorMessage(e, playerFieldsHint())};
        }
    } catch (const UsageError &e) {
        printError(kCommand, e.message);
        printError(kCommand, QStringLiteral("see kestrel-cli players --help"));
        return Usage;
    } catch (const ExportError &e) {   // --help or --version could not be written
        return outputFailed(kCommand, e);
    }

    // Refused before the load when the output already is the save (standard output included);
    // the write checks again against the file the load read.
    try {
        refuseProtected(options.output, saveBeforeLoad(options.save));
    } catch (const ExportError &e) {
        return outputFailed(kCommand, e);
    }

    auto table = std::make_unique<PlayerTable>();
    ProtectedFiles saves;
    if (const int code = loadForCommand(kCommand, options.save, *table, saves))
        return code;

    try {
        if (!options.filter.isEmpty()) {
            table->setFilterText(options.filter);
            table->setFiltered(true);
        }
        table = sortTable(std::move(table), options.sort, options.columns);

        ExportOptions exportOptions;
        exportOptions.order = options.columns;
        exportOptions.writeTitle = options.title;
        exportOptions.bom = options.bom;
        writeTable(options.format, *table, exportOptions, options.output, saves);
    } catch (const ExportError &e) {
        return outputFailed(kCommand, e);
    } catch (const std::exception &e) {
        printError(kCommand, QString::fromUtf8(e.what()));
        return OutputFailed;
    }
    return Success;
}
