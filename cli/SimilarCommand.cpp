// kestrel-cli similar SAVE PLAYER: the players most like one, by standardised profile.
#include "Commands.h"

#include "similar/Similarity.h"

namespace kestrel::cli {

namespace {

// "UID 123, name, age 24, club" per row, for a PLAYER that names several.
QString playerList(const PlayerTable &table, const std::vector<int> &rows)
{
    QStringList lines;
    for (int r : rows)
        lines << QStringLiteral("  %1  %2, %3, %4")
                     .arg(table.intValue(r, field::UID))
                     .arg(echoed(table.textValue(r, field::Name)))
                     .arg(table.intValue(r, field::Age))
                     .arg(echoed(table.textValue(r, field::Club)));
    return lines.join(u'\n');
}

} // namespace

Command similarCommand()
{
    using namespace kestrel::similar;
    return Command{
        .name = QStringLiteral("similar"),
        .summary = QStringLiteral("the players most like one, by standardised attributes or position ratings"),
        .description = QStringLiteral("Loads SAVE and writes the players most like PLAYER, most alike first. Each value is\n"
                                      "standardised over every player of the save, z = (v - mean) / deviation (a value\n"
                                      "that never varies is left out); Distance is the Euclidean distance of the z-values\n"
                                      "(ties by UID), Similarity = 100 / (1 + Distance / sqrt(n)) for n values."),
        .arguments = {{.name = QStringLiteral("SAVE"), .save = true},
                      {QStringLiteral("PLAYER"), QStringLiteral("A UID, or a name: exact, else without regard to case. One "
                                                                "that several players share is an error that lists them.")}},
        .missingArguments = QStringLiteral("give the save and the player (a UID or a name)"),
        .filter = FieldOption{playerFields(),
                              QStringLiteral("Keep the candidates that pass EXPR, e.g. \"Age <= 23 and PA >= 150\" "
                                             "(docs/filter-language.md); the values are still standardised over every player.")},
        .columns = FieldOption{resultFields(), QStringLiteral("The 70 fields, Distance, Similarity, Above and Below."),
                               QStringLiteral("Name,Age,Club,Position,CA,PA,Distance,Similarity")},
        .output = Output::Table,
        .options = {{{QStringLiteral("by")}, QStringLiteral("attributes (the 34, default), positions (the 15 position "
                                                            "ratings) or both (49)."), QStringLiteral("BASIS")},
                    {{QStringLiteral("top")}, QStringLiteral("Write the N most alike (default 20)."), QStringLiteral("N")},
                    {{QStringLiteral("explain")}, QStringLiteral("Add the columns Above and Below: the three values where "
                                                                 "each is furthest above and below PLAYER, in standard "
                                                                 "deviations, as \"field difference (PLAYER's value→theirs)\".")}},
        .loadsSave = true,
        .prepare = [](const Invocation &inv) -> Run {
            // Attributes is the basis unless --by is given; parseBasis returns false for an
            // unknown word, which becomes a usage error.
            Basis basis = Basis::Attributes;
            if (inv.isSet(QStringLiteral("by")) && !parseBasis(inv.value(QStringLiteral("by")), basis))
                throw UsageError{QStringLiteral("--by: unknown basis %1 (attributes, positions or both)")
                                     .arg(echoed(inv.value(QStringLiteral("by"))))};
            Query query;
            // Without --top, Query keeps its own default. toInt rejects "ten" and "2.5", and the
            // value must be at least 1, so "0" is refused.
            if (inv.isSet(QStringLiteral("top"))) {
                bool ok = false;
                query.top = inv.value(QStringLiteral("top")).toInt(&ok);
                if (!ok || query.top < 1)
                    throw UsageError{QStringLiteral("--top: %1 is not a whole number of 1 or more")
                                         .arg(echoed(inv.value(QStringLiteral("top"))))};
            }
            // The lambda is mutable because targetRow and filter are filled into the captured
            // query on each run. The explain flag is captured as a plain bool.
            return [basis, query, explain = inv.isSet(QStringLiteral("explain"))](Invocation &inv) mutable {
                // Above and Below are appended after the chosen columns, each only if --columns
                // did not already name it, so neither appears twice.
                if (explain)
                    for (int f : {sfield::Above, sfield::Below})
                        if (std::find(inv.columns.begin(), inv.columns.end(), f) == inv.columns.end())
                            inv.columns.push_back(f);
                const PlayerTable &table = *inv.table;
                const QString &player = inv.arguments[1];
                // An empty result means no UID or name matched. The error then suggests the
                // nearest names in the save.
                const std::vector<int> rows = findPlayer(table, player);
                if (rows.empty()) {
                    // Every row's name is collected once, and removeDuplicates keeps a shared name
                    // from appearing more than once among the suggestions.
                    QStringList names;
                    const ColumnData column = table.columnData(field::Name);
                    for (int r = 0; r < table.rowCount(); ++r)
                        names << column.text(r).toString();
                    names.removeDuplicates();
                    const QStringList closest = lineup::closestNames(names, player);
                    // With no close names the suffix is empty, so the message ends after the
                    // save's name.
                    throw UsageError{QStringLiteral("no player with the UID or name \"%1\" in %2%3")
                                         .arg(echoed(player), echoed(inv.arguments[0]),
                                              closest.isEmpty() ? QString()
                                                                : QStringLiteral("; the closest: %1")
                                                                      .arg(echoed(closest.join(QStringLiteral(", ")))))};
                }
                if (rows.size() > 1)   // the list's own line breaks stay; every name and club in it is echoed()
                    throw UsageError{QStringLiteral("\"%1\" names %2 players; give one of their UIDs:\n%3")
                                         .arg(echoed(player))
                                         .arg(rows.size())
                                         .arg(playerList(table, rows)),
                                     LineBreaks::Keep};
                // Exactly one row is left at this point, and that row is the target.
                query.targetRow = rows.front();
                // The filter narrows only the candidates. Spread receives the whole table, so
                // standardisation still covers every player, as the help states.
                query.filter = inv.filter;
                inv.phase(QStringLiteral("searching"));
                // findSimilar returns the matches in the order the result table writes them.
                // Query::top limits how many are returned.
                const std::vector<Match> matches = findSimilar(table, Spread(table, basis), query);
                return inv.write(*resultTable(table, matches));
            };
        },
    };
}

} // namespace kestrel::cli
