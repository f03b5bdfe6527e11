#pragma once

#include "playertable/Columns.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <limits>
#include <span>
#include <vector>

// Matching the players of two saves of one career by UID, and the checks on the pair.
namespace kestrel::progress {

enum class Status { Both, New, Gone };
// "both", "new", "gone": the values of the Status field.
QString statusText(Status status);

// A UID the matching never pairs (a row whose UID is empty).
inline constexpr qint64 kNoUid = std::numeric_limits<qint64>::min();

// One row of the progress table: the later row and the earlier row it continues (-1 for none).
struct RowPair
{
    int later = -1;
    int earlier = -1;
    Status status() const { return earlier < 0 ? Status::New : later < 0 ? Status::Gone : Status::Both; }
};

struct Matching
{
    std::vector<RowPair> pairs;   // every later row in its order, then the gone earlier rows
    int both = 0, added = 0, gone = 0;
    int earlierRepeatedUids = 0;  // UIDs held by more than one row of the earlier save
    int laterRepeatedUids = 0;
};

// The UIDs of `rows` rows from their UID column, as matchByUid takes them: kNoUid for an empty
// one.
std::vector<qint64> uidsOf(const ColumnData &uidColumn, int rows);

// The rows of one save ordered by UID, the rows of one UID in row order (so the n-th entry of a
// UID is its n-th row); the rows without a UID (kNoUid) are left out.
struct UidOrder
{
    std::vector<qint64> uids;   // ascending
    std::vector<int> rows;      // the row of each entry
    int rowCount = 0;           // every row of the save, with or without a UID
    int repeatedUids = 0;       // UIDs held by more than one row
};
UidOrder orderByUid(std::span<const qint64> uids);

// Pairs the rows by UID. A UID held by several rows of one save (the game should not write
// that, a damaged or edited save may) pairs its occurrences in row order: the first earlier row
// with that UID continues as the first later row with it, the second as the second, and an
// occurrence without a counterpart is new or gone. Every row of both saves appears exactly once.
Matching matchByUid(std::span<const qint64> earlierUids, std::span<const qint64> laterUids);
// The same from the saves' rows ordered by UID (one order can serve several pairings).
Matching matchByUid(const UidOrder &earlier, const UidOrder &later);

// Under this share of shared players (matched by UID with the same birthday, over the smaller of
// the two saves) the pair is reported as probably not the same career.
inline constexpr double kSameCareerShare = 0.5;

// What was found out about the pair of saves.
struct PairReport
{
    bool swapped = false;          // given in the wrong order: the later game date came first
    QDate earlierDate, laterDate;  // after any swap
    double sharedShare = 0;        // shared players over the smaller save's players
    bool otherCareer = false;      // sharedShare below kSameCareerShare
    int both = 0, added = 0, gone = 0;
    int earlierRepeatedUids = 0, laterRepeatedUids = 0;

    // One line per finding worth saying (empty when there is nothing to say), in English for
    // kestrel-cli and in Chinese for the window.
    QStringList notes() const;
    QStringList notesZh() const;
    // "both N, new N, gone N" / "两档都有 N，新增 N，消失 N"
    QString summary() const;
    QString summaryZh() const;
};

// sharedShare: `shared` players of two saves of `earlierCount` and `laterCount` players.
double sharedShare(int shared, int earlierCount, int laterCount);

// Whether two saves are of one career: the players they share are those matched by UID (`pairs`,
// as matchByUid gives them for the two saves) with the same birthday in both (the saves'
// Brithday columns; an empty birthday is never the same), counted over the smaller save's
// players; under kSameCareerShare the pair is probably not the same career. The progress of two
// saves reports it; the history of a career leaves such a save out.
struct CareerCheck
{
    double sharedShare = 0;
    bool otherCareer = false;
};
CareerCheck checkCareer(std::span<const RowPair> pairs, const ColumnData &earlierBirthdays, int earlierCount,
                        const ColumnData &laterBirthdays, int laterCount);

} // namespace kestrel::progress
