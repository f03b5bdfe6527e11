// kestrel-cli history SAVE_OR_FOLDER...: every season of a career, one row per player per save
// holding him, or one summary row per player.
#include "Commands.h"

#include "history/History.h"
#include "playertable/NameMatch.h"
#include "playertable/Schema.h"

#include <algorithm>
#include <numeric>

namespace kestrel::cli {

namespace {

// The summary table's field names, given to --sort as the hint shown for an unknown name; they
// restate the summary columns listed in the description.
const QString kSummaryHint = QStringLiteral("UID, Name, First, Last, Seasons, Clubs, CA_First, CA_Last, dCA, PA_Last");

// The players in both lists (each sorted ascending).
std::vector<int> bothOf(const std::vector<int> &a, const std::vector<int> &b)
{
    // set_intersection needs both lists sorted ascending and returns a sorted result, so each
    // narrowing below can feed the next; e.g. {3,5,9} and {5,9,12} give {5,9}.
    std::vector<int> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

} // namespace

Command historyCommand()
{
    using namespace kestrel::history;
    return Command{
        .name = QStringLiteral("history"),
        .summary = QStringLiteral("every season of a career: each player's rows across the saves, or one summary row "
                                  "each"),
        .description = QStringLiteral(
            "Loads every SAVE, or every file of a FOLDER (files that are not saves are skipped and\n"
            "named), orders the saves by game date and matches the players by UID. Copies of one\n"
            "save count once; two different saves of one game date are an error naming both; a save\n"
            "of another career is named and left out. Writes one row per player per save holding\n"
            "him, ordered by UID then date: UID, Date (the save's game date), then --columns; or,\n"
            "with --summary, one row per player: UID, Name, First, Last, Seasons, Clubs, CA_First,\n"
            "CA_Last, dCA, PA_Last. The notes go to standard error."),
        .arguments = {{.name = QStringLiteral("SAVE_OR_FOLDER"),
                       .help = QStringLiteral("A save (- is standard input) or a folder of saves; give as many as "
                                              "the career has."),
                       .save = true,
                       .repeated = true}},
        .missingArguments = QStringLiteral("no save or folder given"),
        .filter = FieldOption{playerFields(),
                              QStringLiteral("Keep the players whose row in the latest save holding them passes EXPR "
                                             "(all their rows are written), e.g. \"Age <= 21 and PA >= 150\".")},
        .sort = FieldOption{summaryTableFields(),
                            QStringLiteral("With --summary: e.g. dCA:desc. The rows without it are in UID, then date "
                                           "order."),
                            QStringLiteral("UID"), kSummaryHint},
        .columns = FieldOption{playerFields(),
                               QStringLiteral("The player fields after UID and Date (any of the 70: kestrel-cli "
                                              "fields)."),
                               QStringLiteral("Name,Club,Age,CA,PA")},
        .output = Output::Table,
        .options = {{{QStringLiteral("summary")}, QStringLiteral("One row per player instead of one per save.")},
                    {{QStringLiteral("uid")}, QStringLiteral("Keep the player of this UID (repeatable)."),
                     QStringLiteral("UID")},
                    {{QStringLiteral("name")},
                     QStringLiteral("Keep the players whose name in their latest save is found by TEXT, as the "
                                    "filter's matches finds it (case, accents, full width ignored; Chinese names "
                                    "also by pinyin or initials)."),
                     QStringLiteral("TEXT")}},
        .prepare = [](const Invocation &inv) -> Run {
            const bool summary = inv.isSet(QStringLiteral("summary"));
            // Without --summary the row order is fixed at UID then date, so --sort is refused
            // before loading instead of being ignored.
            if (!summary && inv.isSet(QStringLiteral("sort")))
                throw UsageError{QStringLiteral("--sort is for --summary: the rows are in UID, then date order")};
            std::vector<qint64> uids;
            // Every --uid value is parsed here, so a non-number fails as a usage error before any
            // save loads; surrounding blanks are trimmed, so " 42 " gives 42.
            for (const QString &text : inv.parser.values(QStringLiteral("uid"))) {
                bool ok = false;
                const qint64 uid = text.trimmed().toLongLong(&ok);
                if (!ok)
                    throw UsageError{QStringLiteral("--uid: %1 is not a number").arg(echoed(text))};
                uids.push_back(uid);
            }
            const bool byUid = inv.isSet(QStringLiteral("uid"));
            const bool byName = inv.isSet(QStringLiteral("name"));
            const QString name = inv.value(QStringLiteral("name")).trimmed();
            // The parsed settings are captured by value, because the run happens after prepare has
            // returned.
            return [summary, uids, byUid, byName, name](Invocation &inv) {
                HistoryOptions options;
                options.releaseSaves = true;   // only the asked fields of every save stay
                // One save's bytes held at a time, each let go as its columns are built, and the
                // memory a load frees given back at once: the loads' peak is one load's, whatever
                // the number of cores. A second save in flight hashes and joins the history while
                // the next one loads.
                options.parallelLoads = 2;
                options.filesAtOnce = 1;
                returnFreedMemoryPromptly();
                // Loads only the fields that are needed: the columns, the fields the filter reads,
                // and the summary's fields for --summary or --name. keep() leaves UID out of the
                // list and skips repeats, so --columns Name,Name adds Name once.
                options.fields.clear();
                auto keep = [&options](int f) {
                    if (f != field::UID && std::find(options.fields.begin(), options.fields.end(), f) == options.fields.end())
                        options.fields.push_back(f);
                };
                for (int f : inv.columns)
                    keep(f);
                for (int f : filterFields(inv.filter))
                    keep(f);
                if (summary || byName)
                    for (int f : summaryFields())
                        keep(f);
                inv.phase(QStringLiteral("loading"));
                History history;
                try {
                    // A HistoryError ends the run with LoadFailed after its message is shown; any
                    // other exception passes through.
                    history = loadHistory(inv.arguments, options);
                } catch (const HistoryError &e) {
                    inv.say(e.message());   // a save that does not load, two saves of one date, no save
                    return int(LoadFailed);
                }
                for (const QString &note : historyNotes(history))
                    inv.say(note);
                for (const HistorySave &save : history.saves)
                    inv.saves.add(save.path == u"-" ? QString() : save.path, save.source);

                // Starts from every player of the history and narrows the list by each selector
                // given, so the selectors combine as AND: --uid 7 --name X keeps player 7 only if
                // X finds his name. Each pick must return an ascending list for bothOf().
                std::vector<int> players = history.allPlayers();
                if (!inv.filter.isEmpty())
                    players = bothOf(players, pickByLatestRow(history, inv.filter));
                if (byUid)
                    players = bothOf(players, pickByUids(history, uids));
                if (byName) {
                    // The query is built once and matched against the name keys of each player's
                    // latest name.
                    const NameQuery query(name);
                    players = bothOf(players, pickByName(history, [&query](QStringView n) {
                                         return NameKeys(n).matches(query);
                                     }));
                }

                std::unique_ptr<PlayerTable> table =
                    summary ? historySummaryTable(history, players) : historyTable(history, players);
                if (summary) {
                    inv.phase(QStringLiteral("sorting"));
                    // Sort keys apply only to the summary table; the per-save table keeps its
                    // UID-then-date order.
                    table->setSortKeys(inv.sort);
                }
                // Every field of the result, in its order: UID, Date and the asked fields, or the summary.
                if (!summary) {
                    // Rebuilds inv.columns as positions in the history table: 0 and 1 are UID and
                    // Date, then each asked field is found by name from position 2 on. A UID in
                    // --columns is skipped because it is already first; e.g. --columns Name,CA
                    // gives {0, 1, Name's position, CA's position}.
                    std::vector<int> order{0, 1};
                    const std::vector<FieldDef> fields = historyFields(history);
                    for (int f : inv.columns) {
                        if (f == field::UID)
                            continue;
                        const QString &fieldName = playerFields()[size_t(f)].name;
                        for (int k = 2; k < int(fields.size()); ++k)
                            if (fields[size_t(k)].name == fieldName)
                                order.push_back(k);
                    }
                    inv.columns = order;
                } else {
                    // The summary writes every one of its columns in table order, and --columns
                    // plays no part.
                    inv.columns.clear();
                    for (int k = 0; k < table->fieldCount(); ++k)
                        inv.columns.push_back(k);
                }
                // Every column of the result built now and the history let go (the saves' kept
                // fields, the players' rows): the output's own room takes their place.
                std::vector<int> all(size_t(table->fieldCount()));
                // Fills all with 0 to fieldCount - 1, so every column is built, not only the
                // written ones.
                std::iota(all.begin(), all.end(), 0);
                table->buildColumnsAndRelease(all);
                // Assigning an empty History and an empty player list frees them before the write,
                // so their memory is not added to the memory the output needs.
                history = History();
                players = {};
                return inv.write(*table);
            };
        },
    };
}

} // namespace kestrel::cli
