// The find bar's narrowing of the table: the records the filter and the sort give, narrowed by
// name after them (ANDed, in their order), widened again exactly, kept through a new load.
#include "TableFixture.h"
#include "playertable/NameFind.h"

#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::testing;

namespace {

// UID, name, age, PA: four players the name "w" finds (吴磊, 王伟, Wendy, Lewis) and two it does
// not; PA 150 and more for 1, 2, 4 and 5.
void fill(PlayerTable &table, bool secondSave = false)
{
    table.close();
    table.create();
    const std::vector<PlayerRow> rows = secondSave
        ? std::vector<PlayerRow>{{11, "Wang Li", {}, 30, "C", 100, 160, {}}, {12, "Otto", {}, 20, "C", 100, 160, {}}}
        : std::vector<PlayerRow>{{1, "吴 磊", {}, 25, "C", 100, 170, {}}, {2, "王 伟", {}, 19, "C", 100, 150, {}},
                                 {3, "Wendy", {}, 22, "C", 100, 120, {}}, {4, "Lewis", {}, 31, "C", 100, 180, {}},
                                 {5, "Zlatan", {}, 18, "C", 100, 190, {}}, {6, "Bo", {}, 28, "C", 100, 100, {}}};
    for (const PlayerRow &r : rows)
        table.appendRow(rowOf(r));
}

void find(PlayerTable &table, NameFind &names, const QString &text)
{
    names.setQuery(text);
    if (names.isEmpty())
        table.setNarrowing({});
    else
        table.setNarrowing([&names](std::vector<int> &records) { names.narrow(records); });
}

} // namespace

TEST(NameFind, NarrowsTheFilteredRecordsInTheirOrder)
{
    PlayerTable table;
    fill(table);
    table.setFilterText(QStringLiteral("PA >= 150"));
    table.setFiltered(true);
    table.setSortText(QStringLiteral("Age:A"));
    const std::vector<int> whole = recordUids(table);
    EXPECT_EQ(whole, (std::vector<int>{5, 2, 1, 4}));

    NameFind names(table, field::Name);
    // Name found AND the filter passed, in the sort's order: Wendy (PA 120) stays out, Zlatan too.
    find(table, names, QStringLiteral("w"));
    EXPECT_TRUE(table.narrowed());
    EXPECT_EQ(recordUids(table), (std::vector<int>{2, 1, 4}));
    EXPECT_EQ(table.recordCount(), 3);
    // Each keystroke narrows the same filtered records again.
    struct Case { const char16_t *text; std::vector<int> uids; };
    for (const Case &c : {Case{u"wu", {1}}, Case{u"wul", {1}}, Case{u"wl", {1}}, Case{u"ww", {2}},
                          Case{u"wang", {2}}, Case{u"LEWIS", {4}}, Case{u"x", {}}, Case{u"吴", {1}}}) {
        find(table, names, QString::fromUtf16(c.text));
        EXPECT_EQ(recordUids(table), c.uids) << QString::fromUtf16(c.text).toStdString();
    }
    // Sorting or filtering anew while narrowed: the narrowing follows.
    find(table, names, QStringLiteral("w"));
    table.setSortText(QStringLiteral("Age:D"));
    EXPECT_EQ(recordUids(table), (std::vector<int>{4, 1, 2}));
    table.setFilterText(QStringLiteral("PA >= 100"));
    EXPECT_EQ(recordUids(table), (std::vector<int>{4, 1, 3, 2}));

    // Dropped: exactly the records of the filter and the sort again.
    find(table, names, QString());
    EXPECT_FALSE(table.narrowed());
    table.setFilterText(QStringLiteral("PA >= 150"));
    table.setSortText(QStringLiteral("Age:A"));
    EXPECT_EQ(recordUids(table), whole);
}

TEST(NameFind, KeptThroughANewLoadAndFoundInItsRows)
{
    PlayerTable table;
    fill(table);
    NameFind names(table, field::Name);
    find(table, names, QStringLiteral("wang"));
    EXPECT_EQ(recordUids(table), (std::vector<int>{2}));
    EXPECT_GT(names.foldedNames(), 0);

    // Another save in the same table: row 0 holds another name now, and only it is found.
    fill(table, true);
    EXPECT_TRUE(table.narrowed());
    EXPECT_EQ(recordUids(table), (std::vector<int>{11}));
    find(table, names, QStringLiteral("w"));
    EXPECT_EQ(recordUids(table), (std::vector<int>{11}));
    find(table, names, QStringLiteral("o"));
    EXPECT_EQ(recordUids(table), (std::vector<int>{12}));
}
