#include "TableFixture.h"
#include "playertable/FilterExpression.h"
#include "playertable/NameMatch.h"

using namespace kestrel;
using namespace kestrel::testing;

namespace {

struct NameCase
{
    const char *name;
    const char *query;
    bool found;
};

// The matcher's rule, case by case. Each group names the slip it catches.
const NameCase kNameCases[] = {
    // case, accents, full width: of the name and of the query
    {"Zlatan de Ligt", "zlatan", true},
    {"Zlatan de Ligt", "ZLATAN", true},
    {"Zlatan de Ligt", "ｚｌａｔａｎ", true},
    {"ＺＬＡＴＡＮ", "Zlatan", true},
    {"Zoë Núñez", "zoe", true},
    {"Zoë Núñez", "NUNEZ", true},
    {"Zoe Nunez", "Núñez", true},
    {"Martin Ødegaard", "odegaard", true},   // a letter without a decomposition
    {"Zlatan de Ligt", "de  ligt", true},    // white space runs are one space
    {"Zlatan de Ligt", "zlatam", false},
    // a Latin name is matched as text only: no syllables, no initials
    {"Zoë Núñez", "zoenunez", false},
    {"Zlatan de Ligt", "zdl", false},
    // a Chinese name: as written, by whole syllables with or without spaces, by initials
    {"吴磊", "吴磊", true},
    {"吴磊", "磊", true},
    {"吴磊", "wulei", true},
    {"吴磊", "wu lei", true},
    {"吴磊", "Wú Lěi", true},
    {"吴磊", "ＷＵＬＥＩ", true},
    {"吴磊", "lei", true},
    {"吴磊", "wl", true},
    {"宋然鹏", "songranpeng", true},
    {"宋然鹏", "ran peng", true},
    {"宋然鹏", "srp", true},
    {"宋然鹏", "rp", true},
    // typing finds the name at every step: the last syllable may be cut short
    {"吴磊", "w", true},
    {"吴磊", "wu", true},
    {"吴磊", "wul", true},
    {"吴磊", "wule", true},
    {"宋然鹏", "songr", true},
    // but only the last: no match from inside a syllable or across a cut one
    {"吴磊", "ulei", false},
    {"吴磊", "ei", false},
    {"吴磊", "u", false},
    {"宋然鹏", "ngran", false},
    {"宋然鹏", "soran", false},
    {"吴磊", "wuleix", false},
    {"吴磊", "leiwu", false},
    // initials of consecutive syllables only, in order
    {"宋然鹏", "sp", false},
    {"吴磊", "lw", false},
    // a surname read as a surname, and only at the start
    {"单雄信", "shan xiong xin", true},
    {"王单", "wang dan", true},
    {"曾小贤", "zeng xiao", true},
    // mixed names: every part folded the same way; punctuation separates syllables
    {"宋然鹏 Zlatan", "zlatan", true},
    {"宋然鹏 Zlatan", "pengzla", true},
    {"宋然鹏 Zlatan", "srpz", true},
    {"宋然鹏 Zoë", "ranpeng zoe", true},
    {"克里斯蒂亚诺·罗纳尔多", "nuoluo", true},
    {"克里斯蒂亚诺·罗纳尔多", "klsdynlned", true},
    // an empty query finds every name
    {"吴磊", "", true},
    {"Zlatan de Ligt", "", true},
};

TEST(NameMatch, TheRuleCaseByCase)
{
    QStringList names;
    for (const NameCase &c : kNameCases)
        names << QString::fromUtf8(c.name);
    const NameIndex index(names);   // the same answers through the index of a column
    EXPECT_LT(index.distinctCount(), int(names.size()));
    for (int i = 0; i < int(std::size(kNameCases)); ++i) {
        const NameCase &c = kNameCases[i];
        SCOPED_TRACE(std::string(c.name) + " / " + c.query);
        const NameQuery query(QString::fromUtf8(c.query));
        EXPECT_EQ(NameKeys(QString::fromUtf8(c.name)).matches(query), c.found);
        EXPECT_EQ(index.matches(i, query), c.found);
    }
}

TEST(NameMatch, KeysAndIndexRows)
{
    const NameKeys keys(u"宋然鹏 Zoë");
    EXPECT_EQ(keys.text(), u"宋然鹏 zoe"_qs);
    EXPECT_EQ(keys.pinyin(), u"song ran peng zoe"_qs);
    EXPECT_EQ(keys.initials(), u"srpz"_qs);
    EXPECT_EQ(foldName(u"  Ａ\tÉ\u200b"), u" a e"_qs);   // width, case, accent; space run; invisible dropped

    const NameIndex index(QStringList{u"吴磊"_qs, u"Wu Lei"_qs, u"吴磊"_qs, u"Zoë"_qs});
    EXPECT_EQ(index.rowCount(), 4);
    EXPECT_EQ(index.distinctCount(), 3);
    std::vector<int> rows{3, 2, 1, 0, 7, -1};
    index.narrow(rows, NameQuery(u"wu lei"));
    EXPECT_EQ(rows, (std::vector<int>{2, 1, 0}));   // in their order; rows not indexed dropped
    rows = {0, 1, 2, 3};
    index.narrow(rows, NameQuery(u"wl"), false);
    EXPECT_EQ(rows, (std::vector<int>{1, 3}));
    EXPECT_FALSE(index.matches(4, NameQuery()));
}

// A text column of our own, changed in place: the same storage, other names.
TEST(NameMatch, ARowWhoseTextChangedIsIndexedAgain)
{
    std::u16string chars = u"吴磊王丽";
    const std::vector<quint32> offsets{0, 2, 4};
    ColumnData column;
    column.type = FieldType::Text;
    column.chars = chars.data();
    column.offsets = offsets.data();
    const ColumnLookup lookup([&](int) { return column; });
    const std::vector<int> all{0, 1};
    auto found = [&](const char *expression) {
        std::vector<int> rows = all;
        FilterExpression::parse(QString::fromUtf8(expression))->narrow(rows, lookup);
        return rows;
    };

    NameIndex index;
    index.update(column, all);
    EXPECT_EQ(found("Name matches 'wl'"), (std::vector<int>{0, 1}));
    chars = u"吴磊张三";
    index.update(column, all);
    EXPECT_FALSE(index.matches(1, NameQuery(u"wl")));
    EXPECT_TRUE(index.matches(1, NameQuery(u"zs")));
    EXPECT_EQ(found("Name matches 'wl'"), std::vector<int>{0});
}

PlayerTable &matchTable()
{
    static PlayerTable table;
    if (table.rowCount() == 0) {
        const std::vector<PlayerRow> rows{
            {1, "Zlatan de Ligt", QString("Sweden"), 20, "AC米兰", 150, 180, {}},
            {2, "吴磊", QString("中国"), 30, "上海海港", 160, 170, {}},
            {3, "Zoë Núñez", FieldValue{}, 25, "Real Madrid", 120, 150, {}},
            {4, "宋然鹏", QString("中国"), 19, "北京国安", 90, 160, {}},
            {5, "吴磊", QString("中国"), 22, "Wu Lei FC", 100, 120, {}},
        };
        for (const PlayerRow &r : rows)
            table.appendRow(rowOf(r));
    }
    return table;
}

TEST(NameMatch, TheFilterOperator)
{
    PlayerTable &table = matchTable();
    table.setFiltered(true);
    const std::pair<const char *, std::vector<int>> cases[] = {
        {"Name matches 'ZLATAN'", {1}},
        {"Name matches 'wl'", {2, 5}},
        {"name MATCHES 'nunez' or Name matches 'srp'", {3, 4}},
        {"Name matches 'wu lei' and Age < 25", {5}},
        {"not (Name matches 'wu') and CA >= 100", {1, 3}},
        {"Name not matches 'w'", {1, 3, 4}},
        {"Club matches 'guoan' or Club matches 'mi lan'", {1, 4}},
        {"Club matches 'wulei'", {}},            // a Latin text: no syllables
        {"Club matches 'wu lei'", {5}},
        {"Nation matches 'zhongguo'", {2, 4, 5}},
        {"Nation not matches 'zg'", {1}},         // a null text never passes
        {"Nation matches ''", {1, 2, 4, 5}},
        {"Name matches 'ulei'", {}},
    };
    for (const auto &[text, uids] : cases) {
        SCOPED_TRACE(text);
        table.setFilterText(QString::fromUtf8(text));
        EXPECT_EQ(recordUids(table), uids);
    }
}

// The folded names are kept from one expression to the next, never past a change of the table.
TEST(NameMatch, TheFilterFollowsTheTable)
{
    PlayerTable table;
    table.create();
    table.appendRow(rowOf({1, "吴磊", QString("X"), 20, "C", 100, 150, {}}));
    table.setFilterText("Name matches 'wl'");
    table.setFiltered(true);
    EXPECT_EQ(recordUids(table), std::vector<int>{1});
    table.appendRow(rowOf({2, "王丽", QString("X"), 20, "C", 100, 150, {}}));
    EXPECT_EQ(recordUids(table), (std::vector<int>{1, 2}));

    table.create();
    table.appendRow(rowOf({3, "Zlatan", QString("X"), 20, "C", 100, 150, {}}));
    table.appendRow(rowOf({4, "吴磊", QString("X"), 20, "C", 100, 150, {}}));
    table.setFilterText("Name matches 'wl'");
    table.setFiltered(true);
    EXPECT_EQ(recordUids(table), std::vector<int>{4});
}

TEST(NameMatch, FilterErrors)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Nmae matches 'wl'", "unknown field \"Nmae\" at position 1"},
        {"CA matches 'wl'", "\"CA\" is an integer field and cannot be compared with a text"},
        {"Name matches wl", "missing value after \"matches\", found \"wl\" at position 14"},
        {"Name 'wl'", "expected a comparison operator or like or matches"},
    };
    for (const auto &[text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            FilterExpression::parse(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted";
        } catch (const FilterError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(message))) << e.what();
        }
    }
}

} // namespace
