/*
 * Works out what the career window shows from a loaded history, with no widgets involved.
 * careerChartData walks one player's appearances, treated as ascending save indices. It starts a
 * new run at each gap in the saves, records the dates of the saves he misses, and notes every
 * change of club. seasonTable and seasonChanges work as a pair: the grid of changes is indexed by
 * the table's row and field indices, which is how the window colours the season grid. rankingTable
 * builds and sorts the summary of the latest save's players.
 */
#include "CareerData.h"

#include <algorithm>

namespace kestrel::historyview {

using namespace history;

const std::vector<int> &careerFields()
{
    return defaultFields();
}

HistoryOptions careerOptions()
{
    HistoryOptions options;
    options.fields = careerFields();
    options.releaseSaves = true;
    options.language = MessageLanguage::Chinese;
    options.parallelLoads = 0;   // as many saves loading at once as the machine has cores
    return options;
}

QString clubText(QStringView club)
{
    return club.isEmpty() || club == u"None" ? QStringLiteral("无俱乐部") : club.toString();
}

namespace {

std::optional<int> number(const FieldValue &value)
{
    // Only the qint64 alternative gives a number, narrowed to int. Any other alternative gives
    // nullopt, so the chart leaves that line's point out.
    if (const auto *n = std::get_if<qint64>(&value))
        return int(*n);
    return std::nullopt;
}

QString text(const FieldValue &value)
{
    if (const auto *t = std::get_if<QString>(&value))
        return *t;
    return {};
}

} // namespace

CareerChartData careerChartData(const History &history, int player)
{
    CareerChartData out;
    // An index outside the history gives empty data, which draws as a chart with empty axes.
    if (player < 0 || player >= history.playerCount())
        return out;
    int previousSave = -1;
    std::optional<QString> lastClub;
    for (const Appearance a : history.appearances(player)) {
        SeasonPoint point;
        point.save = a.save;
        point.date = history.saves[size_t(a.save)].gameDate;
        point.ca = number(history.value(a, field::CA));
        point.pa = number(history.value(a, field::PA));
        point.club = text(history.value(a, field::Club));
        // For example, with appearances in saves 0, 1 and 3: save 0 opens the first run with no
        // absences, and save 1 continues it. Save 3 records save 2's date as absent and opens a
        // second run, giving runs [0, 1] and [3].
        if (previousSave < 0 || a.save != previousSave + 1) {
            // The previousSave >= 0 test keeps saves before his first appearance out of absent.
            for (int s = previousSave + 1; previousSave >= 0 && s < a.save; ++s)
                out.absent.push_back(history.saves[size_t(s)].gameDate);
            out.runs.emplace_back();
        }
        const QString club = clubText(point.club);
        // The first appearance only sets lastClub. A later different club records the new season's
        // date and CA, with the old and new club texts.
        if (lastClub && *lastClub != club)
            out.changes.push_back(ClubChange{point.date, point.ca, *lastClub, club});
        lastClub = club;
        previousSave = a.save;
        out.runs.back().push_back(std::move(point));
    }
    return out;
}

std::unique_ptr<PlayerTable> seasonTable(const History &history, int player)
{
    const int players[] = {player};
    // For an index outside the history the span has length zero, so no player's rows are asked
    // for.
    return historyTable(history, std::span<const int>(players, player >= 0 && player < history.playerCount() ? 1 : 0));
}

std::vector<std::vector<CellChange>> seasonChanges(const PlayerTable &seasons)
{
    const int fields = seasons.fieldCount();
    // Every cell starts as Same, the enum's first value. Row 0 and the skipped columns are never
    // written, so they stay Same.
    std::vector<std::vector<CellChange>> out(size_t(seasons.rowCount()), std::vector<CellChange>(size_t(fields)));
    const int uid = seasons.fieldIndex(QStringLiteral("UID")), date = seasons.fieldIndex(kDateField),
              age = seasons.fieldIndex(QStringLiteral("Age"));
    // Each row is compared with the row just before it by row index, so the result follows the
    // table's own row order.
    for (int row = 1; row < seasons.rowCount(); ++row) {
        for (int f = 0; f < fields; ++f) {
            if (f == uid || f == date || f == age)
                continue;
            const bool wasNull = seasons.isNull(row - 1, f), isNull = seasons.isNull(row, f);
            CellChange &change = out[size_t(row)][size_t(f)];
            // A null on one side only is Changed; both null is Same.
            if (wasNull || isNull) {
                change = wasNull == isNull ? CellChange::Same : CellChange::Changed;
                continue;
            }
            switch (seasons.field(f).type) {
            case FieldType::Integer:
            case FieldType::Byte: {
                const qint32 before = seasons.intValue(row - 1, f), now = seasons.intValue(row, f);
                // For example, CA 120 then 125 gives Rise, 125 then 120 gives Fall, and equal
                // values give Same.
                change = now > before ? CellChange::Rise : now < before ? CellChange::Fall : CellChange::Same;
                break;
            }
            case FieldType::Text:
                change = seasons.textView(row - 1, f) == seasons.textView(row, f) ? CellChange::Same : CellChange::Changed;
                break;
            case FieldType::DateTime:
                change = seasons.dateValue(row - 1, f) == seasons.dateValue(row, f) ? CellChange::Same : CellChange::Changed;
                break;
            }
        }
    }
    return out;
}

std::unique_ptr<PlayerTable> rankingTable(const History &history)
{
    const int latest = int(history.saves.size()) - 1;
    // The predicate accepts only the last save's index. Empty histories are not guarded here.
    const std::vector<int> players = pickByLatestRow(history, [latest](int save, int) { return save == latest; });
    std::unique_ptr<PlayerTable> table = historySummaryTable(history, players);
    // Sorts by dCA descending; the window's header indicator is set to match.
    table->setSortText(QStringLiteral("dCA:D"));
    return table;
}

} // namespace kestrel::historyview
