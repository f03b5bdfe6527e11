// A player's profile read from a table row: grouping, bands, best positions, earlier values.
#include "TableFixture.h"
#include "scouting/Profile.h"

#include <set>

using namespace kestrel;
using namespace kestrel::scouting;
using kestrel::testing::PlayerRow;
using kestrel::testing::rowOf;

TEST(Profile, GroupsHoldEveryPersonalityRatingAndAttributeOnce)
{
    // A multiset, so a field listed in two groups would show up as a second copy.
    std::multiset<int> seen;
    for (const FieldGroup &g : ratingGroups())
        seen.insert(g.fields.begin(), g.fields.end());
    std::multiset<int> wanted;
    for (int f = field::FirstPersonality; f < field::FirstPosition; ++f)
        wanted.insert(f);
    EXPECT_EQ(seen, wanted);
    EXPECT_EQ(ratingGroups().size(), 6u);
}

TEST(Profile, BandsSplitTheAttributeScale)
{
    // Up to 5 is Weak, 6 to 10 Fair, 11 to 15 Good and 16 upwards Excellent. Values beyond 1 to 20
    // fall into the end bands.
    const std::pair<int, Band> cases[] = {{-1, Band::Weak}, {1, Band::Weak},  {5, Band::Weak},
                                          {6, Band::Fair},  {10, Band::Fair}, {11, Band::Good},
                                          {15, Band::Good}, {16, Band::Excellent}, {32, Band::Excellent}};
    for (const auto &[value, band] : cases)
        EXPECT_EQ(bandOf(value), band) << value;
}

TEST(Profile, ReadsTheRowAndMarksTheBestPositions)
{
    PlayerTable table;
    table.create();
    // Position offsets 3 and 4 share the highest rating, 18, so both are marked best, and offset 5
    // at 12 is not.
    table.appendRow(rowOf(PlayerRow{7, u"Ann Lee"_qs, u"中国"_qs, 19, u"None"_qs, 120, 170,
                                    {{42, 15}, {field::FirstPosition + 3, 18}, {field::FirstPosition + 4, 18},
                                     {field::FirstPosition + 5, 12}, {field::LFoot, 20}, {field::RFoot, 9}}}));
    const Profile p = profileOf(table, 0);
    EXPECT_EQ(p.uid, 7);
    EXPECT_EQ(p.name, u"Ann Lee"_qs);
    EXPECT_EQ(p.age, 19);
    EXPECT_EQ(p.ca.value, 120);
    EXPECT_EQ(p.pa.value, 170);
    EXPECT_EQ(p.leftFoot.value, 20);
    ASSERT_EQ(p.positions.size(), 15u);
    std::vector<QString> best;
    for (const PositionRating &r : p.positions)
        if (r.best)
            best.push_back(r.name);
    // Best positions come out in position order, here DC then DR.
    EXPECT_EQ(best, (std::vector<QString>{u"DC"_qs, u"DR"_qs}));
    // Field 42 shows as the eighth value of the third group.
    const ProfileValue &workRate = p.groups[2].values[7];
    EXPECT_EQ(workRate.name, u"工投"_qs);
    EXPECT_EQ(workRate.value, 15);
    EXPECT_FALSE(workRate.earlier);

    const QString text = profileText(p);
    EXPECT_TRUE(text.startsWith(u"Ann Lee (UID 7)\n"_qs));
    EXPECT_TRUE(text.contains(u"  工投\t15\n"_qs));
    // Best positions carry a ★ after their rating in the text form.
    EXPECT_TRUE(text.contains(u"  DC\t18 ★\n"_qs));

    // Row 1 does not exist in a one-row table, so the profile comes back with row -1.
    EXPECT_EQ(profileOf(table, 1).row, -1);   // out of range: an empty profile
}

TEST(Profile, EarlierValuesShowTheChange)
{
    EXPECT_EQ(changeText(12, 14), u"12 → 14 (+2)"_qs);
    EXPECT_EQ(changeText(14, 12), u"14 → 12 (-2)"_qs);
    EXPECT_EQ(changeText(14, 14), u"14 → 14 (±0)"_qs);

    PlayerTable table;
    table.create();
    table.appendRow(rowOf(PlayerRow{1, u"A"_qs, u"X"_qs, 20, u"C"_qs, 130, 150, {{42, 15}}}));
    // The callback gives a field's earlier value, or nullopt when there is none. In that case
    // text() shows only the current value and earlier is unset.
    const Profile p = profileOf(table, 0, [](int f) -> std::optional<int> {
        if (f == field::CA)
            return 110;
        if (f == 42)
            return 16;
        return std::nullopt;
    });
    EXPECT_EQ(p.ca.text(), u"110 → 130 (+20)"_qs);
    EXPECT_EQ(p.pa.text(), u"150"_qs);
    EXPECT_EQ(p.groups[2].values[7].text(), u"16 → 15 (-1)"_qs);
}
