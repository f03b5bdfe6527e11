// kestrel-cli similar SAVE PLAYER: the players most like one, by standardised profile.
#include "CliSupport.h"
#include "Commands.h"
#include "ResultOutput.h"
#include "TableOrder.h"

#include "export/Exporters.h"

#include "playertable/FilterExpression.h"
#include "similar/Similarity.h"

using namespace kestrel;
using namespace kestrel::cli;
using namespace kestrel::similar;

namespace {

const QString kCommand = QStringLiteral("similar");
const QString kDefaultColumns = QStringLiteral("Name,Age,Club,Position,CA,PA,Distance,Similarity");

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

int runSimilar(const QStringList &args)
{
    CommandParser cmd(kCommand,
                      QStringLiteral("Loads SAVE and writes the players most like PLAYER, most alike first. Each value is\n"
                                     "standardised over every player of the save, z = (v - mean) / deviation (a value\n"
                                     "that never varies is left out); Distance is the Euclidean distance of the z-values\n"
                                     "(ties by UID), Similarity = 100 / (1 + Distance / sqrt(n)) for n values."),
                      1);
    cmd.addPositional(QStringLiteral("SAVE"), QStringLiteral("The save file to read."));
    cmd.addPositional(QStringLiteral("PLAYER"),
                      QStringLiteral("A UID, or a name: exact, else without regard to case. One that several players "
                                     "share is an error that lists them."));
    const QCommandLineOption by(QStringList{QStringLiteral("by")},
        QStringLiteral("attributes (the 34, default), positions (the 15 position ratings) or both (49)."), QStringLiteral("BASIS"));
    const QCommandLineOption filter(QStringList{QStringLiteral("filter")},
        QStringLiteral("Keep the candidates that pass EXPR, e.g. \"Age <= 23 and PA >= 150\" (docs/filter-language.md); "
                       "the values are still standardised over every player."), QStringLiteral("EXPR"));
    const QCommandLineOption top(QStringList{QStringLiteral("top")},
        QStringLiteral("Write the N most alike (default 20)."), QStringLiteral("N"));
    const QCommandLineOption columns(QStringList{QStringLiteral("columns")},
        QStringLiteral("Field names separated by commas, in the order given: the 70 fields, Distance, Similarity "
                       "(Above, Below), or all. Default: %1.").arg(kDefaultColumns), QStringLiteral("LIST"));
    const QCommandLineOption explain(QStringList{QStringLiteral("explain")},
        QStringLiteral("Add the columns Above and Below: the three values where each is furthest above and below "
                       "PLAYER, in standard deviations, as \"field difference (PLAYER's value→theirs)\"."));
    for (const QCommandLineOption *o : {&by, &filter, &top, &columns, &explain})
        cmd.addOption(*o);
    OutputOptions out;
    out.addTo(cmd);

    QString save, player;
    Query query;
    Basis basis = Basis::Attributes;
    std::vector<int> shown;
    try {
        if (!cmd.parse(args, 2))
            return Success;
        QCommandLineParser &p = cmd.parser();
        const QStringList positionals = p.positionalArguments();
        if (positionals.size() < 2 || positionals[0].isEmpty() || positionals[1].trimmed().isEmpty())
            throw UsageError{QStringLiteral("give the save and the player (a UID or a name)")};
        save = positionals[0];
        player = positionals[1];
        if (p.isSet(by) && !parseBasis(p.value(by), basis))
            throw UsageError{QStringLiteral("--by: unknown basis %1 (attributes, positions or both)").arg(echoed(p.value(by)))};
        if (p.isSet(top)) {
            bool ok = false;
            query.top = p.value(top).toInt(&ok);
            if (!ok || query.top < 1)
                throw UsageError{QStringLiteral("--top: %1 is not a whole number of 1 or more").arg(echoed(p.value(top)))};
        }
        shown = resultColumns(p.isSet(columns) ? p.value(columns) : kDefaultColumns, resultFields());
        if (p.isSet(explain))
            for (int f : {sfield::Above, sfield::Below})
                if (std::find(shown.begin(), shown.end(), f) == shown.end())
                    shown.push_back(f);
        out.read(p);
        query.filter = p.value(filter);
        checkPlayerFilter(query.filter);   // before the load
    } catch (const UsageError &e) {
        printError(kCommand, e.message);
        printError(kCommand, QStringLiteral("see kestrel-cli similar --help"));
        return Usage;
    } catch (const ExportError &e) {   // --help or --version could not be written
        return outputFailed(kCommand, e);
    }
    PlayerTable table;
    ProtectedFiles saves;
    if (const int code = out.refuseSaveAndLoad(kCommand, save, table, saves))
        return code;

    const std::vector<int> rows = findPlayer(table, player);
    if (rows.empty()) {
        printError(kCommand, QStringLiteral("no player with the UID or name \"%1\" in %2").arg(echoed(player), echoed(save)));
        return Usage;
    }
    if (rows.size() > 1) {
        // The list's own line breaks stay; every name and club in it is echoed().
        printError(kCommand,
                   QStringLiteral("\"%1\" names %2 players; give one of their UIDs:\n%3")
                       .arg(echoed(player))
                       .arg(rows.size())
                       .arg(playerList(table, rows)),
                   LineBreaks::Keep);
        return Usage;
    }
    query.targetRow = rows.front();
    const Spread spread(table, basis);
    const std::vector<Match> matches = findSimilar(table, spread, query);
    const std::unique_ptr<PlayerTable> result = resultTable(table, matches);
    return out.write(kCommand, *result, shown, saves);
}
