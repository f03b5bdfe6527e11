// The free filter: ANDing with the panel, error positions, completion, examples and counting.
#include "TableFixture.h"
#include "playertable/PanelFilter.h"
#include "scouting/FreeFilter.h"

using namespace kestrel;
using namespace kestrel::scouting;
using kestrel::testing::PlayerRow;
using kestrel::testing::recordUids;
using kestrel::testing::rowOf;

// Blank text, whether null, spaces or a tab, returns the panel text unchanged. Other text is
// appended in parentheses after " and ", and an empty panel gives the free text alone.
TEST(FreeFilter, BlankLeavesThePanelTextAsItIs)
{
    const QString panel = defaultPanelExpression();
    for (const QString &blank : {QString(), u"   "_qs, u"\t"_qs})
        EXPECT_EQ(combineFilters(panel, blank), panel);
    EXPECT_EQ(combineFilters(panel, u"Age < 21 or PA > 150"_qs), panel + u" and (Age < 21 or PA > 150)"_qs);
    EXPECT_EQ(combineFilters(QString(), u"Age < 21"_qs), u"Age < 21"_qs);
}

TEST(FreeFilter, AnOrInTheFreeTextCannotEscapeThePanel)
{
    PlayerTable table;
    table.create();
    table.appendRow(rowOf(PlayerRow{1, u"A"_qs, u"X"_qs, 20, u"C"_qs, 90, 150, {}}));
    table.appendRow(rowOf(PlayerRow{2, u"B"_qs, u"X"_qs, 30, u"C"_qs, 120, 150, {}}));
    // The combined text is "CA >= 100 and (Age < 25 or Age > 28)". Row 1 passes the free text on
    // Age 20 but fails the panel on CA 90, so only row 2 (CA 120, Age 30) is left.
    table.setFilterText(combineFilters(u"CA >= 100"_qs, u"Age < 25 or Age > 28"_qs));
    table.setFiltered(true);
    EXPECT_EQ(recordUids(table), std::vector<int>{2});
}

TEST(FreeFilter, ErrorsSayWhereAndWhatWasExpected)
{
    struct Case { QString text; int position; QString expected; };
    // Positions count characters from 1, and the end of the text is its length plus one. "PA >"
    // has four characters, so the missing value is reported at 5. In "PA 150" the position is 4,
    // where 150 begins. In "PA > 150 Age" it is 10, where Age begins.
    const Case cases[] = {
        {u"PA >"_qs, 5, u"value"_qs},
        {u"PA > 150 and"_qs, 13, u"condition"_qs},
        {u"(PA > 150"_qs, 10, u"')'"_qs},
        {u"PA 150"_qs, 4, u"a comparison operator or like"_qs},
        {u"Pace > 3"_qs, 1, u"a field name"_qs},
        {u"PA > 150 Age"_qs, 10, u"and, or"_qs},
        {u"> 3"_qs, 1, u"a field name"_qs},
    };
    for (const Case &k : cases) {
        const FilterCheck c = checkFilter(k.text);
        EXPECT_FALSE(c.ok) << k.text.toStdString();
        EXPECT_EQ(c.position, k.position) << k.text.toStdString() << " " << c.message.toStdString();
        if (!k.expected.isEmpty()) {
            EXPECT_TRUE(c.expected.contains(k.expected)) << k.text.toStdString() << " -> " << c.expected.toStdString();
        }
    }
    // Field names outside ASCII parse like any other, and quoted text is a value.
    EXPECT_TRUE(checkFilter(u"工投 > 14 and Club = 'None'"_qs).ok);

    // The window's words, from the fault's data.
    const std::pair<QString, QString> words[] = {
        {u"Agee > 20"_qs, u"第 1 个字符：未知字段 Agee（相近：Age）"_qs},
        {u"Agee > 20 and Nmae like 'a%'"_qs, u"第 1 个字符：未知字段 Agee（相近：Age）；第 15 个字符：未知字段 Nmae（相近：Name）"_qs},
        {u"PA >"_qs, u"第 5 个字符：\">\" 后缺少值，此处是 表达式结尾（应为：值）"_qs},
        {u"(PA > 150"_qs, u"第 10 个字符：缺少与第 1 个字符的 '(' 配对的 ')'，此处是 表达式结尾（应为：')'）"_qs},
        {u"Name > 3"_qs, u"第 1 个字符：Name 是文本字段，不能与数字比较"_qs},
    };
    // filterFaultText builds the window's text from the structured fault. Several faults are
    // joined with ；, each with its own position.
    for (const auto &[text, chinese] : words)
        EXPECT_EQ(filterFaultText(checkFilter(text).fault), chinese) << text.toStdString();
    // Empty text is valid.
    EXPECT_TRUE(checkFilter(QString()).ok);
}

TEST(FreeFilter, CompletesTheFieldNameAtTheCursor)
{
    // Unlike error positions, start is a 0-based index. The word L begins at index 13, and the
    // cursor at 14 sits just after it.
    Completion c = completeField(u"Age < 21 and L"_qs, 14);
    EXPECT_EQ(c.start, 13);
    EXPECT_EQ(c.prefix, u"L"_qs);
    EXPECT_EQ(c.fields, QStringList{u"LFoot"_qs});
    c = completeField(u"工"_qs, 1);
    EXPECT_EQ(c.fields, QStringList{u"工投"_qs});
    EXPECT_TRUE(completeField(u"Age < 21 and "_qs, 13).fields.isEmpty());   // no word at the cursor
    // A cursor inside a word proposes nothing, even where the part before the cursor would match.
    EXPECT_TRUE(completeField(u"PAx"_qs, 2).fields.isEmpty());               // inside a word
}

TEST(FreeFilter, ExamplesParseAndOneFindsYoungLeftFootedCentreBacks)
{
    for (const ExampleFilter &e : exampleFilters())
        EXPECT_TRUE(checkFilter(e.expression).ok) << e.expression.toStdString();
    const QString wanted = exampleFilters().front().expression;
    for (const char16_t *part : {u"DC", u"LFoot", u"Age < 21", u"PA > 140", u"决心 >= 12"})
        EXPECT_TRUE(wanted.contains(QString::fromUtf16(part)));
}

TEST(FreeFilter, CountsWhatPassesBothWithoutTouchingTheTable)
{
    PlayerTable table;
    table.create();
    // These offsets are the DC rating and the 决心 personality value that the first example filter
    // tests.
    const int dc = field::FirstPosition + 3;
    const int determination = field::FirstPersonality + 2;   // 决心
    table.appendRow(rowOf(PlayerRow{1, u"A"_qs, u"X"_qs, 19, u"None"_qs, 120, 160, {{dc, 17}, {field::LFoot, 18}, {determination, 12}}}));
    table.appendRow(rowOf(PlayerRow{2, u"B"_qs, u"X"_qs, 19, u"C"_qs, 120, 160, {{dc, 17}, {field::LFoot, 18}, {determination, 11}}}));
    table.appendRow(rowOf(PlayerRow{3, u"C"_qs, u"X"_qs, 25, u"None"_qs, 90, 160, {{dc, 17}, {field::LFoot, 18}, {determination, 15}}}));
    table.appendRow(rowOf(PlayerRow{4, u"D"_qs, u"X"_qs, 20, u"C"_qs, 140, 155, {{dc, 16}, {field::LFoot, 15}, {determination, 17}}}));
    // The table is filtered, sorted and moved to a record first, so the checks at the end can show
    // that counting left all three as they were.
    table.setFilterText(u"UID > 0"_qs);
    table.setFiltered(true);
    table.setSortText(u"UID:D"_qs);
    table.setRecNo(2);

    FilterCounter counter(table, u"CA >= 100"_qs);
    // The panel CA >= 100 keeps UIDs 1, 2 and 4, because UID 3 has CA 90.
    EXPECT_EQ(counter.panelCount(), 3);
    EXPECT_EQ(counter.count(QString()), 3);
    EXPECT_EQ(counter.count(u"Club = 'None'"_qs), 1);
    // UID 2 misses only on 决心, with 11 against >= 12.
    EXPECT_EQ(counter.count(exampleFilters().front().expression), 2);   // UIDs 1 and 4
    // Text that does not parse counts -1 instead of throwing.
    EXPECT_EQ(counter.count(u"PA >"_qs), -1);
    // Clubs containing C are UIDs 2 and 4. The or stays inside the panel's and, so Age > 100 adds
    // nobody.
    EXPECT_EQ(counter.count(u"Club like '%C%' or Age > 100"_qs), 2);

    // With the table filtered by exactly the panel's text its records are taken as they are.
    FilterCounter same(table, u"UID > 0"_qs);
    // The table's filter equals the panel, so all four of its current records count.
    EXPECT_EQ(same.panelCount(), 4);
    EXPECT_EQ(same.count(u"Club = 'None'"_qs), 2);
    EXPECT_EQ(same.count(u"UID >= 3"_qs), 2);
    // Only UIDs 1 and 2 match, whatever order the table holds them in.
    EXPECT_EQ(same.count(u"UID = 1 or UID <= 2"_qs), 2);   // records in descending order

    EXPECT_EQ(table.filterText(), u"UID > 0"_qs);
    EXPECT_EQ(table.sortText(), u"UID:D"_qs);
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(table.recordCount(), 4);
}
