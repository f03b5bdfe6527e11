// kestrel-cli players SAVE: the players of a save, filtered, sorted, in the fields asked for.
#include "Commands.h"
#include "KeptOptions.h"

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
        .options = {{{QStringLiteral("name")},
                     QStringLiteral("Keep the players whose name is found by TEXT: the filter's Name matches 'TEXT' "
                                    "(case, accents, full width ignored; Chinese names also by pinyin or initials), "
                                    "ANDed with --filter."),
                     QStringLiteral("TEXT")},
                    viewOption(), shortlistOption()},
        .loadsSave = true,
        .prepare = [](Invocation &inv) -> Run {
            const bool byName = inv.isSet(QStringLiteral("name"));
            const QString name = inv.value(QStringLiteral("name"));
            const KeptOptions kept = KeptOptions::read(inv);   // --view, --shortlist
            // The filter in force: the kept one (or --filter) and the name found.
            const auto filterOf = [byName, name, kept](const Invocation &inv) {
                QString filter = kept.filterFor(inv);
                if (byName) {   // the one matcher, through the filter language's matches
                    const QString matches = QStringLiteral("Name matches '%1'").arg(QString(name).replace(QStringLiteral("'"), QStringLiteral("''")));
                    filter = filter.isEmpty() ? matches : QStringLiteral("(%1) and %2").arg(filter, matches);
                }
                return filter;
            };
            inv.fieldsRead = [kept, filterOf](const Invocation &inv) {
                return fieldsReadFor(kept.columnsFor(inv), kept.sortFor(inv), filterOf(inv), playerFields());
            };
            return [kept, filterOf](Invocation &inv) {
                PlayerTable &table = *inv.table;
                const QString filter = filterOf(inv);
                kept.apply(inv);
                if (!filter.isEmpty()) {
                    inv.phase(QStringLiteral("filtering"));
                    table.setFilterText(filter);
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
