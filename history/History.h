#pragma once

#include "playertable/FilterExpression.h"
#include "playertable/PlayerTable.h"
#include "savefile/FileIdentity.h"
#include "savefile/LoadMessages.h"
#include "savefile/WorkSteps.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

// The history of one career over its saves: every save loaded through the load path, copies
// counted once, the saves put in game-date order, a save of another career left out, and the
// players matched by UID across all of them. QtCore only: the command line and the window build
// on it.
namespace kestrel::history {

// The player fields a history keeps by default: Name, Club, Age, CA, PA (with UID and the game
// date they make the history table's default columns UID, Date, Name, Club, Age, CA, PA).
const std::vector<int> &defaultFields();
// The player fields the summary reads: Name, Club, CA, PA.
const std::vector<int> &summaryFields();

struct HistoryOptions
{
    // Player field positions (playertable's field::...) to keep from every save, in the order the
    // history table shows them. UID and Brithday are kept in any case (the matching reads them).
    std::vector<int> fields = defaultFields();
    // Let each save's table (and the save's bytes it holds) go as soon as its fields are kept, so
    // that only the kept fields of every save stay (kestrel-cli). Otherwise each save's table stays
    // too, its other columns built when first read (saveTable() then gives all 70 fields).
    bool releaseSaves = false;
    // The wording of the load failures (skipped files, errors).
    MessageLanguage language = MessageLanguage::English;
    // How many saves load at once, each on a thread of its own (1: one after the other on the
    // calling thread; 0: QThread::idealThreadCount()). Their kept fields still join the history
    // one save at a time in the files' order, so the history, its errors and its steps are the
    // same for any number; each save more in flight holds one more load's memory meanwhile.
    int parallelLoads = 1;
    // How many of those loads may hold their file's bytes at once (0: all of them). A load waits
    // for its turn before it reads its file and gives it up once it has ended (with releaseSaves,
    // only the kept fields' columns are left of it then); hashing its texts and joining the history
    // overlap the next load. With releaseSaves, 1 keeps the loads' memory to one load's peak and
    // the loads' own work to one core, the rest of the work to the others.
    int filesAtOnce = 0;
};

// One kept save, in game-date order.
struct HistorySave
{
    QString path;
    QDate gameDate;
    int players = 0;        // its rows
    FileIdentity source;    // the file the load read (unknown for a stream)
};

// A file of a folder that did not load as a save, with the load's reason.
struct SkippedFile
{
    QString path;
    QString reason;
};

// A file with the same bytes as a save already read: counted once.
struct DroppedCopy
{
    QString path;
    QString copyOf;
};

// A save that failed the same-career rule (progress::checkCareer) against the save kept before
// it in date order, and was left out.
struct OtherCareer
{
    QString path;
    QDate gameDate;
    QString keptBefore;       // the save it was checked against
    double sharedShare = 0;
};

// One row of a player: save `save` (an index into History::saves) and the row in that save.
struct Appearance
{
    int save = -1;
    int row = -1;
    bool operator==(const Appearance &) const = default;
};

class HistoryStore;

class History
{
public:
    History();
    ~History();
    History(History &&) noexcept;
    History &operator=(History &&) noexcept;

    std::vector<HistorySave> saves;           // kept, in game-date order
    std::vector<SkippedFile> skipped;         // files in folders that are not saves
    std::vector<DroppedCopy> copies;
    std::vector<OtherCareer> otherCareers;
    int repeatedUids = 0;   // UIDs held by more than one player (rows of one save), paired in save order

    // --- players, ordered by UID (a UID held by several rows of one save is several players, in
    // the order of those rows, as the progress of two saves pairs them)
    int playerCount() const;
    qint64 uid(int player) const;
    // His rows in date order; a player who leaves and comes back has a gap in the save indexes.
    std::span<const Appearance> appearances(int player) const;
    // 0 .. playerCount()-1.
    std::vector<int> allPlayers() const;

    // --- the values of the kept fields
    // The kept player fields in the order asked (UID and Brithday not repeated).
    const std::vector<int> &fields() const;
    bool keeps(int playerField) const;
    // The value of a kept player field in `row` of save `save` as the table gives it: nothing
    // (empty), an integer (integer and byte fields), a text, a date. Throws TableError for a field
    // not kept.
    FieldValue value(int save, int row, int playerField) const;
    FieldValue value(Appearance a, int playerField) const { return value(a.save, a.row, playerField); }

    // --- the saves' own tables, for a filter over a save's rows
    // The schema of saveTable(): the 70 player fields when the saves' tables are kept, else the
    // kept fields in player-field order.
    const std::vector<FieldDef> &saveFields() const;
    // The players of save `save` with the schema above, row for row as the save loaded; columns
    // are built when first read.
    std::shared_ptr<const PlayerTable> saveTable(int save) const;

    // Internal: the kept values, shared with the tables made from them.
    const std::shared_ptr<const HistoryStore> &store() const { return m_store; }
    const std::shared_ptr<const std::vector<Appearance>> &allAppearances() const { return m_appearances; }

private:
    friend History loadHistory(const QStringList &, const HistoryOptions &, WorkSteps *);
    std::shared_ptr<const HistoryStore> m_store;
    std::vector<qint64> m_uids;               // per player
    std::vector<int> m_firstAppearance;       // per player, and one past the last
    // Every player's rows, player after player: shared with a history table of all the players.
    std::shared_ptr<const std::vector<Appearance>> m_appearances;
};

// Why a history could not be made.
class HistoryError : public std::runtime_error
{
public:
    enum class Kind {
        Load,       // a save given by its path did not load: paths() = {it}, the load's reason
        SameDate,   // two different saves have one game date: paths() = both, date()
        NoSave,     // no save among the paths (skipped() lists the files that were no saves)
    };
    HistoryError(Kind kind, QStringList paths, QString message, QDate date = {}, std::vector<SkippedFile> skipped = {});
    Kind kind() const { return m_kind; }
    const QStringList &paths() const { return m_paths; }
    QDate date() const { return m_date; }
    const std::vector<SkippedFile> &skipped() const { return m_skipped; }
    // What a person reads, worded for the options' language ("PATH: reason" for a load).
    QString message() const { return m_message; }

private:
    Kind m_kind;
    QStringList m_paths;
    QString m_message;
    QDate m_date;
    std::vector<SkippedFile> m_skipped;
};

// The history of the saves at `paths`: each a save, or a folder whose regular files directly in it
// are candidates (in name order; not its subfolders). Every file is loaded through the load path
// (loadPlayers). In order:
//   - a file with the same bytes as one read before is a copy: counted once (History::copies);
//   - a file of a folder that does not load is skipped (History::skipped); a file given by its
//     path that does not load throws HistoryError(Load) with the load's reason;
//   - the saves are ordered by game date; two saves with one game date throw
//     HistoryError(SameDate) naming both;
//   - in date order, a save that fails the same-career rule against the save kept before it is
//     left out (History::otherCareers);
//   - the kept saves' players are matched by UID.
// Throws HistoryError(NoSave) when no path held a save.
// `steps`, when given, gets a phase per file read (its name, in the options' language, counted
// "N/M") and is asked between files (and after the last one) whether to go on: a stop throws
// WorkCancelled and nothing is made (once the loads still in flight have ended). It is only ever
// called on the calling thread, whatever options.parallelLoads.
History loadHistory(const QStringList &paths, const HistoryOptions &options = {}, WorkSteps *steps = nullptr);

// For a process that makes a history with releaseSaves and several loads at once (kestrel-cli):
// the memory a load frees on its thread goes back to the system as it is freed, instead of staying
// with that thread's heap for the next load to reuse, so that the loads in flight (and after them
// the history's tables) are what the process holds. Applies to the whole process, for good; glibc
// only (elsewhere nothing).
void returnFreedMemoryPromptly();

// Notes worth showing about a history, one line each (none when there is nothing to say): the
// skipped files (one line naming them all with their reasons), the copies, the saves of another
// career, repeated UIDs.
QStringList historyNotes(const History &history, MessageLanguage language = MessageLanguage::English);

// --- the summary per player

struct PlayerSummary
{
    int player = -1;                       // the player's index in the history
    qint64 uid = 0;
    QString name;                          // in his latest save ("" when empty)
    QDate first, last;                     // the game dates of his first and his latest save
    int seasons = 0;                       // the saves that hold him
    int clubs = 0;                         // distinct clubs over his rows ("None" and empty are none)
    std::optional<qint32> caFirst, caLast; // CA in his first and his latest save
    std::optional<qint32> dCA;             // caLast - caFirst, when both are known
    std::optional<qint32> paLast;          // PA in his latest save
};

// The summary of `players` (indexes, in their order). Throws TableError when a field of
// summaryFields() was not kept.
std::vector<PlayerSummary> historySummary(const History &history, std::span<const int> players);

// --- picking players

// The players (ascending indexes) whose row in the latest save that holds them passes `rowPasses`
// (save index, row in that save).
std::vector<int> pickByLatestRow(const History &history, const std::function<bool(int save, int row)> &rowPasses);
// The same with a filter expression over saveFields() (FilterExpression::parse(text,
// history.saveFields())), evaluated on each save's table, column by column.
std::vector<int> pickByLatestRow(const History &history, const FilterExpression &filter);
// The same from the filter's text; throws FilterError (also for a field the saves' tables do not
// have: with releaseSaves, only the kept fields).
std::vector<int> pickByLatestRow(const History &history, const QString &filterText);
// The player fields a filter text reads (parsed over the 70 player fields; throws FilterError):
// what a caller that lets the saves go adds to HistoryOptions::fields to pick by that filter.
std::vector<int> filterFields(const QString &filterText);
// The players holding one of `uids`.
std::vector<int> pickByUids(const History &history, std::span<const qint64> uids);
// The players whose name in their latest save passes `namePasses`. Throws TableError when Name was
// not kept.
std::vector<int> pickByName(const History &history, const std::function<bool(QStringView name)> &namePasses);

// --- the results as player tables (for writeTable, the filter language and the sort)

// "Date": the game date of the save a history row comes from.
inline const QString kDateField = QStringLiteral("Date");

// UID, Date, then the kept fields in the order asked.
std::vector<FieldDef> historyFields(const History &history);
// One row per player per save holding him: `players` in their order, each player's rows in date
// order. The table keeps what it reads (the history may go); its columns are built when first read.
std::unique_ptr<PlayerTable> historyTable(const History &history, std::span<const int> players);

// UID, Name, First, Last, Seasons, Clubs, CA_First, CA_Last, dCA, PA_Last.
const std::vector<FieldDef> &summaryTableFields();
namespace sfield {
inline constexpr int UID = 0, Name = 1, First = 2, Last = 3, Seasons = 4, Clubs = 5, CA_First = 6, CA_Last = 7,
                     dCA = 8, PA_Last = 9;
}
// One row per player of `players`, in their order (historySummary's figures).
std::unique_ptr<PlayerTable> historySummaryTable(const History &history, std::span<const int> players);

} // namespace kestrel::history
