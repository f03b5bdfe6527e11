// kestrel-cli clubs SAVE: one row per club with its best eleven's total.
#include "CliSupport.h"
#include "Commands.h"
#include "ResultOutput.h"

#include "export/Exporters.h"
#include "TableOrder.h"

#include "lineup/Lineup.h"
#include "playertable/FilterExpression.h"

using namespace kestrel;
using namespace kestrel::cli;
using namespace kestrel::lineup;

namespace {

const QString kCommand = QStringLiteral("clubs");
const QString kDefaultSort = QStringLiteral("Eleven:desc");

int clubField(const QString &name)
{
    const std::vector<FieldDef> &fields = clubFields();
    QStringList names;
    for (size_t f = 0; f < fields.size(); ++f) {
        if (fields[f].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return int(f);
        names << fields[f].name;
    }
    throw UsageError{QStringLiteral("--sort: unknown field \"%1\" (%2)").arg(echoed(name.trimmed()), names.join(QStringLiteral(", ")))};
}

} // namespace

QString formationOptionHelp();   // LineupCommand.cpp

int runClubs(const QStringList &args)
{
    CommandParser cmd(kCommand,
                      QStringLiteral("Loads SAVE and writes one row per club (players without a club are left out): Club,\n"
                                     "Players, MeanAge, MeanCA, Eleven (the best eleven's total Score, as `lineup` finds\n"
                                     "it), BestU21 and BestU21PA (the best player of Age <= 21 by PA)."),
                      1);
    cmd.addPositional(QStringLiteral("SAVE"), QStringLiteral("The save file to read."));
    const QCommandLineOption formation(QStringList{QStringLiteral("formation")}, formationOptionHelp(), QStringLiteral("F"));
    const QCommandLineOption filter(QStringList{QStringLiteral("filter")},
        QStringLiteral("Count only the players that pass EXPR (docs/filter-language.md)."), QStringLiteral("EXPR"));
    const QCommandLineOption sort(QStringList{QStringLiteral("sort")},
        QStringLiteral("Keys separated by commas, the first first: FIELD, FIELD:asc or FIELD:desc (also :A, :D), over "
                       "the columns above; numbers sort as numbers, ties by club name. Default: %1.").arg(kDefaultSort),
        QStringLiteral("KEYS"));
    const QCommandLineOption columns(QStringList{QStringLiteral("columns")},
        QStringLiteral("Column names separated by commas, in the order given, or all (the default)."), QStringLiteral("LIST"));
    for (const QCommandLineOption *o : {&formation, &filter, &sort, &columns})
        cmd.addOption(*o);
    OutputOptions out;
    out.addTo(cmd);

    QString save;
    Formation chosen = formations().front();
    std::vector<ClubSortKey> keys;
    std::vector<int> shown;
    QCommandLineParser &p = cmd.parser();
    try {
        if (!cmd.parse(args, 1))
            return Success;
        const QStringList positionals = p.positionalArguments();
        if (positionals.isEmpty() || positionals[0].isEmpty())
            throw UsageError{QStringLiteral("no save file given")};
        save = positionals[0];
        if (p.isSet(formation)) {
            try {
                chosen = parseFormation(p.value(formation));
            } catch (const LineupError &e) {
                throw UsageError{QStringLiteral("--formation: ") + e.message()};
            }
        }
        for (const SortKey &k : parseSortKeys(p.isSet(sort) ? p.value(sort) : kDefaultSort, clubField))
            keys.push_back({k.field, k.descending});
        shown = resultColumns(p.isSet(columns) ? p.value(columns) : QStringLiteral("all"), clubFields());
        out.read(p);
        checkPlayerFilter(p.value(filter));   // before the load
    } catch (const UsageError &e) {
        printError(kCommand, e.message);
        printError(kCommand, QStringLiteral("see kestrel-cli clubs --help"));
        return Usage;
    } catch (const ExportError &e) {   // --help or --version could not be written
        return outputFailed(kCommand, e);
    }
    PlayerTable table;
    ProtectedFiles saves;
    if (const int code = out.refuseSaveAndLoad(kCommand, save, table, saves))
        return code;
    std::vector<ClubSummary> clubs = clubSummaries(table, rowsPassing(table, p.value(filter)), chosen);
    sortClubs(clubs, keys);
    const std::unique_ptr<PlayerTable> result = clubTable(table, clubs);
    return out.write(kCommand, *result, shown, saves);
}
