#pragma once

#include "history/History.h"

#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// What the career window shows, worked out from a history without a widget: one player's seasons
// for the chart (runs broken where he was away, club changes), the highlighted cells of his
// season table, and the ranking of the latest save's players by their change in CA.
namespace kestrel::historyview {

// The fields the window keeps of every save: Name, Club, Age, CA, PA (the summary's Name, Club,
// CA and PA among them; history's defaultFields()). Each text field more costs a tenth of the
// history's time.
const std::vector<int> &careerFields();
// The window's options for loadHistory: those fields, each save's bytes let go once kept, Chinese.
history::HistoryOptions careerOptions();

// One season of a player the chart draws: a save that holds him.
struct SeasonPoint
{
    int save = -1;
    QDate date;
    std::optional<int> ca, pa;
    QString club;   // as the save writes it ("" or "None": no club)
};

// A club other than the one of the season he was last seen in.
struct ClubChange
{
    QDate date;
    std::optional<int> ca;   // where the mark stands on the CA line
    QString from, to;        // clubText() of each
};

struct CareerChartData
{
    // The seasons he was seen in, in date order, split where a save of the history lacks him:
    // each run a line of its own, so that an absence is a gap.
    std::vector<std::vector<SeasonPoint>> runs;
    std::vector<QDate> absent;        // the game dates of the saves between his first and last that lack him
    std::vector<ClubChange> changes;  // in date order
};

// The chart of player `player` (an index into the history).
CareerChartData careerChartData(const history::History &history, int player);

// A club as the window names it: "无俱乐部" for none.
QString clubText(QStringView club);

// How a cell of the season table differs from the same column in the season before it.
enum class CellChange { Same, Rise, Fall, Changed };

// The season table of player `player`: historyTable's rows of him (UID, Date, the kept fields).
std::unique_ptr<PlayerTable> seasonTable(const history::History &history, int player);
// Per row and field of such a table: how the cell differs from the row before (the first row, UID,
// Date and Age, which moves every season, are Same). Numbers rise or fall; other values change.
std::vector<std::vector<CellChange>> seasonChanges(const PlayerTable &seasons);

// The 进步榜: historySummaryTable of the players the latest save holds, sorted by dCA descending
// (players of one change keep UID order), as `kestrel-cli history --summary --sort dCA:desc`.
std::unique_ptr<PlayerTable> rankingTable(const history::History &history);

} // namespace kestrel::historyview
