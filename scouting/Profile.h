#pragma once

#include "playertable/PlayerTable.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace kestrel::scouting {

// Colour bands of a rating on the attribute scale: 1-5, 6-10, 11-15, 16 and more (the scaled
// attributes reach 32). Anything below 1 counts as the lowest band.
enum class Band { Weak, Fair, Good, Excellent };
Band bandOf(int value);
QString bandLegend(Band band);   // "1–5", "6–10", "11–15", "16+"

// The Chinese name of a position by rating index (0 GK "门将" .. 14 WR "右翼卫").
QString positionTitle(int index);

// A labelled group of table fields (personality, technical, mental, physical, goalkeeping,
// hidden). Together the groups hold the 8 personality ratings and the 34 attributes once each.
struct FieldGroup
{
    QString title;
    std::vector<int> fields;
};
const std::vector<FieldGroup> &ratingGroups();

// What a field held before, for a profile that shows progress; nullopt where nothing is known.
using EarlierValues = std::function<std::optional<int>(int field)>;

// "12 → 14 (+2)", "14 → 12 (-2)", "14 → 14 (±0)".
QString changeText(int earlier, int now);

struct ProfileValue
{
    int field = 0;
    QString name;                 // the field name
    int value = 0;
    std::optional<int> earlier;   // set when an earlier-values source knows the field
    QString text() const;         // the value, or changeText() when an earlier value is known
};

struct ProfileGroup
{
    QString title;
    std::vector<ProfileValue> values;
};

struct PositionRating
{
    int index = 0;                // 0 GK .. 14 WR
    QString name;
    int rating = 0;
    bool best = false;            // the highest rating of the player (ties all marked), above 0
};

// One player at a glance, read from one table row.
struct Profile
{
    int row = -1;
    int uid = 0;
    QString name, nation, club, position;
    QString birthday;             // shortDateText: as the window's caption writes dates
    int age = 0;
    ProfileValue ca, pa, leftFoot, rightFoot;
    std::vector<ProfileGroup> groups;          // in ratingGroups() order
    std::vector<PositionRating> positions;     // 15, in table order
};

Profile profileOf(const PlayerTable &table, int row, const EarlierValues &earlier = {});

// The profile as plain text (the "复制" button): one line per item, groups under their titles.
QString profileText(const Profile &profile);

} // namespace kestrel::scouting
