#pragma once

#include "playertable/PlayerTable.h"

#include <QString>
#include <memory>
#include <vector>

namespace kestrel::scouting {

inline constexpr int kMaxCompared = 4;

// One compared field: the value of every player and which of them hold the best value. Higher
// is better except for injury proneness ("伤病"), where the lowest value is the best.
struct ComparisonRow
{
    int field = 0;
    QString name;
    std::vector<int> values;      // one per player, in the order given
    std::vector<bool> best;       // ties are all best; nothing is best when all values are equal
    bool lowerIsBetter = false;
};

// The average of each rating group (ratingGroups() order) per player: the radar chart's axes.
struct GroupAverages
{
    QString title;
    std::vector<double> averages;   // one per player
};

struct Comparison
{
    std::vector<int> rows;          // the table rows compared
    std::vector<QString> names;     // their names
    std::vector<ComparisonRow> fields;   // CA, PA, personality, attributes, positions, feet
    std::vector<GroupAverages> groups;
};

// The fields a comparison lists, in order.
const std::vector<int> &comparedFields();

Comparison compare(const PlayerTable &table, const std::vector<int> &rows);

// CSV with a title line ("字段", then the names) and one line per field (RFC 4180 quoting).
QString comparisonCsv(const Comparison &comparison);

// The comparison as a table for the exports: a text field "字段" with the compared field's name,
// then one integer field per player named by the player (a repeated or empty name gets its
// column number: "Name (2)"), one row per compared field.
std::unique_ptr<PlayerTable> comparisonTable(const Comparison &comparison);

// A small list of up to kMaxCompared players, kept by UID so that it survives filter and sort.
class ComparisonList
{
public:
    // Adds a UID; false when it is already listed or the list is full.
    bool add(int uid);
    void remove(int uid);
    void clear() { m_uids.clear(); }
    const std::vector<int> &uids() const { return m_uids; }
    bool full() const { return int(m_uids.size()) >= kMaxCompared; }

    // The table rows of the listed UIDs, in list order; UIDs no longer in the table are skipped.
    std::vector<int> rowsIn(const PlayerTable &table) const;
    // Keeps the UIDs that some row of `table` holds (filtered out or not), in their order, and
    // drops the others; returns the dropped ones.
    std::vector<int> keepIn(const PlayerTable &table);

private:
    std::vector<int> m_uids;
};

} // namespace kestrel::scouting
