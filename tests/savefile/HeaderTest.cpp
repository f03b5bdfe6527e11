// The header text's manager names and the game date.
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace kestrel;
using namespace kestrel::test;

namespace {

struct NamesCase
{
    const char *name;
    QByteArray header;
    QByteArray first, second;
};

// Names the case in test listings instead of a byte dump.
void PrintTo(const NamesCase &c, std::ostream *os) { *os << c.name; }

class ManagerNamesFromHeader : public ::testing::TestWithParam<NamesCase> {};

TEST_P(ManagerNamesFromHeader, TakesTheTwoLinesAfterTheFirstDashLine)
{
    const NamesCase &c = GetParam();
    const ManagerNames names = managerNames(c.header);
    EXPECT_EQ(names.first, c.first);
    EXPECT_EQ(names.second, c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Header, ManagerNamesFromHeader,
    ::testing::Values(
        NamesCase{"SingleSpaces", "FMM2023 save - Li Wei", "Li", "Wei"},
        NamesCase{"TwoSpacesGiveAnEmptyFirstName", "FMM2023 save -  Li", "", "Li"},
        NamesCase{"CrLfLines", "FMM\r\n-\r\nZhang\r\nSan\r\n", "Zhang", "San"},
        NamesCase{"CrLines", "FMM\r-\rZhang\rSan", "Zhang", "San"},
        // A space counts as a line feed, so CR followed by a space is one CR LF break.
        NamesCase{"CrThenSpaceIsOneBreak", "x -\r Li Wei", "Li", "Wei"},
        NamesCase{"LfThenSpaceIsTwoBreaks", "x -\n Li Wei", "", "Li"},
        // A break at the very end adds no line, but a space before it leaves an empty one.
        NamesCase{"SpaceBeforeFinalBreakGivesEmptySecondName", "x - Li \n", "Li", ""},
        NamesCase{"FirstDashLineWins", "a - Li Wei - Ma Long", "Li", "Wei"},
        NamesCase{"DashMustBeTheWholeLine", "a -- Li Wei x-y Ma", "", ""},
        NamesCase{"NoDashLine", "FMM2023 save", "", ""},
        NamesCase{"EmptyHeader", QByteArray("\0\0\0 - Li Wei", 13), "", ""},
        NamesCase{"TextEndsAtTheFirstZeroByte", QByteArray("x - Li Wei\0 - Ma Long", 21), "Li", "Wei"},
        NamesCase{"Utf8Names", "存档 - 李 伟", "李", "伟"},
        NamesCase{"TabIsNoBreak", "x -\tLi - Ma Long", "Ma", "Long"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Header, MalformedUtf8BecomesReplacementCharacters)
{
    const ManagerNames names = managerNames("x - \xff\xfeLi Wei");
    EXPECT_TRUE(names.first.startsWith("\xEF\xBF\xBD")) << names.first.toHex().constData();
    EXPECT_TRUE(names.first.endsWith("Li"));
    EXPECT_FALSE(names.first.contains('\xff'));
    EXPECT_EQ(names.second, "Wei");
}

TEST(Header, DashAsLastOrSecondToLastLineThrows)
{
    for (const QByteArray &header : {QByteArray("x - Li"), QByteArray("x -"), QByteArray("x - Li\n"),
                                     QByteArray("x -\r\n"), QByteArray("x - Li\0 Wei", 11)}) {
        EXPECT_THROW(managerNames(header), SaveError) << header.constData();
    }
}

TEST(Header, DashLineProblemEndsTheLoadBeforeTheDate)
{
    sg::SaveRecipe recipe = smallWorld();
    recipe.header = "FMM2023 save - Li";
    const auto w = walk(sg::writeSave(recipe));
    ASSERT_TRUE(w->error);
    EXPECT_EQ(w->dateCalls, 0);
    EXPECT_EQ(w->data.gameDate, SaveData::zeroDate());
    EXPECT_TRUE(w->log.lines().isEmpty());
}

TEST(Header, GameDateCountsDaysAndYearsOf365DaysFrom2022)
{
    EXPECT_EQ(gameDateFrom(0, 0), QDate(2022, 1, 1));
    EXPECT_EQ(gameDateFrom(200, 1), QDate(2023, 7, 20));
    // Leap days are not counted: three 365-day years from 2022 end on the last day of 2024.
    EXPECT_EQ(gameDateFrom(0, 3), QDate(2024, 12, 31));
    EXPECT_EQ(gameDateFrom(65535, 255), QDate(2022, 1, 1).addDays(65535 + 255 * 365));
}

// The day count is two bytes: counts of 256 and more need the high byte read from the file.
TEST(Header, GameDateReadFromTheFile)
{
    const struct { quint16 days; quint8 years; QDate date; } cases[] = {
        {255, 0, QDate(2022, 9, 13)},
        {256, 0, QDate(2022, 9, 14)},
        {300, 2, QDate(2024, 10, 27)},
        {0x1234, 1, QDate(2023, 1, 1).addDays(0x1234)},
    };
    for (const auto &c : cases) {
        sg::SaveRecipe recipe = smallWorld();
        recipe.dateDays = c.days;
        recipe.dateYears = c.years;
        const auto w = walk(sg::writeSave(recipe));
        EXPECT_TRUE(w->complete()) << c.days;
        EXPECT_EQ(w->data.gameDate, c.date) << c.days;
    }
}

} // namespace
