// kestrel-cli players SAVE: the players of a save, filtered, sorted, in the fields asked for.
#include "Commands.h"

namespace kestrel::cli {

Command playersCommand()
{
    return Command{
        .name = QStringLiteral("players"),
        .summary = QStringLiteral("the players of a save, filtered, sorted, as CSV, JSON, xlsx or a BIFF worksheet"),
        .description = QStringLiteral("Loads SAVE and writes its players, one record per row: the shown fields of the\n"
                                      "records that pass the filter, in the sorted order."),
        .arguments = {{.name = QStringLiteral("SAVE"), .save = true}},
        .filter = FieldOption{playerFields(),
                              QStringLiteral("Keep the rows that pass EXPR, in the table's filter language, e.g. \"PA >= "
                                             "150 and Club like '%United%'\" (docs/filter-language.md). Default: every row.")},
        .sort = FieldOption{playerFields(), QStringLiteral("E.g. PA:desc,Age:asc,Name; ties keep the save's order."),
                            QStringLiteral("PA:desc")},
        .columns = FieldOption{playerFields(), QStringLiteral("The 70 fields: kestrel-cli fields."),
                               QStringLiteral("Name,Nation,Age,Club,Position,CA,PA")},
        .output = Output::Table,
        .loadsSave = true,
        .prepare = [](const Invocation &) -> Run {
            return [](Invocation &inv) {
                PlayerTable &table = *inv.table;
                if (!inv.filter.isEmpty()) {
                    inv.phase(QStringLiteral("filtering"));
                    table.setFilterText(inv.filter);
                    table.setFiltered(true);
                }
                inv.phase(QStringLiteral("sorting"));
                table.setSortKeys(inv.sort);
                return inv.write(table);
            };
        },
    };
}

} // namespace kestrel::cli
