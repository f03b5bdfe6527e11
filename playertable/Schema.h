#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <limits>
#include <span>

namespace kestrel {

enum class FieldType { Integer, Text, DateTime, Byte };

struct FieldDef
{
    QString name;
    FieldType type;
    int size;        // UTF-16 code units for text fields, 0 otherwise
    bool required;
    // A text field that holds a number with this many decimals ("128.35"), as the result tables
    // of the similarity search and the best eleven keep them: JSON writes it as a number and xlsx
    // as a number cell. 0 for every other field.
    int decimals = 0;
};

inline constexpr int kFieldCount = 70;

// Positions of the fields that code names directly; the rest are runs that start here.
namespace field {
inline constexpr int UID = 0, Name = 1, Nation = 2, Brithday = 3, Age = 4, Club = 5, Position = 6,
                     CA = 7, PA = 8;
inline constexpr int FirstPersonality = 9;    // 适应 .. 脾气, 8 fields
inline constexpr int FirstAttribute = 17;     // 传中 .. 手球, 34 fields
inline constexpr int FirstPosition = 51;      // GK .. WR, 15 fields
inline constexpr int LFoot = 66, RFoot = 67;
inline constexpr int PersonOffset = 68;       // 球员信息
inline constexpr int PlayerOffset = 69;       // 球员属性
} // namespace field

// The 70 fields of the player table, in order.
const std::array<FieldDef, kFieldCount> &playerFields();

// The names of `fields` closest to `name` (edit distance, case-blind; a name holding what was
// typed counts as one edit), best first: the best matches only, at most `count`. Costs at most
// kSuggestionLength x the length of each field name, whatever the length of `name`.
QStringList closestFieldNames(const QString &name, std::span<const FieldDef> fields, int count = 3);

// The edit distance of two texts for name suggestions (optimal string alignment: a character
// inserted, left out or changed, or two neighbours swapped, is one edit), exact when it is at most
// `limit` (0 or more), else some number above `limit`: texts whose lengths alone differ by more
// are not compared, and the comparison stops at the first row of the table that exceeds it.
int editDistance(QStringView a, QStringView b, int limit = std::numeric_limits<int>::max() - 1);

// How much of a typed name the suggestions compare: no name they offer (a field, a club of at
// most 40 characters, a nation) is half as long, so a longer text, compared by its start, is
// further from every one of them than any of them is long, and costs no more than this.
inline constexpr qsizetype kSuggestionLength = 100;

// Position names by rating index: GK, SW, DL, DC, DR, DM, ML, MC, MR, FL, AM, FR, ST, WL, WR.
const std::array<QString, 15> &positionNames();

} // namespace kestrel
