// Side-by-side comparison: best values per row, group averages, CSV and the list of players.
#include "TableFixture.h"
#include "scouting/Comparison.h"

using namespace kestrel;
using namespace kestrel::scouting;
using kestrel::testing::PlayerRow;
using kestrel::testing::rowOf;

namespace {

// Looks a row up by its field name. If the name is missing, it records a failure and returns a
// static empty row, so the caller's checks fail without ending the test.
const ComparisonRow &rowNamed(const Comparison &c, const QString &name)
{
    for (const ComparisonRow &r : c.fields)
        if (r.name == name)
            return r;
    static ComparisonRow none;
    ADD_FAILURE() << name.toStdString();
    return none;
}

// Three players. The first has a comma and quotes in his name for the CSV; the other two tie on CA
// 140, and only the third has PA 160.
void fill(PlayerTable &table)
{
    table.create();
    table.appendRow(rowOf(PlayerRow{1, u"Ann, the \"Wall\""_qs, u"X"_qs, 20, u"C"_qs, 130, 150, {{27, 12}, {34, 5}, {42, 9}}}));
    table.appendRow(rowOf(PlayerRow{2, u"Bo"_qs, u"X"_qs, 22, u"C"_qs, 140, 150, {{27, 15}, {34, 3}, {42, 9}}}));
    table.appendRow(rowOf(PlayerRow{3, u"Cy"_qs, u"X"_qs, 18, u"C"_qs, 140, 160, {{27, 15}, {34, 8}, {42, 9}}}));
}

} // namespace

TEST(Comparison, MarksTheBestValueOfEveryRow)
{
    PlayerTable table;
    fill(table);
    // Compares the three rows in the given order, which is also the order of the best flags.
    const Comparison c = compare(table, {0, 1, 2});
    ASSERT_EQ(c.names.size(), 3u);
    struct Case { const char16_t *field; std::vector<bool> best; };
    const Case cases[] = {
        {u"CA", {false, true, true}},       // ties are all best
        {u"PA", {false, false, true}},
        {u"速度", {false, true, true}},
        {u"伤病", {false, true, false}},     // injury proneness: lowest is best
        {u"工投", {false, false, false}},    // all equal: nothing stands out
        {u"Age", {false, false, false}},    // no better direction
    };
    for (const Case &k : cases)
        EXPECT_EQ(rowNamed(c, QString::fromUtf16(k.field)).best, k.best) << QString::fromUtf16(k.field).toStdString();
    EXPECT_EQ(c.fields.size(), comparedFields().size());
    // The 62 compared fields.
    EXPECT_EQ(comparedFields().size(), 3u + 42u + 15u + 2u);

    ASSERT_EQ(c.groups.size(), 6u);
    EXPECT_EQ(c.groups[3].title, u"身体"_qs);   // 弹跳 速度 强壮 体能 灵活: only pace set
    // A group average is taken over all five of its fields, so pace 12 alone gives 2.4.
    EXPECT_DOUBLE_EQ(c.groups[3].averages[0], 12.0 / 5);
    EXPECT_DOUBLE_EQ(c.groups[3].averages[1], 15.0 / 5);
}

TEST(Comparison, CsvQuotesNamesAndListsEveryField)
{
    PlayerTable table;
    fill(table);
    // Two players, so each line has the field name and two values.
    const QString csv = comparisonCsv(compare(table, {0, 1}));
    const QStringList lines = csv.split(u"\r\n"_qs, Qt::SkipEmptyParts);
    // One header line plus one line per compared field.
    ASSERT_EQ(lines.size(), int(comparedFields().size()) + 1);
    // The name with a comma is quoted, and its inner quotes are doubled.
    EXPECT_EQ(lines[0], u"字段,\"Ann, the \"\"Wall\"\"\",Bo"_qs);
    EXPECT_EQ(lines[2], u"CA,130,140"_qs);
}

// The list holds at most four uids, rejects a repeat, and keeps the order in which they were
// added.
TEST(Comparison, ListKeepsUpToFourDistinctPlayersByUid)
{
    PlayerTable table;
    fill(table);
    ComparisonList list;
    EXPECT_TRUE(list.add(3));
    EXPECT_FALSE(list.add(3));
    EXPECT_TRUE(list.add(1));
    // A uid is accepted without the table.
    EXPECT_TRUE(list.add(42));   // not in this table: skipped when rows are looked up
    EXPECT_TRUE(list.add(2));
    EXPECT_TRUE(list.full());
    EXPECT_FALSE(list.add(5));
    // Rows come in the list's order: uid 3 is row 2, uid 1 is row 0, and uid 2 is row 1.
    EXPECT_EQ(list.rowsIn(table), (std::vector<int>{2, 0, 1}));
    list.remove(1);
    EXPECT_EQ(list.uids(), (std::vector<int>{3, 42, 2}));
}
