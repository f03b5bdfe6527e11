#pragma once

#include "Matching.h"
#include "playertable/PlayerTable.h"
#include "savefile/FileIdentity.h"
#include "savefile/LoadMessages.h"
#include "savefile/WorkSteps.h"

#include <QDate>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The progress table: one row per player of two saves of one career, matched by UID, with the
// later save's fields, the player's status, the earlier club and, for the tracked fields, the
// earlier value and the change. It is a player table of its own schema: the filter language and
// the sorting of the player table work on it unchanged.
namespace kestrel::progress {

// Positions in the progress schema: the 70 player fields keep theirs.
namespace pfield {
inline constexpr int Status = kFieldCount;       // "Status": both, new, gone
inline constexpr int Club0 = kFieldCount + 1;    // "Club0": the earlier club
inline constexpr int FirstTracked = kFieldCount + 2;   // <name>0, d<name> pairs from here
} // namespace pfield

// The player fields that get an earlier value and a change: Age, CA, PA, the 8 personality
// ratings, the 34 attributes, the 15 position ratings, LFoot and RFoot (62 in all).
const std::vector<int> &trackedFields();
// Field positions of the earlier value and the change of tracked field number k (0-based).
inline int earlierField(int k) { return pfield::FirstTracked + 2 * k; }
inline int changeField(int k) { return pfield::FirstTracked + 2 * k + 1; }

// The 70 player fields, Status, Club0, then <name>0 and d<name> per tracked field (196 fields).
const std::vector<FieldDef> &progressFields();

// The order a progress table starts in: the biggest risers first.
inline const QString kDefaultSort = QStringLiteral("dCA:D");

struct Progress
{
    std::unique_ptr<PlayerTable> table;   // unfiltered, sorted by kDefaultSort
    PairReport report;
    // The files loadProgress read for the earlier and the later path (unknown otherwise): the
    // saves an export of this progress never overwrites.
    FileIdentity earlierSource;
    FileIdentity laterSource;
};

// The progress from `earlier` to `later` (two loaded player tables and their game dates). Saves
// given the other way round (the first one's game date later) are compared the right way round
// and report.swapped says so. Only the tables' rows are read: their filters and sorts don't
// matter and are not touched.
Progress buildProgress(const PlayerTable &earlier, const QDate &earlierDate, const PlayerTable &later,
                       const QDate &laterDate);
// The same keeping both tables: the progress table's columns are built from theirs when first
// read (the filter's, the sort's, the shown and the written ones).
Progress buildProgress(std::shared_ptr<const PlayerTable> earlier, const QDate &earlierDate,
                       std::shared_ptr<const PlayerTable> later, const QDate &laterDate);

// A save that did not load completely: which file, and what a person should read about it.
class ProgressLoadError : public std::runtime_error
{
public:
    ProgressLoadError(const QString &path, const QString &message);
    QString path() const { return m_path; }
    QString message() const { return m_message; }

private:
    QString m_path, m_message;
};

struct LoadedSave
{
    std::unique_ptr<PlayerTable> table;
    QDate gameDate;
    FileIdentity source;   // the file the load read
};

// Loads one save's players through the load path (the save buffer and the items are released
// before it returns). Throws ProgressLoadError, worded for `language`.
// `steps`, when given, follows the load (LoadHooks::steps); WorkCancelled passes through.
// `fieldsRead`, when given, are the player fields read from the table later: only their columns
// are built, and the save's bytes go before this returns (LoadHooks::fieldsRead).
LoadedSave loadSave(const QString &path, MessageLanguage language = MessageLanguage::English,
                    WorkSteps *steps = nullptr, const std::optional<std::vector<int>> &fieldsRead = {});

// The player fields a progress table reads from its two saves to give `progressFieldsRead`: UID
// and Brithday (the matching and the career check), each player field itself, Club for Club0,
// the tracked field for <name>0 and d<name>.
std::vector<int> playerFieldsRead(const std::vector<int> &progressFieldsRead);

// Loads both saves and builds their progress, which keeps both tables: its columns, and the
// tables' own, are built when first read. With `progressFieldsRead` (every progress field the
// caller will read: shown, filtered, sorted), each save keeps only the columns those need and
// its bytes go right after its load; another progress field can then not be read (TableError).
Progress loadProgress(const QString &earlierPath, const QString &laterPath,
                      MessageLanguage language = MessageLanguage::English,
                      const std::optional<std::vector<int>> &progressFieldsRead = {});

// Which players a query keeps by status.
enum class StatusChoice { All, Both, New, Gone };
// "all", "both", "new", "gone" (case-insensitive); false for anything else.
bool parseStatusChoice(const QString &text, StatusChoice &out);

// The filter text a query puts on the progress table: the status condition and the free filter
// joined by `and` (either may be missing); "" keeps every row.
QString queryFilter(const QString &freeFilter, StatusChoice status);

// Filters (throws FilterError) and sorts (throws TableError) a progress table: the filter from
// queryFilter, filtering on when it is not empty, and `sort` ("" keeps kDefaultSort).
void applyQuery(PlayerTable &table, const QString &freeFilter, StatusChoice status, const QString &sort);

} // namespace kestrel::progress

namespace kestrel::progress {

// What `kestrel-cli progress` asks for, and the window's first view of a pair.
struct ProgressQuery
{
    QString earlierPath, laterPath;
    QString filter;                          // free filter in the table's language
    StatusChoice status = StatusChoice::All;
    QString sort;                            // "" for kDefaultSort
    // Every progress field the caller reads, the filter's and the sort's included: when given,
    // the saves keep just the columns those need (loadProgress).
    std::optional<std::vector<int>> fieldsRead;
};

// Loads both saves, builds their progress and applies the query. Throws ProgressLoadError
// (a save did not load), FilterError or TableError (the filter or the sort is wrong).
Progress queryProgress(const ProgressQuery &query, MessageLanguage language = MessageLanguage::English);

} // namespace kestrel::progress

namespace kestrel::progress {

// The sort text after a click on the header of `fieldName`: descending first, ascending on a
// second click of the same header (as the player grid does).
QString nextSortText(const QString &current, const QString &fieldName);

// +1 for a rise, -1 for a fall, 0 otherwise (no change, an empty one, or a field that is not a
// change field).
int changeSign(const PlayerTable &table, int row, int field);

// One line of a player's profile: a player field with its value now, its earlier value and the
// change ("+3", "-2", "0"; "" where the field has none or the player is new or gone).
struct ProfileLine
{
    QString field, now, before, change;
    int sign = 0;
};
// The 68 player fields before the two file offsets, the club with Club0 as its earlier value.
std::vector<ProfileLine> profileLines(const PlayerTable &table, int row);

} // namespace kestrel::progress
