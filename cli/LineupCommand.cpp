// kestrel-cli lineup SAVE: the best eleven of a club, a nation or any filter's players.
#include "CliSupport.h"
#include "Commands.h"
#include "ResultOutput.h"
#include "TableOrder.h"

#include "export/Exporters.h"

#include "lineup/Lineup.h"
#include "playertable/FilterExpression.h"

using namespace kestrel;
using namespace kestrel::cli;
using namespace kestrel::lineup;

namespace {

const QString kCommand = QStringLiteral("lineup");
const QString kDefaultColumns = QStringLiteral("Slot,Name,Age,Club,Position,CA,PA,Rating,Score");

QString formationHelp()
{
    QStringList names;
    for (const Formation &f : formations())
        names << f.name;
    return names.join(QStringLiteral(", "));
}

} // namespace

// The formation option's help, shared with clubs.
QString formationOptionHelp()
{
    return QStringLiteral("%1, or 11 position names separated by commas (GK,DL,DC,DC,DR,...). Default: 4-4-2.")
        .arg(formationHelp());
}

int runLineup(const QStringList &args)
{
    CommandParser cmd(kCommand,
                      QStringLiteral("Loads SAVE and writes the best eleven of a pool of players for a formation: one row per\n"
                                     "filled slot in the formation's order. A player's Score in a slot is CA x Rating / 20,\n"
                                     "the rating for the slot's position clamped to 0..20; the eleven are distinct players\n"
                                     "with the greatest total Score, found exactly. The formation and the total go to\n"
                                     "standard error."),
                      1);
    cmd.addPositional(QStringLiteral("SAVE"), QStringLiteral("The save file to read."));
    const QCommandLineOption club(QStringList{QStringLiteral("club")},
        QStringLiteral("The players of club NAME (exact, else without regard to case)."), QStringLiteral("NAME"));
    const QCommandLineOption nation(QStringList{QStringLiteral("nation")},
        QStringLiteral("The players of nation NAME (exact, else without regard to case)."), QStringLiteral("NAME"));
    const QCommandLineOption filter(QStringList{QStringLiteral("filter")},
        QStringLiteral("The players that pass EXPR, e.g. \"Age <= 21\" for the best under-21 eleven of the save; "
                       "with --club or --nation, those of them that pass."), QStringLiteral("EXPR"));
    const QCommandLineOption formation(QStringList{QStringLiteral("formation")}, formationOptionHelp(), QStringLiteral("F"));
    const QCommandLineOption columns(QStringList{QStringLiteral("columns")},
        QStringLiteral("Field names separated by commas, in the order given: the 70 fields, Slot, Rating, Score, "
                       "or all. Default: %1.").arg(kDefaultColumns), QStringLiteral("LIST"));
    const QCommandLineOption bench(QStringList{QStringLiteral("bench")},
        QStringLiteral("Add the bench: the seven best of the rest by their best slot's Score, Slot SUB, with the "
                       "Rating and Score of that slot."));
    for (const QCommandLineOption *o : {&club, &nation, &filter, &formation, &columns, &bench})
        cmd.addOption(*o);
    OutputOptions out;
    out.addTo(cmd);

    QString save;
    Formation chosen = formations().front();
    std::vector<int> shown;
    QCommandLineParser &p = cmd.parser();
    try {
        if (!cmd.parse(args, 1))
            return Success;
        const QStringList positionals = p.positionalArguments();
        if (positionals.isEmpty() || positionals[0].isEmpty())
            throw UsageError{QStringLiteral("no save file given")};
        save = positionals[0];
        if (p.isSet(club) && p.isSet(nation))
            throw UsageError{QStringLiteral("give --club or --nation, not both")};
        if (!p.isSet(club) && !p.isSet(nation) && !p.isSet(filter))
            throw UsageError{QStringLiteral("give the pool: --club NAME, --nation NAME or --filter EXPR")};
        if ((p.isSet(club) && p.value(club).isEmpty()) || (p.isSet(nation) && p.value(nation).isEmpty()))
            throw UsageError{QStringLiteral("an empty club or nation name")};
        if (p.isSet(formation)) {
            try {
                chosen = parseFormation(p.value(formation));
            } catch (const LineupError &e) {
                throw UsageError{QStringLiteral("--formation: ") + e.message()};
            }
        }
        shown = resultColumns(p.isSet(columns) ? p.value(columns) : kDefaultColumns, resultFields());
        out.read(p);
        checkPlayerFilter(p.value(filter));   // before the load
    } catch (const UsageError &e) {
        printError(kCommand, e.message);
        printError(kCommand, QStringLiteral("see kestrel-cli lineup --help"));
        return Usage;
    } catch (const ExportError &e) {   // --help or --version could not be written
        return outputFailed(kCommand, e);
    }
    PlayerTable table;
    ProtectedFiles saves;
    if (const int code = out.refuseSaveAndLoad(kCommand, save, table, saves))
        return code;

    std::vector<int> pool;
    QString what;
    try {
        if (p.isSet(club) || p.isSet(nation)) {
            const bool byClub = p.isSet(club);
            pool = rowsNamed(table, byClub ? field::Club : field::Nation, byClub ? p.value(club) : p.value(nation));
            what = table.textValue(pool.front(), byClub ? field::Club : field::Nation);
            if (p.isSet(filter)) {
                const std::vector<int> passing = rowsPassing(table, p.value(filter));
                std::vector<int> both;
                std::set_intersection(pool.begin(), pool.end(), passing.begin(), passing.end(), std::back_inserter(both));
                pool = std::move(both);
            }
        } else {
            pool = rowsPassing(table, p.value(filter));
            what = p.value(filter);
        }
    } catch (const LineupError &e) {
        printError(kCommand, e.message());
        return Usage;
    }
    const Lineup best = bestEleven(table, pool, chosen);
    printError(kCommand, QStringLiteral("%1: formation %2, total %3 (%4 of %5 players in the eleven)")
                             .arg(echoed(what), chosen.name, scoreText(best.total()))
                             .arg(best.eleven.size())
                             .arg(pool.size()));
    const std::unique_ptr<PlayerTable> result = resultTable(table, best, p.isSet(bench));
    return out.write(kCommand, *result, shown, saves);
}
