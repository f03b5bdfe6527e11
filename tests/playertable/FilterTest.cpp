/*
 * Tests PlayerTable's filter language through FilterExpression. It checks which rows each
 * expression keeps on a six-row table, the message and position each malformed expression
 * produces, and the structured fault behind that message. It also checks how the filter text, the
 * on/off switch, appended rows and create() work together. Positions are 1-based character
 * offsets, so an error at the end of the text is reported one past its last character. An
 * expression given to setFilterText filters rows only once setFiltered(true) is on.
 */
#include "TableFixture.h"
#include "playertable/FilterExpression.h"

using namespace kestrel;
using namespace kestrel::testing;

namespace {

constexpr int Adapt = field::FirstPersonality;   // 适应
constexpr int GK = field::FirstPosition;
constexpr int ST = field::FirstPosition + 12;

// A small table whose rows each stand out in one way the filter language must notice.
PlayerTable &sampleTable()
{
    // The table is built on the first call and shared by every test that uses it. Whatever filter
    // text and switch one test leaves stays on the table, so each test sets its own.
    static PlayerTable table;
    if (table.rowCount() == 0) {
        // Each row gives UID, name, nation, age, club, CA, PA, then field/value pairs. Fields not
        // listed read as 0, which is why rows without an ST entry pass "ST >= 0". Row 6 has a null
        // nation and row 2 a negative ST.
        const std::vector<PlayerRow> rows{
            {1, "Li Wei", QString("China"), 20, "None", 120, 150, {{GK, 5}, {ST, 18}, {Adapt, 12}}},
            {2, "O'Neil", QString("Ireland"), 30, "Dublin FC", 150, 180, {{GK, 1}, {ST, -56}}},
            {3, "a_b", QString("England"), 50, "none", 90, 100, {{Adapt, 9}}},
            {4, "A%B", QString("英格兰"), 14, "Arsenal", 100, 200, {{GK, 19}}},
            {5, "张三", QString("China"), 51, "北京国安", 200, 201, {{Adapt, 20}}},
            {6, "axb", FieldValue{}, 25, "None", 101, 99, {}},
        };
        for (const PlayerRow &r : rows)
            table.appendRow(rowOf(r));
    }
    return table;
}

struct MatchCase
{
    const char *expression;
    std::vector<int> uids;
};

class FilterMatches : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FilterMatches, SelectsExactlyTheseRows)
{
    PlayerTable &table = sampleTable();
    table.setFilterText(QString::fromUtf8(GetParam().expression));
    table.setFiltered(true);
    // Both the listed UIDs and recordCount are checked, so the count has to agree with the rows
    // actually kept.
    EXPECT_EQ(recordUids(table), GetParam().uids) << GetParam().expression;
    EXPECT_EQ(table.recordCount(), int(GetParam().uids.size()));
}

// Blank text keeps every row. like is case-sensitive, '%' spans any run including an empty one,
// and '_' is an ordinary character. A null nation fails every comparison and every like, but
// passes under not: the last case keeps row 6, while "<> 'China'" drops it. For precedence, "Age =
// 20 or Age = 51 and CA = 100" reads as Age = 20 or (Age = 51 and CA = 100). Row 5 has CA 200, so
// only row 1 remains.
INSTANTIATE_TEST_SUITE_P(
    Language, FilterMatches,
    ::testing::Values(
        MatchCase{"", {1, 2, 3, 4, 5, 6}},
        MatchCase{"   ", {1, 2, 3, 4, 5, 6}},
        MatchCase{"CA >= 100", {1, 2, 4, 5, 6}},
        MatchCase{"CA<=100", {3, 4}},
        MatchCase{"CA < 100", {3}},
        MatchCase{"CA > 150", {5}},
        MatchCase{"Age = 50", {3}},
        MatchCase{"Age <> 50", {1, 2, 4, 5, 6}},
        MatchCase{"Age >= 14 and Age <= 50", {1, 2, 3, 4, 6}},     // bounds inclusive
        MatchCase{"ST < -50", {2}},                                // signed literal, byte field
        MatchCase{"ST >= 0", {1, 3, 4, 5, 6}},
        MatchCase{"GK >= +19", {4}},
        MatchCase{"Name like 'O''Neil'", {2}},                     // '' is one quote
        MatchCase{"Name like '%''%'", {2}},
        MatchCase{"Name like 'a_b'", {3}},                         // '_' matches itself only
        MatchCase{"Name like 'A%B'", {4}},                         // case-sensitive
        MatchCase{"Name like 'a%b'", {3, 6}},
        MatchCase{"Club like '%None%'", {1, 6}},
        MatchCase{"Club like '%none%'", {3}},
        MatchCase{"Club like 'None'", {1, 6}},
        MatchCase{"Name like '%ei'", {1}},
        MatchCase{"Name like '%e%i%'", {1, 2}},
        MatchCase{"Name like 'L%i%i%i'", {}},                      // the parts may not overlap
        MatchCase{"Name like '张%'", {5}},
        MatchCase{"Nation like '%%'", {1, 2, 3, 4, 5}},            // a null text never matches
        MatchCase{"Nation like '%'", {1, 2, 3, 4, 5}},
        MatchCase{"Name not like '%e%'", {3, 4, 5, 6}},
        MatchCase{"Nation = 'China'", {1, 5}},
        MatchCase{"NOT (CA >= 100) OR Age = 14", {3, 4}},
        MatchCase{"ca >= 150 AnD pa <= 200", {2}},                 // any case for names, keywords
        MatchCase{"(CA >= 150 or Age = 14) and Nation like 'China'", {5}},
        MatchCase{"Age = 20 or Age = 51 or Age = 20", {1, 5}},
        MatchCase{"not not Age = 30", {2}},
        MatchCase{"适应 >= 10", {1, 5}},                           // Chinese field, bare
        MatchCase{"\"适应\" >= 10 and \"Name\" like '%三'", {5}},   // and quoted
        MatchCase{"PA >= 100 and PA <= 200 and CA >= 100 and CA <= 200", {1, 2, 4}},
        // `and` binds tighter than `or`, on either side of it
        MatchCase{"Age = 20 or Age = 51 and CA = 100", {1}},
        MatchCase{"CA = 90 and Age = 50 or Age = 14", {3, 4}},
        MatchCase{"not Age = 20 and CA = 120 or PA = 99", {6}},
        // a prefix and a suffix of a like pattern may not share characters
        MatchCase{"Club like 'None%None'", {}},
        MatchCase{"Club like 'No%ne'", {1, 6}},
        // a null text fails every comparison; it is not an empty text
        MatchCase{"Nation <> 'China'", {2, 3, 4}},
        MatchCase{"Nation < 'D'", {1, 5}},
        MatchCase{"not Nation = 'China'", {2, 3, 4, 6}}));

struct ErrorCase
{
    const char *expression;
    std::vector<const char *> messageParts;
};

class FilterErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FilterErrors, SaysWhatIsWrongAndWhere)
{
    PlayerTable table;
    // An expression that is accepted fails the test. Each expected part only has to appear
    // somewhere in the message, so the wording around the parts may change.
    try {
        table.setFilterText(QString::fromUtf8(GetParam().expression));
        FAIL() << "accepted: " << GetParam().expression;
    } catch (const FilterError &e) {
        for (const char *part : GetParam().messageParts)
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(part)))
                << "message \"" << e.what() << "\" lacks \"" << part << "\"";
    }
}

// Worked positions: in "CA >= 1 and "Bar" >= 2" the opening quote of "Bar" is the thirteenth
// character, so a quoted field is located at its quote. "CA >=" reports position 6, just past the
// end.
INSTANTIATE_TEST_SUITE_P(
    Language, FilterErrors,
    ::testing::Values(
        ErrorCase{"Foo >= 1", {"unknown field \"Foo\"", "position 1"}},
        ErrorCase{"CA >= 1 and \"Bar\" >= 2", {"unknown field \"Bar\"", "position 13"}},
        ErrorCase{"Name like 'abc", {"unclosed string", "position 11"}},
        ErrorCase{"CA >= 100 PA", {"unexpected \"PA\"", "position 11"}},
        ErrorCase{"CA >= 100)", {"unexpected \")\"", "position 10"}},
        ErrorCase{"CA >=", {"missing value after \">=\"", "position 6"}},
        ErrorCase{"CA >= and PA >= 1", {"missing value", "position 7"}},
        ErrorCase{"CA >= 100 and", {"missing condition", "position 14"}},
        ErrorCase{"(CA >= 1", {"expected ')'", "position 9"}},
        ErrorCase{"CA 100", {"expected a comparison operator", "position 4"}},
        ErrorCase{"Name like abc", {"missing quoted pattern", "position 11"}},
        ErrorCase{"CA >= 1 # 2", {"unexpected character '#'", "position 9"}},
        ErrorCase{"CA >= 12abc", {"malformed number", "position 7"}},
        ErrorCase{"CA >= 99999999999999999999", {"number too large", "position 7"}},
        ErrorCase{"Brithday >= 1", {"\"Brithday\" is a date field", "position 1"}},
        ErrorCase{"CA like '1%'", {"like needs a text field", "position 1"}},
        ErrorCase{"Name >= 5", {"\"Name\" is a text field", "position 1"}},
        ErrorCase{"CA = 'x'", {"\"CA\" is an integer field"}}));

// The fault as data: where, what was expected, the field; every unknown field at once with its
// closest fields, also when a syntax error follows them.
TEST(Filter, FaultsAreData)
{
    using R = FilterFault::Reason;
    using E = FilterFault::Expected;
    // Each case pins the fault's reason, its position, what was expected next, the field involved
    // and the offending token. found keeps the token's quotes, as in "100".
    struct Case { const char *text; R reason; int position; E expected; const char *field; const char *found; };
    const Case cases[] = {
        {"CA >=", R::MissingValue, 6, E::Value, "", ""},
        {"(CA >= 1", R::UnclosedParenthesis, 9, E::ClosingParenthesis, "", ""},
        {"CA 100", R::ExpectedOperator, 4, E::Operator, "CA", "\"100\""},
        {"CA >= 100 PA", R::ExtraAfterCondition, 11, E::AndOrEnd, "", "\"PA\""},
        {"Name >= 5", R::NumberForNonNumber, 1, E::Nothing, "Name", ""},
        {"Name like 'abc", R::UnclosedString, 11, E::ClosingQuote, "", ""},
        {"Agee > 1", R::UnknownField, 1, E::FieldName, "Agee", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            FilterExpression::parse(QString::fromUtf8(c.text));
            ADD_FAILURE() << "accepted";
        } catch (const FilterError &e) {
            EXPECT_EQ(e.fault().reason, c.reason);
            EXPECT_EQ(e.fault().position, c.position);
            EXPECT_EQ(e.fault().expected, c.expected);
            EXPECT_EQ(e.fault().field, QString::fromUtf8(c.field));
            EXPECT_EQ(e.fault().found, QString::fromUtf8(c.found));
            // The message must equal englishMessage of the fault exactly, so the text is built
            // from the fault data alone.
            EXPECT_EQ(e.message(), englishMessage(e.fault()));
        }
    }
    try {
        // Both misspelt fields are reported, each with its nearest name, even though the unclosed
        // "(PA >" at the end is also wrong. The message then names only the unknown fields. Nmae
        // starts at character 14.
        FilterExpression::parse(QStringLiteral("Agee > 1 and Nmae like 'a%' or (PA >"));
        ADD_FAILURE() << "accepted";
    } catch (const FilterError &e) {
        const auto &unknown = e.fault().unknownFields;
        ASSERT_EQ(unknown.size(), 2u);
        EXPECT_EQ(unknown[0].name, QStringLiteral("Agee"));
        EXPECT_EQ(unknown[0].position, 1);
        EXPECT_EQ(unknown[0].closest, QStringList{QStringLiteral("Age")});
        EXPECT_EQ(unknown[1].name, QStringLiteral("Nmae"));
        EXPECT_EQ(unknown[1].position, 14);
        EXPECT_EQ(unknown[1].closest, QStringList{QStringLiteral("Name")});
        EXPECT_EQ(e.message(), QStringLiteral("Filter expression: unknown fields \"Agee\" at position 1, "
                                              "\"Nmae\" at position 14"));
    }
}

TEST(Filter, AnErrorKeepsThePreviousFilter)
{
    // This is the shared table, and this test leaves CA >= 150 switched on for whichever test uses
    // it next.
    PlayerTable &table = sampleTable();
    table.setFilterText("CA >= 150");
    table.setFiltered(true);
    ASSERT_EQ(recordUids(table), (std::vector<int>{2, 5}));

    // A failing setFilterText throws and changes nothing: the text and the kept rows are still
    // those of CA >= 150.
    EXPECT_THROW(table.setFilterText("CA >= 150 and Foo = 1"), FilterError);
    EXPECT_EQ(table.filterText(), "CA >= 150");
    EXPECT_EQ(recordUids(table), (std::vector<int>{2, 5}));
}

TEST(Filter, TheSwitchTurnsTheExpressionOnAndOff)
{
    PlayerTable &table = sampleTable();
    // The filter is switched off first because the shared table may still be filtered from an
    // earlier test.
    table.setFiltered(false);
    table.setFilterText("Age = 30");
    EXPECT_EQ(table.recordCount(), 6);   // set but not switched on
    table.setFiltered(true);
    EXPECT_EQ(recordUids(table), (std::vector<int>{2}));
    table.setFiltered(false);
    EXPECT_EQ(table.recordCount(), 6);
}

TEST(Filter, SeesNewRowsAndIsResetByCreate)
{
    // A fresh table, so create() is tested apart from the shared one.
    PlayerTable table;
    table.appendRow(rowOf({1, "A", QString("X"), 20, "C", 120, 150, {}}));
    table.setFilterText("CA >= 100");
    table.setFiltered(true);
    // Rows appended while the filter is on are checked against it as they arrive: CA 90 is dropped
    // and CA 130 is kept.
    table.appendRow(rowOf({2, "B", QString("X"), 20, "C", 90, 150, {}}));
    table.appendRow(rowOf({3, "C", QString("X"), 20, "C", 130, 150, {}}));
    EXPECT_EQ(recordUids(table), (std::vector<int>{1, 3}));

    // create() clears the filter text and switches filtering off. So the next row, with CA 90,
    // counts even though it would fail the old filter.
    table.create();
    EXPECT_EQ(table.filterText(), "");
    EXPECT_FALSE(table.filtered());
    table.appendRow(rowOf({4, "D", QString("X"), 20, "C", 90, 150, {}}));
    EXPECT_EQ(table.recordCount(), 1);
}

} // namespace
