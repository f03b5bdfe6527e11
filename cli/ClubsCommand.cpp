// kestrel-cli clubs SAVE: one row per club with its best eleven's total.
#include "Commands.h"

namespace kestrel::cli {

using namespace kestrel::lineup;

// Builds the clubs command's entry for the command table. Because loadsSave is set, runCommand
// loads SAVE into the invocation's table before it calls the run that prepare returns.
Command clubsCommand()
{
    return Command{
        .name = QStringLiteral("clubs"),
        .summary = QStringLiteral("one row per club: players, mean age and CA, the best eleven's total, the best "
                                  "under-21 player"),
        .description = QStringLiteral("Loads SAVE and writes one row per club (players without a club are left out): Club,\n"
                                      "Players, MeanAge, MeanCA, Eleven (the best eleven's total Score, as `lineup` finds\n"
                                      "it), BestU21 and BestU21PA (the best player of Age <= 21 by PA)."),
        .arguments = {{.name = QStringLiteral("SAVE"), .save = true}},
        .filter = FieldOption{playerFields(), QStringLiteral("Count only the players that pass EXPR (docs/filter-language.md).")},
        .sort = FieldOption{clubFields(), QStringLiteral("Over the columns above; numbers sort as numbers, ties by club name."),
                            QStringLiteral("Eleven:desc")},
        .columns = FieldOption{clubFields(), QString(), QStringLiteral("all")},
        .output = Output::Table,
        .options = {formationOption()},
        .loadsSave = true,
        .prepare = [](const Invocation &inv) -> Run {
            // The formation is read once in prepare, before any load, so a bad formation value
            // fails as a usage error. The returned run captures it by value.
            return [formation = formationOf(inv)](Invocation &inv) {
                // The shared sort keys, already parsed against clubFields, are copied into the
                // club sorter's own key type in their given order, so the first key stays the
                // primary one.
                std::vector<ClubSortKey> keys;
                for (const SortKey &k : inv.sort)
                    keys.push_back({k.field, k.descending});
                inv.phase(QStringLiteral("choosing every club's eleven"));
                // The filter only decides which players are counted. Each club's summary, its
                // eleven included, is built from the passing rows alone, with the chosen
                // formation.
                std::vector<ClubSummary> clubs = clubSummaries(*inv.table, rowsPassing(*inv.table, inv.filter), formation);
                sortClubs(clubs, keys);
                // write reports its own progress and refuses any file that is one of the loaded
                // saves.
                return inv.write(*clubTable(*inv.table, clubs));
            };
        },
    };
}

} // namespace kestrel::cli
