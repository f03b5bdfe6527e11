// kestrel-cli progress EARLIER LATER: the players of two saves of one career, matched by UID,
// with their earlier values and changes.
#include "Commands.h"

#include "export/OutputFile.h"
#include "progress/ProgressTable.h"

namespace kestrel::cli {

namespace {

// Where the progress fields are listed, as the messages say it.
const QString kFieldsHint = QStringLiteral("the player fields, Status, Club0, <name>0 and d<name>: docs/fields.md");

} // namespace

Command progressCommand()
{
    using namespace kestrel::progress;
    return Command{
        .name = QStringLiteral("progress"),
        .summary = QStringLiteral("two saves of one career compared player by player: who grew, who fell, who is "
                                  "new, who is gone"),
        .description = QStringLiteral("Compares two saves of one career: one row per player matched by UID, with the later\n"
                                      "save's fields, Status (both, new, gone), Club0 and, for Age, CA, PA, the personality\n"
                                      "ratings, the attributes, the position and foot ratings, the earlier value <name>0 and\n"
                                      "the change d<name> (docs/fields.md). Saves given in the wrong order are compared the\n"
                                      "right way round; the notes go to standard error."),
        .arguments = {{QStringLiteral("EARLIER"), QStringLiteral("The earlier save; - is standard input."), true},
                      {QStringLiteral("LATER"), QStringLiteral("The later save; - is standard input."), true}},
        .missingArguments = QStringLiteral("give the earlier and the later save"),
        .filter = FieldOption{progressFields(),
                              QStringLiteral("Keep the rows that pass EXPR, in the table's filter language, e.g. \"dCA >= "
                                             "10 and Age <= 21\". An empty value (new and gone players have no changes) "
                                             "passes no comparison."),
                              {}, kFieldsHint},
        .sort = FieldOption{progressFields(), QStringLiteral("E.g. Age:asc,dCA:desc."), QStringLiteral("dCA:desc"), kFieldsHint},
        .columns = FieldOption{progressFields(), QString(), QStringLiteral("Name,Age,Status,Club,Club0,CA,CA0,dCA,PA,dPA"),
                               kFieldsHint},
        .output = Output::Table,
        .options = {{{QStringLiteral("status")}, QStringLiteral("both, new, gone or all (default)."), QStringLiteral("STATUS")}},
        .prepare = [](const Invocation &inv) -> Run {
            ProgressQuery query;
            if (inv.isSet(QStringLiteral("status")) && !parseStatusChoice(inv.value(QStringLiteral("status")), query.status))
                throw UsageError{QStringLiteral("--status: unknown status %1 (both, new, gone or all)")
                                     .arg(echoed(inv.value(QStringLiteral("status"))))};
            return [query](Invocation &inv) mutable {
                query.earlierPath = inv.arguments[0];
                query.laterPath = inv.arguments[1];
                query.filter = inv.filter;
                query.sort = PlayerTable(progressFields()).sortKeyText(inv.sort.front());
                query.fieldsRead = fieldsReadFor(inv.columns, inv.sort, queryFilter(query.filter, query.status),
                                                 progressFields());
                Progress progress;
                inv.phase(QStringLiteral("comparing"));
                try {
                    progress = queryProgress(query);
                } catch (const ProgressLoadError &e) {
                    inv.say(QStringLiteral("the load of %1 did not complete: %2").arg(e.path(), e.message()));
                    return int(LoadFailed);
                }
                // The table sorts by every key at once.
                inv.phase(QStringLiteral("sorting"));
                progress.table->setSortKeys(inv.sort);
                for (const QString &note : progress.report.notes())
                    inv.say(note);
                inv.say(progress.report.summary());
                inv.saves = loadedSave(query.earlierPath, progress.earlierSource);
                inv.saves.add(loadedSave(query.laterPath, progress.laterSource));
                return inv.write(*progress.table);
            };
        },
    };
}

} // namespace kestrel::cli
