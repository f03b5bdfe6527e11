#pragma once

#include "playertable/PlayerTable.h"
#include "savefile/WorkSteps.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

// The best eleven of a pool of players for a formation, found exactly. A player's score in a slot
// is CA x r / 20, r his rating for the slot's position clamped to 0..20; the eleven are distinct
// players in the positions with the greatest total score (an assignment problem, solved with the
// Hungarian method on the pool cut to each slot's best 11: a player outside a slot's best 11
// never needs to be there, since one of those 11 is free and at least as good).
namespace kestrel::lineup {

// A formation, a wrong name, an unknown club or nation: the message says what and why.
class LineupError : public std::runtime_error
{
public:
    explicit LineupError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

struct Formation
{
    QString name;                 // "4-4-2", or the list as given, canonically spelled
    std::array<int, 11> positions{};  // position indices (0 GK .. 14 WR, as positionNames())
};

// The named formations, in the order a picker shows them.
const std::vector<Formation> &formations();
// A name ("4-3-3") or 11 comma-separated position names (any case). Throws LineupError.
Formation parseFormation(const QString &text);

// A score in twentieths: CA x r (r clamped to 0..20) is exact in whole numbers; the score is it / 20.
inline qint64 slotPoints(int ca, int rating)
{
    return qint64(ca) * qint64(std::clamp(rating, 0, 20));
}
inline double pointsToScore(qint64 points) { return double(points) / 20.0; }
QString scoreText(double score);   // two decimals

struct Pick
{
    int slot = -1;       // index into the formation's positions (for the bench: his best slot)
    int row = -1;        // row of the player table; -1 when nobody
    int rating = 0;      // his rating for the slot's position, as in the table
    qint64 points = 0;   // slotPoints
    double score() const { return pointsToScore(points); }
};

struct Lineup
{
    Formation formation;
    std::vector<Pick> eleven;   // the filled positions, in the formation's order
    std::vector<Pick> bench;    // up to seven of the rest by their best slot score, best first
    std::array<Pick, 11> depth; // each slot's best player outside the eleven (row -1: none)
    qint64 points = 0;
    double total() const { return pointsToScore(points); }
};

// The best eleven of `pool` (rows of `table`, each at most once). A pool of fewer than 11 fills
// as many positions as it has players, still with the greatest total.
Lineup bestEleven(const PlayerTable &table, const std::vector<int> &pool, const Formation &formation);

// --- pools

// The rows whose `field` (Club or Nation) is `name`: exactly, else without regard to case.
// Throws LineupError repeating the name and naming the closest values when none matches.
std::vector<int> rowsNamed(const PlayerTable &table, int field, const QString &name);
// The rows passing a filter expression (throws FilterError).
std::vector<int> rowsPassing(const PlayerTable &table, const QString &filter);

// --- the result table: the 70 player fields, then these
namespace lfield {
inline constexpr int Slot = kFieldCount;
inline constexpr int Rating = kFieldCount + 1;
inline constexpr int Score = kFieldCount + 2;
} // namespace lfield
const std::vector<FieldDef> &resultFields();
// One row per filled slot in the formation's order; with `bench` the bench after them (Slot
// "SUB", Rating and Score of his best slot).
std::unique_ptr<PlayerTable> resultTable(const PlayerTable &table, const Lineup &lineup, bool bench);

// --- the clubs table
struct ClubSummary
{
    QString club;
    int players = 0;
    double meanAge = 0;
    double meanCA = 0;
    qint64 elevenPoints = 0;
    int youngRow = -1;   // the best player of Age <= 21 by PA (ties: CA, then the table's order)
    QString youngName;   // his Name; "" when none
    int youngPA = -1;    // his PA; -1 when none
};
inline constexpr int kYoungAge = 21;
// One entry per club (not "None") of `rows`, in order of first appearance. `steps`, when given,
// gets the phase "计算俱乐部" over the clubs and a step after each (stepOrStop).
std::vector<ClubSummary> clubSummaries(const PlayerTable &table, const std::vector<int> &rows,
                                       const Formation &formation, WorkSteps *steps = nullptr);

namespace cfield {
inline constexpr int Club = 0, Players = 1, MeanAge = 2, MeanCA = 3, Eleven = 4, BestU21 = 5, BestU21PA = 6;
} // namespace cfield
// Club, Players, MeanAge, MeanCA, Eleven, BestU21, BestU21PA.
const std::vector<FieldDef> &clubFields();
struct ClubSortKey
{
    int field = cfield::Eleven;
    bool descending = true;
};
// Orders by the keys (numbers as numbers), ties by club name.
void sortClubs(std::vector<ClubSummary> &clubs, const std::vector<ClubSortKey> &keys);
std::unique_ptr<PlayerTable> clubTable(const PlayerTable &table, const std::vector<ClubSummary> &clubs);

// Names of `values` closest to `name` (editDistance of playertable/Schema.h, without regard to
// case), best first, at most `count`; ties in the order of `values`. Values further than the
// `count` nearest so far are not compared in full, and a long `name` is compared by its start.
QStringList closestNames(const QStringList &values, const QString &name, int count = 3);

} // namespace kestrel::lineup
