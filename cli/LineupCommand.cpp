// kestrel-cli lineup SAVE: the best eleven of a club, a nation or any filter's players.
#include "Commands.h"

namespace kestrel::cli {

using namespace kestrel::lineup;

Option formationOption()
{
    QStringList names;
    for (const Formation &f : formations())
        names << f.name;
    return {{QStringLiteral("formation")},
            QStringLiteral("%1, or 11 position names separated by commas (GK,DL,DC,DC,DR,...). Default: 4-4-2.")
                .arg(names.join(QStringLiteral(", "))),
            QStringLiteral("F")};
}

Formation formationOf(const Invocation &inv)
{
    if (!inv.isSet(QStringLiteral("formation")))
        return formations().front();
    try {
        return parseFormation(inv.value(QStringLiteral("formation")));
    } catch (const LineupError &e) {
        throw UsageError{QStringLiteral("--formation: ") + e.message()};
    }
}

Command lineupCommand()
{
    return Command{
        .name = QStringLiteral("lineup"),
        .summary = QStringLiteral("the best eleven of a club, a nation or any filter's players"),
        .description = QStringLiteral("Loads SAVE and writes the best eleven of a pool of players for a formation: one row per\n"
                                      "filled slot in the formation's order. A player's Score in a slot is CA x Rating / 20,\n"
                                      "the rating for the slot's position clamped to 0..20; the eleven are distinct players\n"
                                      "with the greatest total Score, found exactly. The formation and the total go to\n"
                                      "standard error."),
        .arguments = {{.name = QStringLiteral("SAVE"), .save = true}},
        .choice = QStringLiteral("(--club NAME | --nation NAME | --filter EXPR)"),
        .filter = FieldOption{playerFields(),
                              QStringLiteral("The players that pass EXPR, e.g. \"Age <= 21\" for the best under-21 eleven "
                                             "of the save; with --club or --nation, those of them that pass.")},
        .columns = FieldOption{resultFields(), QStringLiteral("The 70 fields, Slot, Rating and Score."),
                               QStringLiteral("Slot,Name,Age,Club,Position,CA,PA,Rating,Score")},
        .output = Output::Table,
        .options = {{{QStringLiteral("club")}, QStringLiteral("The players of club NAME (exact, else without regard to case)."),
                     QStringLiteral("NAME")},
                    {{QStringLiteral("nation")},
                     QStringLiteral("The players of nation NAME (exact, else without regard to case)."), QStringLiteral("NAME")},
                    formationOption(),
                    {{QStringLiteral("bench")}, QStringLiteral("Add the bench: the seven best of the rest by their best "
                                                               "slot's Score, Slot SUB, with the Rating and Score of that slot.")}},
        .loadsSave = true,
        .prepare = [](const Invocation &inv) -> Run {
            const bool byClub = inv.isSet(QStringLiteral("club")), byNation = inv.isSet(QStringLiteral("nation"));
            if (byClub && byNation)
                throw UsageError{QStringLiteral("give --club or --nation, not both")};
            if (!byClub && !byNation && !inv.isSet(QStringLiteral("filter")))
                throw UsageError{QStringLiteral("give the pool: --club NAME, --nation NAME or --filter EXPR")};
            if ((byClub || byNation) && inv.value(byClub ? QStringLiteral("club") : QStringLiteral("nation")).isEmpty())
                throw UsageError{QStringLiteral("an empty club or nation name")};
            return [formation = formationOf(inv)](Invocation &inv) {
                const PlayerTable &table = *inv.table;
                const bool filtered = inv.isSet(QStringLiteral("filter"));
                std::vector<int> pool;
                QString what;
                try {
                    if (inv.isSet(QStringLiteral("club")) || inv.isSet(QStringLiteral("nation"))) {
                        const int f = inv.isSet(QStringLiteral("club")) ? field::Club : field::Nation;
                        pool = rowsNamed(table, f, inv.value(f == field::Club ? QStringLiteral("club") : QStringLiteral("nation")));
                        what = table.textValue(pool.front(), f);
                        if (filtered) {
                            const std::vector<int> passing = rowsPassing(table, inv.filter);
                            std::vector<int> both;
                            std::set_intersection(pool.begin(), pool.end(), passing.begin(), passing.end(),
                                                  std::back_inserter(both));
                            pool = std::move(both);
                        }
                    } else {
                        pool = rowsPassing(table, inv.filter);
                        what = inv.filter;
                    }
                } catch (const LineupError &e) {
                    throw UsageError{e.message()};
                }
                inv.phase(QStringLiteral("choosing the eleven"));
                const Lineup best = bestEleven(table, pool, formation);
                inv.say(QStringLiteral("%1: formation %2, total %3 (%4 of %5 players in the eleven)")
                            .arg(echoed(what), formation.name, scoreText(best.total()))
                            .arg(best.eleven.size())
                            .arg(pool.size()));
                return inv.write(*resultTable(table, best, inv.isSet(QStringLiteral("bench"))));
            };
        },
    };
}

} // namespace kestrel::cli
