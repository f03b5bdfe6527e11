/*
 * Checks that the settings of the filter panel become one filter expression in the table's own
 * language, and that this expression selects the rows the panel describes.
 * `defaultPanelExpression` gives the text for settings left as they are. `panelExpression` builds
 * the text from a `PanelSettings`, turning each of its sixteen levels into a minimum rating
 * through `levelMinRating`. The last test hands these texts to `PlayerTable::setFilterText` and
 * checks the resulting records.
 */
#include "TableFixture.h"

#include "playertable/PanelFilter.h"

using namespace kestrel;
using namespace kestrel::testing;

namespace {

TEST(PanelExpression, DefaultPanel)
{
    EXPECT_EQ(defaultPanelExpression(),
              "Nation like '%%' and Name like '%%' and Club like '%%' and CA <= 200 and "
              "CA >= 100 and PA <= 200 and PA >= 100 and Age >= 14 and Age <= 50 and  GK >= 0 "
              "and DL >= 0 and DC >= 0 and DR >= 0 and DM >= 0 and ML >= 0 and MC >= 0 and "
              "MR >= 0 and FL >= 0 and AM >= 0 and FR >= 0 and ST >= 0 and WL >= 0 and "
              "WR >= 0 and LFoot >= 0 and RFoot >= 0");
}

TEST(PanelExpression, KeywordsRangesAndLevels)
{
    PanelSettings s;
    s.nation = QString::fromUtf8("中国");
    // Each single quote is doubled inside the quoted value, so `O'Neil''s` comes out as
    // `O''Neil''''s` and reads back as the text typed.
    s.name = "O'Neil''s";
    // The club goes into the `%…%` pattern as written, so its own `%` and `_` stay in the `like`
    // value unchanged.
    s.club = "50%_";
    s.paMin = 0;
    s.paMax = 120;
    // Ranges go in as given: a negative minimum is written out, not clamped.
    s.caMin = -3;
    s.caMax = 150;
    s.ageMin = 18;
    s.ageMax = 21;
    // Levels run in the order GK, DL, DC, DR, DM, ML, MC, MR, FL, AM, FR, ST, WL, WR, LFoot,
    // RFoot, as the expected text shows; the two 5s at the end of the list map to the LFoot and
    // RFoot ratings below.
    s.levels = {0, 1, 2, 3, 4, 5, 6, -1, 5, 5, 5, 5, 5, 5, 0, 4};
    EXPECT_EQ(panelExpression(s),
              QString::fromUtf8(
                  "Nation like '%中国%' and Name like '%O''Neil''''s%' and Club like '%50%_%' and "
                  "CA <= 150 and CA >= -3 and PA <= 120 and PA >= 0 and Age >= 18 and Age <= 21 "
                  "and  GK >= 19 and DL >= 15 and DC >= 12 and DR >= 9 and DM >= 4 and ML >= 0 "
                  "and MC >= 0 and MR >= 0 and FL >= 0 and AM >= 0 and FR >= 0 and ST >= 0 and "
                  "WL >= 0 and WR >= 0 and LFoot >= 19 and RFoot >= 4"));
}

TEST(PanelExpression, LevelToMinimumRating)
{
    // Only levels 0 to 4 raise the minimum; 5, 6 and -1 give 0, so such a position adds only `>=
    // 0`.
    const std::vector<std::pair<int, int>> cases{{0, 19}, {1, 15}, {2, 12}, {3, 9}, {4, 4},
                                                 {5, 0}, {6, 0}, {-1, 0}};
    for (const auto &[level, rating] : cases)
        EXPECT_EQ(levelMinRating(level), rating) << "level " << level;
}

// The panel's expressions are in the table's language and select what the panel means.
TEST(PanelExpression, SelectsThePlayersThePanelDescribes)
{
    constexpr int GK = field::FirstPosition;
    PlayerTable table;
    table.appendRow(rowOf({1, "O'Neil", QString("Ireland"), 50, "None", 100, 200, {}}));
    table.appendRow(rowOf({2, "Keeper", QString("Ireland"), 51, "None", 150, 150, {{GK, 19}}}));
    table.appendRow(rowOf({3, "Young", QString("Ireland"), 14, "none", 99, 150, {}}));
    table.appendRow(rowOf({4, "Rated", QString("Ireland"), 30, "FC", 120, 130, {{GK, 19}}}));
    table.appendRow(rowOf({5, "Odd", QString("Ireland"), 30, "FC", 120, 130, {{GK, -56}}}));

    // Default panel: row 2 is out by age 51 > 50 and row 3 by CA 99 < 100; rows 1 and 4 sit on or
    // inside every bound, since the bounds are inclusive.
    table.setFilterText(defaultPanelExpression());
    table.setFiltered(true);
    EXPECT_EQ(recordUids(table), (std::vector<int>{1, 4}));   // 5: a stored 200 reads -56

    PanelSettings s;
    s.club = "None";
    s.caMin = 0;
    s.ageMax = 60;
    // Row 3 now passes CA and age, so only its club `none` keeps it out: this `like` tells upper
    // from lower case.
    table.setFilterText(panelExpression(s));
    EXPECT_EQ(recordUids(table), (std::vector<int>{1, 2}));

    s = PanelSettings{};
    s.name = "O'N";
    // The doubled quote in `%O''N%` matches the single quote stored in `O'Neil`.
    table.setFilterText(panelExpression(s));
    EXPECT_EQ(recordUids(table), (std::vector<int>{1}));

    s = PanelSettings{};
    s.levels[0] = 0;   // GK at least 19
    table.setFilterText(panelExpression(s));
    // Row 2 also has GK 19 but stays out by the default age bound of 50.
    EXPECT_EQ(recordUids(table), (std::vector<int>{4}));

    s = PanelSettings{};
    s.paMin = 201;   // minimum above maximum
    table.setFilterText(panelExpression(s));
    // A minimum above the maximum is no error; no row passes both bounds.
    EXPECT_EQ(table.recordCount(), 0);
}

} // namespace
