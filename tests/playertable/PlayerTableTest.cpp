/*
 * Tests `PlayerTable` as a typed store, a filtered and sorted view, a cursor and a notifier. Rows
 * go in through `appendRow`, which cuts texts to the field size and refuses a whole row on any
 * wrong kind or range. `setFilterText`/`setFiltered` and `setSortText`/`setSortKeys` together
 * decide `records()`, which the cursor methods and `recordUids` walk. The sort tests build the
 * expected order independently with `std::stable_sort` and `QCollator` over the same values,
 * across locales and with nulls and ties. The listener tests cover nested suspension and
 * `swapContents`, and the last tests use schemas other than the player fields.
 */
#include "TableFixture.h"

#include <QCollator>
#include <algorithm>

using namespace kestrel;
using namespace kestrel::testing;

namespace {

// Its schema name is `适应`, which the error-message test and `fieldIndex` below both look for.
constexpr int Adapt = field::FirstPersonality;   // 适应

TEST(PlayerTableStorage, CutsTextsToTheFieldSizeInUtf16Units)
{
    PlayerTable table;
    const QString name24 = QString(24, QLatin1Char('n'));
    const QString name25 = QString(24, QLatin1Char('m')) + QLatin1Char('X');
    // Name holds 24 UTF-16 units, Nation 10 and Club 40; longer texts are cut, not refused, so the
    // 41 `c`s come back as 40.
    table.appendRow(rowOf({1, name24, QString("ABCDEFGHIJK"), 20, QString(41, 'c'), 1, 1, {}}));
    table.appendRow(rowOf({2, name25, QString("一二三四五六七八九十百"), 20, "C", 1, 1, {}}));

    EXPECT_EQ(table.textValue(0, field::Name), name24);
    EXPECT_EQ(table.textValue(1, field::Name), QString(24, QLatin1Char('m')));
    EXPECT_EQ(table.textValue(0, field::Nation), "ABCDEFGHIJ");
    EXPECT_EQ(table.textValue(1, field::Nation), QString::fromUtf8("一二三四五六七八九十"));
    EXPECT_EQ(table.textValue(0, field::Club).size(), 40);

    // The filter sees only the stored ten characters
    table.setFilterText("Nation like '%K%' or Nation = 'ABCDEFGHIJ'");
    // Row 1's `K` was cut away, so it passes only through the equality with the ten stored
    // characters; row 2's Chinese nation matches neither part.
    table.setFiltered(true);
    EXPECT_EQ(recordUids(table), (std::vector<int>{1}));
}

TEST(PlayerTableStorage, RefusesAByteOutOfRangeNamingTheFieldAndStoresNothing)
{
    PlayerTable table;
    // 128 and -129 are one step outside the byte range, and 1000 is well outside it; each must be
    // refused with the field's name and the range in the message.
    for (qint64 bad : {128LL, -129LL, 1000LL}) {
        RowValues row = rowOf({7, "Early", QString("N"), 20, "C", 1, 1, {{Adapt, bad}}});
        try {
            table.appendRow(row);
            FAIL() << "accepted " << bad;
        } catch (const TableError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8("适应"))) << e.what();
            EXPECT_TRUE(e.message().contains("-128..127")) << e.what();
        }
    }
    EXPECT_EQ(table.rowCount(), 0);

    // The refused rows left nothing behind in any column: the next row is row 0 throughout
    table.appendRow(rowOf({8, "Next", QString("M"), 21, "D", 2, 3, {{Adapt, -128}}}));
    table.appendRow(rowOf({9, "Last", QString("M"), 21, "D", 2, 3, {{Adapt, 127}}}));
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.valueText(0, field::Name), "Next");
    EXPECT_EQ(table.intValue(0, field::UID), 8);
    EXPECT_EQ(table.intValue(0, Adapt), -128);
    EXPECT_EQ(table.intValue(1, Adapt), 127);
}

TEST(PlayerTableStorage, AcceptsANullUidAndShowsNullsAsEmptyText)
{
    PlayerTable table;
    RowValues row = plainRow(0);
    // A null UID is accepted; the row is kept with that field null while the other fields keep
    // values.
    row[field::UID] = std::monostate{};
    row[field::Brithday] = std::monostate{};
    table.appendRow(row);
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_TRUE(table.isNull(0, field::UID));
    EXPECT_EQ(table.valueText(0, field::UID), "");
    EXPECT_EQ(table.valueText(0, field::Brithday), "");
    EXPECT_FALSE(table.isNull(0, field::CA));
}

TEST(PlayerTableStorage, ValueTextIsDecimalTextOrShortDate)
{
    // The locale is fixed for this test, so the short date text is the US form checked below.
    ScopedLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    PlayerTable table;
    RowValues row = rowOf({-5, "Zé", QString("N"), 20, "C", 1, 1, {{Adapt, -56}}});
    row[field::Brithday] = QDate(2001, 3, 14);
    table.appendRow(row);
    EXPECT_EQ(table.valueText(0, field::UID), "-5");
    EXPECT_EQ(table.valueText(0, Adapt), "-56");
    EXPECT_EQ(table.valueText(0, field::Name), QString::fromUtf8("Zé"));
    EXPECT_EQ(table.valueText(0, field::Brithday), "3/14/01");
}

TEST(PlayerTableStorage, RefusesAValueOfTheWrongKind)
{
    PlayerTable table;
    RowValues row = plainRow(1);
    row[field::CA] = QString("120");
    EXPECT_THROW(table.appendRow(row), TableError);
    row = plainRow(1);
    // A PA value of 2^40 is refused, so the table does not store the full 64-bit range for PA.
    row[field::PA] = qint64(1) << 40;
    EXPECT_THROW(table.appendRow(row), TableError);
    EXPECT_EQ(table.rowCount(), 0);
}

TEST(PlayerTableStorage, CreateEmptiesTheTableAndResetsFilterAndSort)
{
    PlayerTable table;
    EXPECT_TRUE(table.isOpen());
    table.appendRow(plainRow(1));
    table.setFilterText("CA >= 1");
    table.setFiltered(true);
    table.setSortText("PA:D");
    // `close` empties the table and refuses further rows until `create` opens it again.
    table.close();
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_THROW(table.appendRow(plainRow(2)), TableError);
    EXPECT_EQ(table.recordCount(), 0);
    // `create` brings back the full player schema of 70 fields with no filter and no sort.
    table.create();
    EXPECT_TRUE(table.isOpen());
    EXPECT_EQ(table.filterText(), "");
    EXPECT_FALSE(table.filtered());
    EXPECT_EQ(table.sortText(), "");
    EXPECT_EQ(table.fieldCount(), 70);
    EXPECT_EQ(table.field(69).name, QString::fromUtf8("球员属性"));
    EXPECT_EQ(table.fieldIndex(QString::fromUtf8("适应")), Adapt);
    // An unknown name gives -1 from `fieldIndex`, while `fieldByName` throws instead.
    EXPECT_EQ(table.fieldIndex("Nope"), -1);
    EXPECT_THROW(table.fieldByName("Nope"), TableError);
}

// --- sorting

class PlayerTableSort : public ::testing::Test
{
protected:
    // CA is 100 + uid and Age is 20 + uid % 3, so uids 1 to 7 have ages 21, 22, 20, 21, 22, 20,
    // 21.
    void SetUp() override
    {
        // PA 150 three times and 180 twice: ties must keep append order
        const std::vector<std::pair<int, int>> uidPa{{1, 150}, {2, 180}, {3, 150}, {4, 200},
                                                     {5, 150}, {6, 180}, {7, 90}};
        for (const auto &[uid, pa] : uidPa)
            table.appendRow(rowOf({uid, QString("P%1").arg(uid), QString("N"), 20 + uid % 3, "C",
                                   100 + uid, pa, {}}));
    }
    PlayerTable table;
};

TEST_F(PlayerTableSort, IsStableBothWays)
{
    table.setSortText("PA:D");
    EXPECT_EQ(recordUids(table), (std::vector<int>{4, 2, 6, 1, 3, 5, 7}));
    table.setSortText("PA:A");
    EXPECT_EQ(recordUids(table), (std::vector<int>{7, 1, 3, 5, 2, 6, 4}));
    // A key without a direction sorts ascending.
    table.setSortText("PA");
    EXPECT_EQ(recordUids(table), (std::vector<int>{7, 1, 3, 5, 2, 6, 4}));
    table.setSortText("Age:D");   // ages 21, 22, 20, 21, 22, 20, 21
    EXPECT_EQ(recordUids(table), (std::vector<int>{2, 5, 1, 4, 7, 3, 6}));
    // Empty sort text brings back append order.
    table.setSortText("");
    EXPECT_EQ(recordUids(table), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(PlayerTableSort, SortsTheFilteredRowsAndKeepsOrderAsRowsArrive)
{
    table.setFilterText("PA >= 150 and PA <= 180");
    table.setFiltered(true);
    table.setSortText("PA:D");
    EXPECT_EQ(recordUids(table), (std::vector<int>{2, 6, 1, 3, 5}));
    // The new row is placed by the current sort at once: PA 160 goes between the 180s and the 150s
    // without another `setSortText`.
    table.appendRow(rowOf({8, "P8", QString("N"), 20, "C", 1, 160, {}}));
    EXPECT_EQ(recordUids(table), (std::vector<int>{2, 6, 8, 1, 3, 5}));
    EXPECT_EQ(table.sortText(), "PA:D");
}

// Wide keys (UIDs) and narrow ones (ratings) take different paths; nulls go first ascending and
// last descending, in append order, on both.
TEST(PlayerTableSortPaths, WideAndNarrowKeysWithNullsAndTies)
{
    constexpr int GK = field::FirstPosition;
    PlayerTable table;
    const std::vector<FieldValue> uids{qint64(500000000), qint64(-7), std::monostate{},
                                       qint64(500000000), qint64(2147483647), std::monostate{},
                                       qint64(-2147483648LL), qint64(-7)};
    const std::vector<FieldValue> gks{qint64(3), std::monostate{}, qint64(-128), qint64(3),
                                      std::monostate{}, qint64(127), qint64(3), qint64(0)};
    for (size_t i = 0; i < uids.size(); ++i) {
        RowValues row = plainRow(0);
        row[field::UID] = uids[i];
        row[GK] = gks[i];
        // CA records the append position, since UIDs may be null or repeated and cannot name the
        // rows.
        row[field::CA] = qint64(i);   // the row's append position
        table.appendRow(row);
    }
    const auto order = [&] {
        std::vector<int> cas;
        for (int row : table.records())
            cas.push_back(table.intValue(row, field::CA));
        return cas;
    };
    table.setSortText("UID:A");
    // Nulls 2 and 5 come first, then -2147483648 (row 6), -7 (rows 1, 7), 500000000 (rows 0, 3)
    // and 2147483647 (row 4).
    EXPECT_EQ(order(), (std::vector<int>{2, 5, 6, 1, 7, 0, 3, 4}));
    table.setSortText("UID:D");
    // Descending is not the ascending list reversed: the tied rows 0 and 3, 1 and 7, and the null
    // rows 2 and 5 keep append order here too.
    EXPECT_EQ(order(), (std::vector<int>{4, 0, 3, 1, 7, 6, 2, 5}));
    table.setSortText("GK:A");
    // Nulls 1 and 4 first, then -128, 0, the three 3s in append order, and 127.
    EXPECT_EQ(order(), (std::vector<int>{1, 4, 2, 7, 0, 3, 6, 5}));
    table.setSortText("GK:D");
    EXPECT_EQ(order(), (std::vector<int>{5, 0, 3, 6, 7, 2, 1, 4}));
}

TEST_F(PlayerTableSort, RefusesAnUnknownFieldAndKeepsTheOrder)
{
    table.setSortText("PA:D");
    // A failed `setSortText` leaves the previous keys and order in place; an unknown direction
    // letter is refused like an unknown field.
    EXPECT_THROW(table.setSortText("Foo:D"), TableError);
    EXPECT_THROW(table.setSortText("PA:X"), TableError);
    EXPECT_EQ(table.sortText(), "PA:D");
    EXPECT_EQ(recordUids(table).front(), 4);
}

TEST(PlayerTableTextSort, FollowsTheLocaleCollation)
{
    ScopedLocale locale(QLocale(QLocale::Chinese, QLocale::China));
    PlayerTable table;
    // Pinyin order: a, li, wang, zhang — the reverse of their UTF-16 order for 张/李
    int uid = 0;
    // The two identical names 李四 (uids 2 and 5) stay in append order whichever way the sort goes.
    for (const char *name : {"张三", "李四", "王五", "阿明", "李四"})
        table.appendRow(rowOf({++uid, QString::fromUtf8(name), QString("N"), 20, "C", 1, 1, {}}));
    table.setSortText("Name:A");
    EXPECT_EQ(recordUids(table), (std::vector<int>{4, 2, 5, 3, 1}));
    table.setSortText("Name:D");
    EXPECT_EQ(recordUids(table), (std::vector<int>{1, 3, 2, 5, 4}));

    // A row added after a sort gets its place: the cached keys follow the rows
    table.appendRow(rowOf({6, QString::fromUtf8("陈"), QString("N"), 20, "C", 1, 1, {}}));
    table.setSortText("Name:A");
    EXPECT_EQ(recordUids(table), (std::vector<int>{4, 6, 2, 5, 3, 1}));
}

// --- cursor over the filtered, sorted records

TEST_F(PlayerTableSort, CursorWalksTheFilteredSortedRecords)
{
    table.setFilterText("PA >= 150");
    table.setFiltered(true);
    // `recNo` is a 1-based position in `records()`, and `rowAt(recNo() - 1)` gives back the stored
    // row.
    table.setSortText("PA:A");   // records: 1, 3, 5, 2, 6, 4

    table.first();
    EXPECT_EQ(table.recNo(), 1);
    std::vector<int> walked;
    for (table.first(); !table.eof(); table.next())
        walked.push_back(table.intValue(table.rowAt(table.recNo() - 1), field::UID));
    EXPECT_EQ(walked, (std::vector<int>{1, 3, 5, 2, 6, 4}));
    // After the walk runs off the end, `recNo` stays at the last record rather than moving past
    // it.
    EXPECT_EQ(table.recNo(), 6);

    table.setRecNo(5);
    EXPECT_EQ(table.intValue(table.rowAt(table.recNo() - 1), field::UID), 6);
    EXPECT_TRUE(table.findNext());
    EXPECT_EQ(table.recNo(), 6);
    EXPECT_FALSE(table.findNext());   // no further record: no move
    EXPECT_EQ(table.recNo(), 6);
    // `setRecNo` takes only 1 to `recordCount()`, which is 6 here.
    EXPECT_THROW(table.setRecNo(7), TableError);
    EXPECT_THROW(table.setRecNo(0), TableError);

    // A new order starts at the first record again
    table.setSortText("PA:D");
    // Changing the sort moves the cursor back to record 1.
    EXPECT_EQ(table.recNo(), 1);
    EXPECT_EQ(table.intValue(table.rowAt(0), field::UID), 4);
}

TEST(PlayerTableCursor, AnEmptyTableHasNoRecord)
{
    PlayerTable table;
    table.first();
    EXPECT_TRUE(table.eof());
    // With no records, `recNo` is 0 and `eof` is already true after `first`.
    EXPECT_EQ(table.recNo(), 0);
    EXPECT_FALSE(table.findNext());
    EXPECT_THROW(table.setRecNo(1), TableError);
}

// --- notifications

TEST(PlayerTableNotifications, SuspendedChangesRunTheListenerOnceWhenResumed)
{
    PlayerTable table;
    int calls = 0;
    table.setListener([&] { ++calls; });
    table.appendRow(plainRow(1));
    EXPECT_EQ(calls, 1);

    // Suspension nests: the listener waits until every `disableControls` is matched, then runs
    // once for all changes made meanwhile.
    table.disableControls();
    table.disableControls();   // nests
    table.appendRow(plainRow(2));
    table.setSortText("UID:D");
    table.enableControls();
    EXPECT_TRUE(table.controlsDisabled());
    EXPECT_EQ(calls, 1);
    table.enableControls();
    EXPECT_FALSE(table.controlsDisabled());
    EXPECT_EQ(calls, 2);

    table.disableControls();
    table.enableControls();   // nothing changed
    EXPECT_EQ(calls, 2);
    // Extra resumes do not leave the table suspended, so the next change notifies at once.
    table.enableControls();   // unbalanced resume is harmless
    table.setFiltered(true);
    EXPECT_EQ(calls, 3);
}

// A load taken over: the rows, filter and sort change tables; each listener and narrowing stays.
TEST(PlayerTableNotifications, SwappedContentsKeepEachTablesListenerAndNarrowing)
{
    PlayerTable shown, loaded;
    int shownCalls = 0, loadedCalls = 0;
    shown.setListener([&] { ++shownCalls; });
    loaded.setListener([&] { ++loadedCalls; });
    shown.setNarrowing([](std::vector<int> &records) { std::erase(records, 1); });   // drops row 1
    shown.appendRow(plainRow(1));
    shown.appendRow(plainRow(2));
    shown.setSortText("UID:D");
    for (int uid : {7, 8, 9})
        loaded.appendRow(plainRow(uid));
    loaded.setFilterText("UID >= 8");
    loaded.setFiltered(true);
    const int before = shownCalls;

    // After the swap, `shown` holds rows 7, 8 and 9 under `UID >= 8`, which gives rows 1 and 2;
    // its own narrowing then drops row 1.
    shown.swapContents(loaded);
    EXPECT_EQ(shown.rowCount(), 3);
    EXPECT_EQ(shown.filterText(), "UID >= 8");
    EXPECT_TRUE(shown.filtered());
    EXPECT_EQ(shown.sortText(), "");
    EXPECT_EQ(shown.records(), std::vector<int>({2}));   // row 0 (UID 7) filtered, row 1 narrowed
    EXPECT_EQ(shownCalls, before + 1);
    EXPECT_EQ(loaded.rowCount(), 2);
    EXPECT_EQ(loaded.sortText(), "UID:D");
    // `loaded` now has shown's two rows sorted `UID:D`, with no narrowing of its own, so both rows
    // remain.
    EXPECT_EQ(loaded.records(), std::vector<int>({1, 0}));   // no narrowing of its own
    loaded.appendRow(plainRow(3));
    EXPECT_EQ(shownCalls, before + 1);   // its listener stayed with it
}

} // namespace

// A table of another schema: the same storage, filter, sort and access by its own field numbers.
TEST(PlayerTableSchema, AnyFieldListWorksLikeThePlayerFields)
{
    // A text field of size 4 shows that the cut follows each schema's own size.
    PlayerTable table({{QStringLiteral("Id"), FieldType::Integer, 0, true},
                       {QStringLiteral("Who"), FieldType::Text, 4, false},
                       {QStringLiteral("When"), FieldType::DateTime, 0, false},
                       {QStringLiteral("Step"), FieldType::Byte, 0, false}});
    ASSERT_EQ(table.fieldCount(), 4);
    EXPECT_EQ(table.fields()[1].name, u"Who");
    EXPECT_EQ(table.fieldIndex(QStringLiteral("Step")), 3);
    EXPECT_EQ(table.fieldIndex(QStringLiteral("UID")), -1);
    const std::vector<std::vector<FieldValue>> rows{
        {qint64(1), QStringLiteral("Carlos"), QDate(2001, 2, 3), qint64(-5)},
        {qint64(2), FieldValue{}, QDate(), qint64(7)},
        {qint64(3), QStringLiteral("Al"), QDate(1999, 1, 1), qint64(7)},
    };
    for (const auto &r : rows)
        table.appendRow(r);
    // A row with the wrong number of values, a byte of 300, or a player-schema row are each
    // refused as a whole.
    EXPECT_THROW(table.appendRow(std::vector<FieldValue>{qint64(4)}), TableError);
    EXPECT_THROW(table.appendRow(std::vector<FieldValue>{qint64(4), FieldValue{}, FieldValue{}, qint64(300)}),
                 TableError);
    EXPECT_THROW(table.appendRow(plainRow(9)), TableError);
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.textValue(0, 1), u"Carl");
    EXPECT_TRUE(table.isNull(1, 1));
    EXPECT_TRUE(table.isNull(1, 2));
    EXPECT_EQ(table.dateValue(2, 2), QDate(1999, 1, 1));
    EXPECT_EQ(table.intValue(0, 3), -5);
    // Field 4 lies beyond this schema's four fields and is refused.
    EXPECT_THROW(table.intValue(0, 4), TableError);

    table.setFilterText(QStringLiteral("Step >= 0 or Who like 'C%'"));
    table.setFiltered(true);
    // All three rows pass: ids 2 and 3 by Step 7, id 1 by `C%`. Descending by date puts 2001 and
    // 1999 first and the null date last.
    table.setSortText(QStringLiteral("When:D"));
    std::vector<int> ids;
    for (int r : table.records())
        ids.push_back(table.intValue(r, 0));
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 2}));
    // Filter field names are looked up in this table's schema, so a player field is unknown here.
    EXPECT_THROW(table.setFilterText(QStringLiteral("PA > 1")), FilterError);
}

// The text sort against the plain way of ordering by collation: a sort key per row, a stable sort
// by key. Many names of Latin, accented, Chinese and supplementary characters, in several
// locales, over all rows, over a filtered part and over all rows again after the part.
TEST(PlayerTableTextSort, SameOrderAsStableSortBySortKeys)
{
    const std::vector<QString> pieces{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("Z"), QStringLiteral("é"), QStringLiteral("E"), QStringLiteral("e"), QStringLiteral("ß"),
                                      QStringLiteral("ü"), QStringLiteral("张"), QStringLiteral("李"), QStringLiteral("王"), QStringLiteral("阿"), QStringLiteral("陈"), QStringLiteral(" "),
                                      QStringLiteral("-"), QStringLiteral("'"), QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("\uFFFD"),
                                      QStringLiteral("\uE000"), QStringLiteral("Ø"), QStringLiteral("ñ"), QStringLiteral("O"), QStringLiteral("o"), QStringLiteral("Ä"),
                                      QStringLiteral("\U00020000")};
    // Without a supplementary character too: the C locale then orders without keys.
    for (const size_t pieceCount : {pieces.size(), pieces.size() - 1}) {
    // A fixed seed and a linear congruential step give the same 3000 names on every run.
    quint32 seed = 12345;
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0x7FFF; };
    std::vector<QString> names;
    for (int i = 0; i < 3000; ++i) {
        QString name;
        // Lengths run 0 to 5, so empty names are among them.
        const int length = int(next() % 6);
        for (int k = 0; k < length; ++k)
            name += pieces[next() % pieceCount];
        names.push_back(name);
    }
    for (const QLocale &l : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                             QLocale(QLocale::Chinese, QLocale::China), QLocale(QLocale::German, QLocale::Germany)}) {
        ScopedLocale scoped(l);
        PlayerTable table;
        for (size_t i = 0; i < names.size(); ++i)
            table.appendRow(rowOf({qint64(i), names[i], QString("N"), qint64(i % 40), "C", 1, 1, {}}));
        QCollator collator{QLocale()};
        auto expected = [&](bool descending, bool filtered) {
            std::vector<int> rows;
            for (int r = 0; r < int(names.size()); ++r)
                if (!filtered || r % 40 < 20)
                    rows.push_back(r);
            std::vector<QCollatorSortKey> keys;
            for (const QString &n : names)
                keys.push_back(collator.sortKey(n.left(24)));
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
                // Descending swaps the operands in the same stable sort, so equal keys keep append
                // order in both directions.
                return descending ? keys[b].compare(keys[a]) < 0 : keys[a].compare(keys[b]) < 0;
            });
            return rows;
        };
        table.setFilterText(QStringLiteral("Age < 20"));
        table.setFiltered(true);
        table.setSortText(QStringLiteral("Name:A"));
        EXPECT_EQ(recordUids(table), expected(false, true)) << l.name().toStdString();
        table.setFiltered(false);
        table.setSortText(QStringLiteral("Name:D"));
        EXPECT_EQ(recordUids(table), expected(true, false)) << l.name().toStdString();
    }
    }
}

// Sorting by several keys against a stable sort of the rows by the same keys: nulls before every
// value ascending and after every value descending, texts by collation, ties in append order.
// Wide keys (UIDs), narrow ones (ages, ratings), texts and dates, all rows and a filtered part.
TEST(PlayerTableMultiKeySort, SameOrderAsStableSortOfTheRows)
{
    constexpr int GK = field::FirstPosition;
    const QStringList names{QStringLiteral("Li"), QStringLiteral("li"), QStringLiteral("Ann"), QStringLiteral("Zoë"),
                            QStringLiteral("张伟"), QString(), QStringLiteral("Bo")};
    quint32 seed = 777;
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return int((seed >> 16) & 0x7FFF); };
    PlayerTable table;
    std::vector<RowValues> rows;
    for (int i = 0; i < 3000; ++i) {
        RowValues row = plainRow(0);
        // One UID in 7 is null; the others are -900000000 + 400000000·k for k from 0 to 4, which
        // needs the wide path.
        row[field::UID] = next() % 7 == 0 ? FieldValue() : FieldValue(qint64(next() % 5) * 400000000 - 900000000);
        row[field::Name] = names[next() % names.size()];
        // Nations are drawn from the first three names, `Li`, `li` and `Ann`, so case-only
        // differences and nulls meet in one key.
        row[field::Nation] = next() % 5 == 0 ? FieldValue() : FieldValue(names[next() % 3]);
        row[field::Age] = qint64(15 + next() % 4);
        row[field::Brithday] = next() % 6 == 0 ? FieldValue() : FieldValue(QDate(1990 + next() % 3, 1, 1));
        // Ratings are -1, 0 or 1, with one in 9 null, so narrow keys get many ties.
        row[GK] = next() % 9 == 0 ? FieldValue() : FieldValue(qint64(next() % 3 - 1));
        row[field::CA] = qint64(i);   // the append position, to name the rows
        rows.push_back(row);
        table.appendRow(row);
    }
    QCollator collator{QLocale()};
    // -1, 0, 1 as a < b, a == b, a > b ascending; a null is the smallest value.
    const auto compare = [&](const RowValues &a, const RowValues &b, int f) {
        const FieldValue &x = a[size_t(f)], &y = b[size_t(f)];
        if (x.index() == 0 || y.index() == 0)
            return int(y.index() == 0) - int(x.index() == 0);
        // The kind is read from x alone, since both values come from the same field.
        if (const auto *n = std::get_if<qint64>(&x))
            return *n < std::get<qint64>(y) ? -1 : *n > std::get<qint64>(y) ? 1 : 0;
        if (const auto *d = std::get_if<QDate>(&x))
            return *d < std::get<QDate>(y) ? -1 : *d > std::get<QDate>(y) ? 1 : 0;
        const int c = collator.compare(std::get<QString>(x), std::get<QString>(y));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    struct Case { std::vector<SortKey> keys; bool filtered; };
    const Case cases[] = {
        {{{field::Age, true}, {field::Name, false}}, false},
        {{{field::Nation, false}, {field::Age, false}, {field::UID, true}}, false},
        {{{GK, true}, {field::Brithday, false}}, false},
        {{{field::Name, true}, {field::UID, false}}, true},
        {{{field::Brithday, true}, {GK, false}, {field::Nation, true}, {field::Age, true}}, true},
        {{{field::UID, false}}, false},
    };
    for (const Case &c : cases) {
        std::vector<int> expected;
        for (int r = 0; r < int(rows.size()); ++r)
            if (!c.filtered || std::get<qint64>(rows[size_t(r)][field::Age]) >= 17)
                expected.push_back(r);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            for (const SortKey &k : c.keys) {
                const int o = compare(rows[size_t(a)], rows[size_t(b)], k.field);
                if (o != 0)
                    return k.descending ? o > 0 : o < 0;
            }
            return false;
        });
        table.setFilterText(QStringLiteral("Age >= 17"));
        table.setFiltered(c.filtered);
        // The filter text is set each time, and `filtered` decides whether it applies, matching
        // the `Age >= 17` test above.
        table.setSortKeys(c.keys);
        std::vector<int> got;
        for (int row : table.records())
            got.push_back(table.intValue(row, field::CA));
        QStringList texts;
        for (const SortKey &k : c.keys)
            texts << table.sortKeyText(k);
        EXPECT_EQ(got, expected) << texts.join(u',').toStdString();
        // `sortText` is the keys' texts, as `sortKeyText` gives them, joined by commas.
        EXPECT_EQ(table.sortText(), texts.join(u','));
        EXPECT_EQ(table.sortKeys(), c.keys);
    }
    // One key by text is the same key; no key is append order.
    table.setFiltered(false);
    // A lower-case direction letter is accepted and kept as written in `sortText`.
    table.setSortText(QStringLiteral("Age:d"));
    EXPECT_EQ(table.sortKeys(), (std::vector<SortKey>{{field::Age, true}}));
    EXPECT_EQ(table.sortText(), QStringLiteral("Age:d"));
    table.setSortKeys({});
    EXPECT_EQ(table.records().front(), 0);
    EXPECT_EQ(table.sortText(), QString());
    // `kFieldCount` is one past the last field number, so such a key is refused.
    EXPECT_THROW(table.setSortKeys({{kFieldCount, false}}), TableError);
}
