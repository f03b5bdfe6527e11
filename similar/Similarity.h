#pragma once

#include "playertable/PlayerTable.h"
#include "savefile/WorkSteps.h"

#include <QString>
#include <vector>

// Players like a given one: every other row of a player table ranked by the distance between
// standardised profiles. Each value is standardised over all rows of the table,
// z = (v - mean) / standard deviation (population); a value whose deviation is 0 is left out.
// Distance is the Euclidean distance of the z-vectors, Similarity = 100 / (1 + Distance / sqrt(n))
// for n values used. Ranked by ascending Distance, ties by ascending UID.
namespace kestrel::similar {

// Which values make the profile: the 34 attributes, the 15 position ratings, or all 49.
enum class Basis { Attributes, Positions, Both };
// "attributes", "positions", "both" (any case); false for anything else.
bool parseBasis(const QString &text, Basis &out);
// The field positions of a basis, in field order.
std::vector<int> basisFields(Basis basis);

// The spread of each value of a basis over all rows of one table: computed once, it serves any
// number of queries while the table's rows stay as they are.
class Spread
{
public:
    Spread(const PlayerTable &table, Basis basis);
    Basis basis() const { return m_basis; }
    // The fields used (deviation above 0), in field order, with their mean and deviation.
    const std::vector<int> &fields() const { return m_fields; }
    double mean(int k) const { return m_mean[size_t(k)]; }
    double deviation(int k) const { return m_sd[size_t(k)]; }
    int valueCount() const { return int(m_fields.size()); }
    int rowCount() const { return m_rows; }

private:
    Basis m_basis;
    int m_rows = 0;
    std::vector<int> m_fields;
    std::vector<double> m_mean, m_sd;
};

// One value where a candidate differs from the target.
struct Difference
{
    int field = -1;
    int value = 0;          // the candidate's value, as in the table
    int targetValue = 0;    // the target's
    double z = 0;           // (value - targetValue) / deviation: positive where he is above
};

struct Match
{
    int row = -1;
    double distance = 0;
    double similarity = 0;
    std::vector<Difference> above;   // up to three, furthest above the target first
    std::vector<Difference> below;   // up to three, furthest below first
};

struct Query
{
    int targetRow = -1;
    QString filter;      // restricts the candidates (the table's filter language); "" keeps all
    int top = 20;        // at most this many matches; <= 0: all
};

// The candidates most like the target, best first. The target's own row is never one. Throws
// FilterError when the filter does not parse, TableError when the target row is out of range.
// The table's filter, sort and cursor are not touched. `steps`, when given, gets the phase
// "比较球员" over the values compared and a step after each (stepOrStop).
std::vector<Match> findSimilar(const PlayerTable &table, const Spread &spread, const Query &query,
                               WorkSteps *steps = nullptr);

// "1.234" and "87.5": the written forms.
QString distanceText(double distance);
QString similarityText(double similarity);
// "射门 +4 (14→18)"-style text of differences, joined by "; ": field, change and both values.
QString differencesText(const PlayerTable &table, const std::vector<Difference> &differences);

// The rows a PLAYER argument names: a whole number is a UID (rows with that UID); otherwise,
// or when no row has that UID, a name: the rows whose Name is exactly it, else those whose Name
// matches without regard to case, else those the one name matcher finds (NameMatch.h: accents,
// full width, pinyin and initials). Empty when none.
std::vector<int> findPlayer(const PlayerTable &table, const QString &player);

// Fields of a similarity result table: the 70 player fields, then these.
namespace sfield {
inline constexpr int Distance = kFieldCount;
inline constexpr int Similarity = kFieldCount + 1;
inline constexpr int Above = kFieldCount + 2;    // his three biggest values above the target
inline constexpr int Below = kFieldCount + 3;
} // namespace sfield
const std::vector<FieldDef> &resultFields();

// The matches as a table of resultFields(), one row per match in rank order (filter off,
// no sort: append order is the rank).
std::unique_ptr<PlayerTable> resultTable(const PlayerTable &table, const std::vector<Match> &matches);

} // namespace kestrel::similar
